#pragma once
// The UPnP control point over the AV services of media renderers: SSDP search,
// description and service fetch and SOAP actions through GUPnP, all on one
// "chain" thread that runs its own GLib main context. Every response and the
// renderer added/removed callbacks run on that thread.
//
// Renderers are hostile peers: replies without a length or above a size
// limit are dropped, every request has a time-out, descriptions with a DTD are
// refused and every value is bounded before use (upnp_values.h).
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dlna/upnp_values.h"

namespace dlna {

// Result codes of the control point, besides 0 (success) and the positive
// UPnP error codes of a SOAP fault.
constexpr int kCpNoService = -1000;   // the renderer or its service is missing
constexpr int kCpNoAnswer = -1001;    // no usable HTTP answer (refused, reset, bad reply)
constexpr int kCpTimedOut = -1002;    // dropped after the request time-out

struct RendererEntry;

// A copy of what the control point knows of a renderer. The handle ties the
// copy to the live renderer; it stays set after the renderer is gone, and
// actions on a gone renderer answer kCpNoService at once.
struct RendererRecord {
  std::string udn, location, host, friendlyName;
  std::string transportState, transportStatus, currentUri;
  bool hasVolume = false, hasMute = false;
  int volumeMin = 0, volumeMax = 100, volume = -2, mute = -2;
  bool seekRelTime = false, seekAbsCount = false;
  unsigned instanceId = 0;
  // When the state above was last asked for (a poll or a re-acquire).
  std::chrono::steady_clock::time_point stateAskedAt{};
  std::shared_ptr<RendererEntry> handle;
  bool Live() const;
};

enum class UpnpService { AVTransport, RenderingControl, ConnectionManager };
using ActionArguments = std::vector<std::pair<std::string, std::string>>;
using ActionCallback = std::function<void(int result, const ReplyValues& values)>;

class ControlPointChain {
 public:
  ControlPointChain();
  ~ControlPointChain();
  ControlPointChain(const ControlPointChain&) = delete;
  ControlPointChain& operator=(const ControlPointChain&) = delete;

  // Starts the chain thread (once); it runs until Stop.
  void Start();
  bool Running() const;
  void Stop();
  bool OnChain() const;
  // Queues fn on the chain thread (always later, never inline).
  void Post(std::function<void()> fn);
  // Runs fn on the chain and waits for it (inline on the chain itself).
  void Call(const std::function<void()>& fn);
  void* MainContext() const { return context_; }

 private:
  static int Drain(void* self);

  void* context_ = nullptr;  // GMainContext
  void* loop_ = nullptr;     // GMainLoop
  std::thread thread_;
  std::thread::id chainId_;
  mutable std::mutex lock_;
  bool running_ = false;
  // Posted work, handed over under a lock of ours (GLib's own locks are not
  // visible to the thread checker); one idle source drains it.
  std::mutex tasksLock_;
  std::deque<std::function<void()>> tasks_;
  bool drainScheduled_ = false;
};

class RendererControlPoint {
 public:
  using RendererCallback = std::function<void(const RendererRecord&)>;

  // Creates the control point on the chain and starts the search.
  RendererControlPoint(ControlPointChain& chain, RendererCallback added, RendererCallback removed);
  // Tears everything down on the chain; no callback runs afterwards.
  ~RendererControlPoint();

  // Forgets every renderer and searches again.
  void ClearDeviceList();
  // Sends one action. done runs on the chain: at once with kCpNoService when
  // the renderer or service is missing; with kCpTimedOut after timeoutMs.
  void Invoke(const RendererRecord& renderer, UpnpService service, const std::string& action,
              const ActionArguments& in, const std::vector<std::string>& out, ActionCallback done,
              int timeoutMs = 30000);
  // Asks the renderer for its connection, transport state, URI, volume and
  // mute and updates its record; done gets the first failure or 0.
  void ReAcquire(const RendererRecord& renderer, ActionCallback done);
  // A fresh copy of the renderer's record; false when it is gone.
  bool Refresh(const RendererRecord& renderer, RendererRecord* out) const;
  // While watched, the renderer's transport state and URI are asked for once
  // a second, standing in for event subscriptions.
  void Watch(const RendererRecord& renderer, bool on);

  struct Impl;

 private:
  ControlPointChain& chain_;
  std::shared_ptr<Impl> impl_;
};

}  // namespace dlna

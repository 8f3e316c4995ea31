#pragma once
// The command connection of a second-generation client: "lmc2cmd1" frames,
// "lmc2live" keep-alives both ways, forwarded messages (code 0xC0) and the
// map of the streams opened over the connection, to which it routes the
// peer's stream notifications.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/lmc2/client_stream_link.h"
#include "sdk/lmc2/protocol_base2.h"
#include "sdk/remote_input.h"
#include "sdk/screen_param.h"
#include "sdk/send_screen_stream_base.h"
#include "sdk/thumbnail_stream_base.h"
#include "sdk/recv_screen_stream_base.h"

namespace Lumacast2 {

class ClientBase : public ProtocolBase2 {
 public:
  static constexpr std::uint8_t kForwardMessageCode = 0xC0;
  // The largest forwarded body accepted from a peer; a larger announced size
  // closes the connection before anything is allocated.
  static constexpr std::uint32_t kMaxForwardBody = 16u * 1024u * 1024u;

  // A stream found in the map, kept from being destroyed until this goes:
  // the stream's destruction (ReleaseStream) waits for every use of it on
  // other threads.
  class StreamUse {
   public:
    StreamUse() = default;
    ~StreamUse() { Reset(); }
    StreamUse(StreamUse&& other) noexcept { *this = std::move(other); }
    StreamUse& operator=(StreamUse&& other) noexcept;
    StreamUse(const StreamUse&) = delete;
    StreamUse& operator=(const StreamUse&) = delete;
    ClientStreamLink* get() const { return stream_; }
    void Reset();

   private:
    friend class ClientBase;
    ClientBase* client_ = nullptr;
    ClientStreamLink* stream_ = nullptr;
  };

  ClientBase();
  ~ClientBase() override;

  virtual std::int32_t GetStreamIDs(std::vector<std::int32_t>& ids);
  virtual std::int32_t Reserved(std::int32_t) { return 0; }
  virtual std::int32_t OpenStream(ClientStreamLink* stream, std::int32_t id);
  virtual std::int32_t ShowMessage(const char* message, std::int32_t level, const char* title);
  virtual std::int32_t ForwardMessage(std::uint32_t id, std::uint32_t size, const void* data);
  virtual std::int32_t Disconnect();
  virtual void OnDisconnect();
  virtual void SetPeerAliveTimeout(std::int32_t seconds);
  virtual std::int32_t OnShowMessage(const char* message, std::int32_t level, const char* title);
  virtual void OnForwardMessage(std::uint32_t id, std::uint32_t size, const void* data);

  // Outgoing stream requests: no wire form here (the carrier gives them one).
  virtual std::int32_t SetRetransmit(std::int32_t id, bool on);
  virtual std::int32_t StartSend(std::int32_t id, ScreenParamType* param, std::int32_t layout);
  virtual std::int32_t StopSend(std::int32_t id, std::int32_t timeout);
  virtual std::int32_t PauseSend(std::int32_t id);
  virtual std::int32_t ResumeSend(std::int32_t id);
  virtual std::int32_t StartRecv(std::int32_t id, ScreenParamType* param);
  virtual std::int32_t StopRecv(std::int32_t id, std::int32_t timeout);
  virtual std::int32_t PauseRecv(std::int32_t id);
  virtual std::int32_t ResumeRecv(std::int32_t id);
  virtual std::int32_t ChangeLayout(std::int32_t id, std::int32_t action);
  virtual std::int32_t ScreenChanged(std::int32_t id, ScreenParamType param);
  virtual std::int32_t ChangeScreen(std::int32_t id, ScreenParamType param);
  virtual std::int32_t RequestMute(std::int32_t id, bool mute);
  virtual std::int32_t VolumeNotification(std::int32_t id, std::int32_t volume);
  virtual std::int32_t RequestFullFrame(std::int32_t id, std::int32_t timeout);
  virtual std::int32_t RequestThumbnail(std::int32_t id, VideoParamType param);
  virtual void StopThumbnail(std::int32_t id);
  virtual std::int32_t SendPointerNotification(std::int32_t id, PointerParamType pointer);

  // Incoming stream notifications, routed to the stream with the id.
  virtual std::int32_t OnStartRecv(std::int32_t id, ScreenParamType* param);
  virtual void OnStopRecv(std::int32_t id);
  virtual void OnPauseRecv(std::int32_t id);
  virtual void OnResumeRecv(std::int32_t id);
  virtual std::int32_t OnStartSend(std::int32_t id, ScreenParamType* param, std::int32_t layout);
  virtual void OnStopSend(std::int32_t id);
  virtual void OnPauseSend(std::int32_t id);
  virtual void OnResumeSend(std::int32_t id);
  virtual void OnSetRetransmit(std::int32_t id, bool on);
  virtual bool OnChangeLayout(std::int32_t id, std::int32_t action);
  virtual std::int32_t OnChangeScreen(std::int32_t id, ScreenParamType param);
  virtual bool OnRequestMute(std::int32_t id, bool mute);
  virtual void OnScreenChanged(std::int32_t id, ScreenParamType param);
  virtual std::int32_t OnRequestFullFrame(std::int32_t id);
  virtual std::int32_t OnCloseStream(std::int32_t id);
  virtual void OnDisconnectNotification() {}
  virtual void OnVolumeNotification(std::int32_t id, std::int32_t volume);
  virtual void OnPointerNotification(std::int32_t id, PointerParamType pointer);
  virtual void OnKeyboardLEDNotification(std::int32_t id, std::uint8_t num, std::uint8_t caps,
                                         std::uint8_t scroll);
  virtual void OnTouchNotification(std::int32_t id, std::int32_t touchId, std::int32_t x,
                                   std::int32_t y, std::int32_t state);
  virtual void OnKeybordNotification(std::int32_t id, std::uint16_t scanCode,
                                     std::int32_t keyState, std::uint8_t shift, std::uint8_t ctrl,
                                     std::uint8_t alt);
  virtual void OnKeyboardStringNotification(std::int32_t id, const std::string& text);
  virtual void OnMouseNotification(std::int32_t id, std::int32_t x, std::int32_t y,
                                   std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                                   std::int32_t wheel);
  virtual void OnABSMouseNotification(std::int32_t id, std::int32_t x, std::int32_t y);
  virtual std::int32_t OnRequestThumbnail(std::int32_t id, VideoParamType param);
  virtual void OnStopThumbnail(std::int32_t id);

  virtual int OnForwardMessageImpl(const std::string& parameters);

  // Called by a stream before it is destroyed: its entry stays, marked not
  // associated, and the call returns once no other thread uses the stream.
  void ReleaseStream(ClientStreamLink* stream);
  // What the streams opened over this client reach it through.
  std::shared_ptr<ClientLink> Link() const { return link_; }

  int StartThreads(bool noDispatch) override;
  void OnConnectClose() override;
  bool AreThreadsStopped() override;
  int OnCustCommand() override;
  void OnPeerAlive() override;

  // Lookups: 0 with the stream held in use, or the lookup error (recorded).
  std::int32_t FindStream(std::int32_t id, StreamUse& use);
  std::int32_t FindSendStream(std::int32_t id, StreamUse& use, SendScreenStreamBase** out);
  std::int32_t FindRecvStream(std::int32_t id, StreamUse& use, RecvScreenStreamBase** out);

 protected:
  // Reads a forwarded message's parameters (size, id, body as they came).
  int ReadForwardMessage(std::string& parameters);
  void AliveThread();
  // Stops and joins every thread of this level and below, and cuts the
  // streams' way back to this client (every destructor of the chain calls
  // it first, while the whole client still exists).
  void StopClientThreads();
  // Copies a stream's error and returns its code.
  std::int32_t FromStream(KTErrorHandler& stream);

  std::shared_mutex streamMapLock_;
  std::recursive_mutex sendLock_;

 private:
  struct StreamEntry {
    bool associated = false;
    ClientStreamLink* stream = nullptr;  // null once the stream left
  };
  void EndUse(ClientStreamLink* stream);
  bool UsedElsewhere(ClientStreamLink* stream) const;

  std::shared_ptr<ClientLink> link_;
  // Under streamMapLock_: the map, and the threads using each stream.
  std::map<std::int32_t, StreamEntry> streams_;
  std::multimap<ClientStreamLink*, std::thread::id> inUse_;
  std::condition_variable_any useEnded_;
  std::mutex aliveMutex_;
  std::int32_t peerAliveTimeout_ = 0;
  std::uint32_t lastPeerAlive_ = 0;
  std::thread* aliveThread_ = nullptr;
  std::mutex aliveThreadLock_;
};

}  // namespace Lumacast2

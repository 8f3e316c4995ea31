#pragma once
// SharedScreenCapture: a capture engine of the screen that desktop clients
// wanting the same picture share. Clients that open the same screen
// (primary or extended desktop) at the same frame size get their frames from
// one grab: the X server is read once per frame and the frame is handed to
// each started client's callback in turn, on the one capture thread. What
// each client receives is exactly what a capture of its own would deliver
// (same screen, size, pointer and pacing); only the work of grabbing is
// shared. Clients with another size or screen get a grab of their own.
//
// Each client holds its own SharedScreenCapture and uses it as it would use
// a capture engine of its own: Open binds it to the shared grab for its
// screen and size, Start and Stop switch its deliveries, Close lets go. Stop
// and Close return only once no callback of this client runs any more and
// none will come, so the client may change its queues right after. The
// grab runs while at least one client is started and stops with the last.
//
// A window (document sharing) is not shared: Open with a window fails here;
// the desktop client takes a capture engine of its own for that.
#include <cstdint>
#include <memory>
#include <string>

#include "capture/capture_engine.h"

class SharedScreenCapture : public CaptureEngine {
 public:
  SharedScreenCapture();
  ~SharedScreenCapture() override;
  SharedScreenCapture(const SharedScreenCapture&) = delete;
  SharedScreenCapture& operator=(const SharedScreenCapture&) = delete;

  void Initialize(int32_t screen, int32_t unused) override;
  void SetCaptureBltMode(int32_t) override {}
  // window must be 0. Negative when the screen cannot be captured.
  int32_t Open(CaptureCallback callback, void* user, int32_t width, int32_t height, uintptr_t window) override;
  void Start() override;
  void Stop() override;
  void Close() override;
  void SetExtendMode(int32_t mode) override;
  void SetScreenCapture(int32_t& width, int32_t& height) override;
  void GetWindowBitCount(uint16_t& bits) override;

  // How many grabs run in the process now, and how many clients are bound
  // to them (tests and benchmarks).
  static int activeGrabs();
  static int boundClients();
  // Frames grabbed by the process's shared grabs so far.
  static std::uint64_t framesGrabbed();
  // The pace of grabs opened from now on (30 frames a second unless set).
  static void setFrameRate(int framesPerSecond);
  static int frameRate();

  struct Source;
  struct Subscriber;

 private:
  int32_t extendMode_ = 0;
  std::shared_ptr<Source> source_;
  std::unique_ptr<Subscriber> subscriber_;
};

/*
 * Tracks one receiving stream's state in a single atomic number with two kinds of writers: the
 * engine's calls, once the facade's own operation has returned, and the callbacks. A failed start,
 * pause or resume returns the error code and leaves the number as it was. The last writer wins, so
 * a status set by a callback during a call is overwritten when that call succeeds.
 */
#include "facade/api/recv_screen_stream_api.h"

#include "facade/api/app_log.h"

namespace Lumacast2 {

namespace {
// The header starts the status at a literal 200, so kNotStarted has to keep that value.
constexpr int kStopped = 1, kStarted = 2, kPaused = 3, kNotStarted = 200;
}

RecvScreenStreamAPI::RecvScreenStreamAPI() = default;

RecvScreenStreamAPI::~RecvScreenStreamAPI() = default;

std::int32_t RecvScreenStreamAPI::Stop(std::int32_t timeoutMs) {
  const std::int32_t result = RecvScreenStreamAll::Stop(timeoutMs);
  // Stopped is recorded even when the facade's stop failed; the failure reaches the caller only
  // through the result.
  status_.store(kStopped);
  return result;
}

std::int32_t RecvScreenStreamAPI::Pause() {
  if (RecvScreenStreamAll::Pause() < 0) return GetErrorCode();
  status_.store(kPaused);
  return 0;
}

std::int32_t RecvScreenStreamAPI::Resume() {
  if (RecvScreenStreamAll::Resume() < 0) return GetErrorCode();
  status_.store(kStarted);
  return 0;
}

void RecvScreenStreamAPI::CloseStream() {
  RecvScreenStreamAll::CloseStream();
  status_.store(kNotStarted);
}

std::int32_t RecvScreenStreamAPI::Start(ScreenParamType* param, std::int32_t layout) {
  if (RecvScreenStreamAll::Start(param, layout) < 0) return GetErrorCode();
  status_.store(kStarted);
  return 0;
}

// The arguments are not read and every start is accepted, so no size or layout is kept.
bool RecvScreenStreamAPI::OnStart(ScreenParamType*, std::int32_t) {
  ApiLog() << "Lumacast2::RecvScreenStreamAPI::OnStart";
  status_.store(kStarted);
  ApiLog() << "Lumacast2::RecvScreenStreamAPI::OnStart" << " done";
  return true;
}

void RecvScreenStreamAPI::OnStop() {
  ApiLog() << "Lumacast2::RecvScreenStreamAPI::OnStop";
  status_.store(kStopped);
  ApiLog() << "Lumacast2::RecvScreenStreamAPI::OnStop" << " done";
}

void RecvScreenStreamAPI::OnPause() {
  ApiLog() << "Lumacast2::RecvScreenStreamAPI::OnPause";
  status_.store(kPaused);
  ApiLog() << "Lumacast2::RecvScreenStreamAPI::OnPause" << " done";
}

void RecvScreenStreamAPI::OnResume() {
  ApiLog() << "Lumacast2::RecvScreenStreamAPI::OnResume";
  status_.store(kStarted);
  ApiLog() << "Lumacast2::RecvScreenStreamAPI::OnResume" << " done";
}

void RecvScreenStreamAPI::OnDisconnect() {
  ApiLog() << "Lumacast2::RecvScreenStreamAPI::OnDisconnect";
  status_.store(kNotStarted);
  ApiLog() << "Lumacast2::RecvScreenStreamAPI::OnDisconnect" << " done";
}

void RecvScreenStreamAPI::OnPointerNotification(PointerParamType pointer) {
  ApiLog() << "Lumacast2::RecvScreenStreamAPI::OnPointerNotification" << ": x: " << pointer.x << " y: " << pointer.y;
}

}  // namespace Lumacast2

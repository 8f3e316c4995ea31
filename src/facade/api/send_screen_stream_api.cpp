/*
 * Sits between a generation's send stream and the engine: engine calls go down to the facade and
 * then update the status, while callbacks store what they report and leave as a signal carrying
 * the stream id. Each stored value is its own atomic, readable from any thread without a lock, but
 * a width and height read together may come from two different updates. Signals with a result
 * carry the slot's answer back to the SDK, which works only with a directly connected slot.
 * SetStreamID has to come before the callbacks, or they signal under id 0.
 */
#include "facade/api/send_screen_stream_api.h"

#include "facade/api/app_log.h"

namespace Lumacast2 {

SendScreenStreamAPI::SendScreenStreamAPI() { RegisterApiMetaTypes(); }

SendScreenStreamAPI::~SendScreenStreamAPI() = default;

void SendScreenStreamAPI::setSize(int width, int height) {
  width_.store(width);
  height_.store(height);
}

// Records the size and formats of a start. The receiver's screen size is kept apart in the
// boundary, because the picture sent may be smaller than that screen.
void SendScreenStreamAPI::setStarted(const ScreenParamType& param) {
  setSize(param.VideoParam.usWidth, param.VideoParam.usHeight);
  codec_.store(static_cast<int>(param.VideoParam.VideoCodec));
  sampleRate_.store(param.AudioParam.nSampleRate);
  channels_.store(param.AudioParam.nChannels);
  bitsPerSample_.store(param.AudioParam.nBitsPerSample);
  audioCodec_.store(param.AudioParam.AudioCodec);
}

void SendScreenStreamAPI::setBoundary(int width, int height) {
  boundaryWidth_.store(width);
  boundaryHeight_.store(height);
}

void SendScreenStreamAPI::SetStreamID(std::int32_t id) { streamId_.store(id); }

std::int32_t SendScreenStreamAPI::Stop(std::int32_t timeoutMs) {
  const int now = status_.load();
  // Status 1 or 200 returns 0 without reaching the facade, so a repeated Stop, or one after
  // CloseStream or OnDisconnect, does nothing.
  if (now == kStopped || now == kNotStarted) return 0;
  const std::int32_t result = SendScreenStreamAll::Stop(timeoutMs);
  status_.store(kStopped);
  return result;
}

// Pausing is the sender's: while the status says paused the engine's
// send threads hold every frame and every sound chunk back, so that the
// receiver keeps the last picture. A generation that cannot tell its
// receiver about the pause (the first one, the unified protocol) refuses
// the request; the pause holds all the same.
std::int32_t SendScreenStreamAPI::Pause() {
  if (SendScreenStreamAll::Pause() < 0)
    ApiLog() << "Lumacast2::SendScreenStreamAPI::Pause the receiver is not told: " << GetErrorCode();
  // The hold begins here, after the facade's call has returned, so frames can still go out while
  // the receiver is being told.
  status_.store(kPaused);
  return 0;
}

std::int32_t SendScreenStreamAPI::Resume() {
  if (SendScreenStreamAll::Resume() < 0)
    ApiLog() << "Lumacast2::SendScreenStreamAPI::Resume the receiver is not told: " << GetErrorCode();
  // A refusal was only logged: the started status is what lets the engine's threads send again, so
  // it is set either way.
  status_.store(kStarted);
  return 0;
}

void SendScreenStreamAPI::CloseStream() {
  SendScreenStreamAll::CloseStream();
  status_.store(kNotStarted);
}

std::int32_t SendScreenStreamAPI::Start(ScreenParamType* param, std::int32_t layout) {
  // A null param is logged as 0 by 0 and still passed on; whether it is accepted is the facade's
  // decision.
  const int width = param ? param->VideoParam.usWidth : 0;
  const int height = param ? param->VideoParam.usHeight : 0;
  ApiLog() << "Lumacast2::SendScreenStreamAPI::Start" << "Screen width: " << width << " Screen height: " << height;
  // On failure the status and the boundary keep their earlier values.
  if (SendScreenStreamAll::Start(param, layout) < 0) return GetErrorCode();
  status_.store(kStarted);
  // The size the stream settled on (a first-generation quarter is fitted
  // into its area): frames of that size are the ones it takes.
  const int startedWidth = param ? param->VideoParam.usWidth : 0;
  const int startedHeight = param ? param->VideoParam.usHeight : 0;
  ApiLog() << "W:" << startedWidth << " H:" << startedHeight;
  // Only the boundary is set here. width(), height() and the formats change through setSize and
  // setStarted, so a successful Start alone leaves them as they were.
  setBoundary(startedWidth, startedHeight);
  return 0;
}

void SendScreenStreamAPI::SetAspectRatio(bool keep) {
  ApiLog() << "Lumacast2::SendScreenStreamAPI::SetAspectRatio" << " " << static_cast<int>(keep);
  keepAspect_.store(keep);
  SendScreenStreamAll::SetAspectRatio(keep);
}

bool SendScreenStreamAPI::OnStart(ScreenParamType* param, std::int32_t layout) {
  if (!param) return false;
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnStart" << " width:" << param->VideoParam.usWidth
           << " height:" << param->VideoParam.usHeight;
  // Status, formats and boundary are stored before the signal, because a directly connected slot
  // runs inside the emit and may read them or start this same stream.
  status_.store(kStarted);
  setStarted(*param);
  setBoundary(param->VideoParam.usWidth, param->VideoParam.usHeight);
  // Example: a request for 1920 by 1080 stores that size; if the slot then calls setSize(1280,
  // 720), param goes back to the SDK as 1280 by 720. The casts below keep 16 bits, so a size has
  // to lie within 0 to 65535.
  const bool accepted = emit sgOnStart(streamId_.load(), param, static_cast<LayoutActionTypeEnum>(layout));
  // The engine may have settled on another size (StartSend inside the slot).
  param->VideoParam.usWidth = static_cast<std::uint16_t>(width_.load());
  param->VideoParam.usHeight = static_cast<std::uint16_t>(height_.load());
  return accepted;
}

void SendScreenStreamAPI::OnStop() {
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnStop";
  // The status changes before the signal, here and in the other callbacks that set one, so a slot
  // asking for status() already sees the new value.
  status_.store(kStopped);
  emit sgOnStop(streamId_.load());
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnStop" << " done";
}

void SendScreenStreamAPI::OnPause() {
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnPause";
  status_.store(kPaused);
  emit sgOnPause(streamId_.load());
  ApiLog() << "SendScreenStreamAPI::OnPause done";
}

void SendScreenStreamAPI::OnResume() {
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnResume";
  status_.store(kStarted);
  emit sgOnResume(streamId_.load());
  ApiLog() << "SendScreenStreamAPI::OnResume done";
}

void SendScreenStreamAPI::OnDisconnect() {
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnDisconnect";
  status_.store(kNotStarted);
  emit sgOnDisconnect(streamId_.load());
  ApiLog() << "SendScreenStreamAPI::OnDisconnect done";
}

// There is one status for the whole stream, not one per connection: losing video or audio alone
// sets the same 200 as OnDisconnect, and only the signal tells the engine which connection went.
void SendScreenStreamAPI::OnVideoDisconnect() {
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnVideoDisconnect";
  status_.store(kNotStarted);
  emit sgOnVideoDisconnect(streamId_.load());
  ApiLog() << "SendScreenStreamAPI::OnVideoDisconnect done";
}

void SendScreenStreamAPI::OnAudioDisconnect() {
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnAudioDisconnect";
  status_.store(kNotStarted);
  emit sgOnAudioDisconnect(streamId_.load());
  ApiLog() << "SendScreenStreamAPI::OnAudioDisconnect done";
}

void SendScreenStreamAPI::OnPointerNotification(PointerParamType pointer) {
  ApiLog() << "SendScreenStreamAPI::OnPointerNotification: x: " << pointer.x << " y: " << pointer.y;
  emit sgOnPointerNotification(streamId_.load(), pointer);
}

bool SendScreenStreamAPI::OnRequestFullFrame() {
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnRequestFullFrame";
  // With no slot connected, Qt returns a default value from the signal: false here, and 0 for the
  // int of OnRequestThumbnail.
  return emit sgOnRequestFullFrame(streamId_.load());
}

bool SendScreenStreamAPI::OnRequestChangeScreenParam(ScreenParamType param) {
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnRequestChangeScreenParam" << "Screen width: "
           << param.VideoParam.usWidth << " Screen height: " << param.VideoParam.usHeight;
  // The requested size is kept as the boundary whatever the slot answers. Unlike in OnStart, param
  // is a copy, so a size changed by the slot does not travel back.
  setBoundary(param.VideoParam.usWidth, param.VideoParam.usHeight);
  return emit sgOnRequestChangeScreenParam(streamId_.load(), param);
}

bool SendScreenStreamAPI::OnRequestMute(bool mute) {
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnRequestMute" << " bMute: " << static_cast<int>(mute);
  // Stored before the slot answers, so mutedByReceiver() reports the receiver's last request, not
  // whether the engine followed it.
  mutedByReceiver_.store(mute);
  return emit sgOnRequestMute(streamId_.load(), mute);
}

bool SendScreenStreamAPI::OnPeerGenderChanged() {
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnPeerGenderChanged";
  return emit sgOnPeerGenderChanged(streamId_.load());
}

void SendScreenStreamAPI::OnResolutionChanged(std::uint32_t width, std::uint32_t height) {
  ApiLog() << "SendScreenStreamAPI::OnResolutionChanged Width: " << width << " Height: " << height;
  // Only the boundary follows the new resolution; the size being sent stays until setSize or
  // setStarted changes it.
  setBoundary(static_cast<int>(width), static_cast<int>(height));
  emit sgOnResolutionChanged(streamId_.load(), width, height);
}

// The status is left alone, so losing the thumbnail connection does not mark the stream itself as
// disconnected.
void SendScreenStreamAPI::OnThumbnailDisconnect() {
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnThumbnailDisconnect";
  emit sgOnThumbnailDisconnect(streamId_.load());
}

std::int32_t SendScreenStreamAPI::OnRequestThumbnail(VideoParamType param) {
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnRequestThumbnail" << ": Width: " << param.usWidth
           << " Height: " << param.usHeight;
  return emit sgOnRequestThumbnail(streamId_.load(), param);
}

void SendScreenStreamAPI::OnStopThumbnail() {
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnStopThumbnail";
  emit sgOnStopThumbnail(streamId_.load());
}

// The input callbacks from here on keep no state and do not look at the status. Coordinates are
// passed on unscaled, so fitting them to the source is left to the slot.
void SendScreenStreamAPI::OnTouchNotification(TouchNotificationParams params) {
  ApiLog() << "SendScreenStreamAPI::OnTouchNotification: x: " << params.x << " y: " << params.y;
  emit sgOnTouchNotification(streamId_.load(), params);
}

void SendScreenStreamAPI::OnKeyboardNotification(KeybordNotificationParams params) {
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnKeyboardNotification";
  emit sgOnKeyboardNotification(streamId_.load(), params);
}

void SendScreenStreamAPI::OnKeyboardStringNotification(const std::string& stringCode) {
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnKeyboardStringNotification" << ": stringCode: " << stringCode;
  // The signal takes the string by value, so a slot does not depend on the lifetime of the SDK's
  // string.
  emit sgOnKeyboardStringNotification(streamId_.load(), stringCode);
}

void SendScreenStreamAPI::OnMouseNotification(MouseNotificationParams params) {
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnMouseNotification" << ": x: " << params.x << " y: " << params.y;
  emit sgOnMouseNotification(streamId_.load(), params);
}

void SendScreenStreamAPI::OnABSMouseNotification(std::int32_t x, std::int32_t y) {
  ApiLog() << "Lumacast2::SendScreenStreamAPI::OnABSMouseNotification" << ": x: " << x << " y: " << y;
  emit sgOnABSMouseNotification(streamId_.load(), x, y);
}

}  // namespace Lumacast2

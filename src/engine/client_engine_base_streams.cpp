// The engine base's send stream (id 0: screen, camera, images) and receive
// stream (id 1), with the layout on the receiver.
#include <QMutexLocker>
#include <algorithm>

#include "engine/client_engine_base.h"
#include "engine/engine_log.h"

namespace {

constexpr int kSendStream = 0;
constexpr int kRecvStream = 1;
// Only these two statuses count as a live send stream in changeLayoutType; any other value means
// there is nothing to rearrange.
constexpr int kStatusRunning = 2;
constexpr int kStatusPaused = 3;
// Upper limits for the picture startReceive asks for, applied to each side separately.
constexpr int kMaxRecvWidth = 1920;
constexpr int kMaxRecvHeight = 1080;

// Relies on the four quarter layouts being numbered 1 to 4 without a gap: 3 (BOTTOM_LEFT) is a
// quarter, 128 (AUTO_LAYOUT) is not.
bool IsQuarter(int layout) { return layout >= ClientInfo::TOP_LEFT && layout <= ClientInfo::BOTTOM_RIGHT; }

}  // namespace

// Starts stream 0 and returns the size the SDK prefers for it. QSize(-1, -1) means the stream did
// not start, so callers must check the size before they use it.
QSize ClientEngineBase::startSendVideo(Device* device, int width, int height, int layout) {
  EngineLog() << "ClientEngineBase::startSendVideo width: " << width << " height: " << height;
  Lumacast2::Lumacast2ClientAPI* api = mLMCClient;
  if (!api || !api->isLoggedIn()) {
    EngineLog() << "ClientEngineBase::mLMCClient->isLoggedIn false";
    return QSize(-1, -1);
  }
  // Images use stream 0 as well, so image sharing has to end before the stream is started anew.
  // This also sets the record to STREAM_STOP and thereby SHARE_NONE.
  if (clientInfo->sharingType() == ClientInfo::SHARE_IMAGE) stopSendImage(device);
  // Only the automatic (128) and full-screen (512) layouts are sent as H.264. The others, such as
  // quarter layout 3, are sent as JPEG. startCameraSharing repeats this test to decide on the
  // encoder, so the two must stay alike.
  const bool h264 = layout == ClientInfo::AUTO_LAYOUT || layout == ClientInfo::FULL_SCREEN;
  const int codec = static_cast<int>(h264 ? Lumacast2::kVideoCodecH264 : Lumacast2::kVideoCodecJpeg);
  const int rc = api->StartSend(kSendStream, width, height, layout, codec);
  if (rc < 0) {
    // The failure is reported through the signal that belongs to the codec: mirrorResult for
    // H.264, sendImageResult for JPEG.
    if (h264)
      emit mirrorResult(device, rc);
    else
      emit sendImageResult(device, rc);
    return QSize(-1, -1);
  }
  // Asked only after StartSend has succeeded, since the calculation is made for the stream.
  return api->calcPreferredSizeByStream(kSendStream, width, height);
}

void ClientEngineBase::stopSendVideo(Device*) {
  EngineLog() << "Engine: stop of the video stream asked for";
  if (mLMCClient) mLMCClient->StopSend(kSendStream);
  EngineLog() << "ClientEngineBase::stopSendVideo done";
}

bool ClientEngineBase::changeLayoutType(int layout) {
  EngineLog() << "Engine: layout change asked for: " << layout;
  Lumacast2::Lumacast2ClientAPI* api = mLMCClient;
  // With no client the status becomes 200, which is neither running nor paused. The branch below
  // then returns before api is dereferenced.
  const int status = api ? api->getSendStreamStatus(kSendStream) : 200;
  if (status != kStatusRunning && status != kStatusPaused) {
    // Nothing is being sent, so the layout is only remembered; startCameraSharing, for one, reads
    // it at its next start.
    mLayoutType.store(layout);
    return true;
  }
  const int generation = protocolType();
  if (generation == Lumacast2::PROTOCOL_TYPE_LMCV2) {
    mLayoutType.store(layout);
    // This generation rearranges the running stream in place, so no restart is needed.
    api->changeLayout(kSendStream, layout);
    return true;
  }
  if (generation != Lumacast2::PROTOCOL_TYPE_LMCV1) return true;

  // A first-generation receiver takes a new layout only by a new start, and
  // not at all while its conference administrator decides who projects.
  Lumacast2::BaseStationStatus receiverStatus;
  api->GetBaseStationStatus(&receiverStatus);
  Device* device = mCurrentDevice.load();
  if (receiverStatus.ConferenceMode) {
    emit mirrorResult(device, kMirrorConferenceMode);
    // The refused layout was not stored, so mLayoutType still holds the one in use and the record
    // is set back to it. A current 3 gives BOTTOM_LEFT, while 128 is no quarter and gives
    // FULL_SCREEN.
    const int current = mLayoutType.load();
    clientInfo->setLayoutType(IsQuarter(current) ? static_cast<ClientInfo::LayoutType>(current)
                                                 : ClientInfo::FULL_SCREEN);
    return false;
  }
  switch (clientInfo->sharingType()) {
    case ClientInfo::SCREEN_MIRROR:
      // The new layout is stored between stop and start, so the old stream ends under the old
      // value and the new one begins with the new.
      stopMirroring(device);
      mLayoutType.store(layout);
      startMirroring(device);
      // The status was read before the restart, so a stream that was paused is paused again and
      // does not resume by a change of layout.
      if (status == kStatusPaused) pauseMirroring(device);
      break;
    case ClientInfo::LIVE_CAMERA:
      stopCameraSharing(device);
      mLayoutType.store(layout);
      // The restart uses the size stored by the last startCameraSharing.
      startCameraSharing(device, QSize(mCameraWidth.load(), mCameraHeight.load()));
      break;
    default:
      break;
  }
  return true;
}

// The state record follows the stream: every generation pauses at the
// sender (the send threads hold frames and sound while the stream's status
// is paused); only a stream that is not there stays as it was.
void ClientEngineBase::pauseMirroring(Device*) {
  // A missing client counts as a failed pause (-1), so the record changes only when the SDK
  // accepted the call. resumeMirroring follows the same rule.
  const int rc = mLMCClient ? mLMCClient->Pause(kSendStream) : -1;
  if (rc < 0) {
    EngineLog() << "ClientEngineBase::pauseMirroring the stream did not pause ret: " << rc;
    return;
  }
  clientInfo->setStreamState(ClientInfo::STREAM_PAUSE);
}

void ClientEngineBase::resumeMirroring(Device*) {
  const int rc = mLMCClient ? mLMCClient->Resume(kSendStream) : -1;
  if (rc < 0) {
    EngineLog() << "ClientEngineBase::resumeMirroring the stream did not resume ret: " << rc;
    return;
  }
  clientInfo->setStreamState(ClientInfo::STREAM_START);
}

void ClientEngineBase::stopSendImage(Device*) {
  EngineLog() << "Engine: stop of image sharing asked for";
  if (mLMCClient) mLMCClient->StopSend(kSendStream);
  // STREAM_STOP also resets the sharing type to SHARE_NONE inside ClientInfo, so no separate call
  // is needed.
  clientInfo->setStreamState(ClientInfo::STREAM_STOP);
}

void ClientEngineBase::stopSendImage(Device*, int streamId) {
  EngineLog() << "Engine: stop of image sharing asked for, stream " << streamId;
  if (mLMCClient) mLMCClient->StopSend(streamId);
  // The record holds a single stream state, so it is marked stopped whichever stream id was given.
  clientInfo->setStreamState(ClientInfo::STREAM_STOP);
}

// The receiver's screen on stream 1. A receive stream that does not start
// is not reported as running: no size goes out and `receiving` stays off.
void ClientEngineBase::startReceive(Device* device) {
  EngineLog() << "Engine: receiving asked for";
  Lumacast2::Lumacast2ClientAPI* api = mLMCClient;
  if (!api || !api->isLoggedIn()) {
    EngineLog() << "ClientEngineBase::mLMCClient->IsConnected false";
    return;
  }
  const Lumacast2::BaseStationCapability capability = baseStationCapability();
  // Each side is capped on its own: 3840x2160 becomes 1920x1080, 1920x1200 becomes 1920x1080, and
  // 1280x800 stays as it is.
  int width = std::min<int>(capability.usWidth, kMaxRecvWidth);
  int height = std::min<int>(capability.usHeight, kMaxRecvHeight);
  // A stream whose status reads 200 is opened first; with any other status StartRecv is called
  // directly.
  if (api->getRecvStreamStatus(kRecvStream) == 200) api->OpenRecvStream(kRecvStream, false, true);
  // Width and height go in by pointer, so the SDK can change them. The size announced below is
  // whatever they hold after the call.
  const int rc = api->StartRecv(kRecvStream, &width, &height, static_cast<int>(Lumacast2::kVideoCodecH264));
  if (rc < 0) {
    EngineLog() << "ClientEngineBase::startReceive StartRecv error ret: " << rc;
    return;
  }
  startRecvThread(device);
  emit recvResolutionChanged(QRect(0, 0, width, height));
  receiving.store(true);
}

void ClientEngineBase::stopReceive(Device*) {
  EngineLog() << "Engine: stop of receiving asked for";
  // The thread is stopped before the stream it belongs to, and the flag is cleared last.
  stopRecvThread();
  if (mLMCClient) mLMCClient->StopRecv(kRecvStream);
  receiving.store(false);
}

void ClientEngineBase::sendPoint(Device*, int x, int y) {
  EngineLog() << "Engine: pointer position to send";
  Lumacast2::PointerParamType pointer{};
  pointer.id = 0;
  // The SDK takes 16-bit coordinates, so x and y must lie in 0 to 65535. Values outside wrap:
  // 70000 would become 4464.
  pointer.x = static_cast<std::uint16_t>(x);
  pointer.y = static_cast<std::uint16_t>(y);
  const int rc = mLMCClient ? mLMCClient->SendPointerNotification(kRecvStream, pointer) : -1;
  EngineLog() << "SendPointerNotification: x: " << x << " y: " << y << " ret: " << rc;
}

// ---- camera sharing: the stream and the state; the picture path is the hooks' ----

void ClientEngineBase::startCameraSharing(Device* device, QSize size) {
  EngineLog() << "Engine: camera sharing asked for";
  QSize preferred;
  {
    // The same mutex guards sendCameraFrame and stopCameraSharing, so no frame is prepared while
    // the stream, encoder and thread are half set up.
    QMutexLocker guard(mCameraMutex.get());
    const int layout = mLayoutType.load();
    preferred = startSendVideo(device, size.width(), size.height(), layout);
    if (layout == ClientInfo::AUTO_LAYOUT || layout == ClientInfo::FULL_SCREEN)
      startVideoEncoder(size.width(), size.height());
    startSendCameraThread(size.width(), size.height(), preferred.width(), preferred.height(),
                          static_cast<Lumacast2::LayoutActionTypeEnum>(layout));
    mCameraWidth.store(size.width());
    mCameraHeight.store(size.height());
    // A change to LIVE_CAMERA also sets STREAM_START in the record. This happens before the size
    // is checked, so a failed start passes through here too.
    clientInfo->setSharingType(ClientInfo::LIVE_CAMERA);
    EngineLog() << "ClientEngineBase::startCameraSharing done";
  }
  // Checked after the mutex is released, so a listener called directly by stopLiveCamera can enter
  // stopCameraSharing, which takes the same mutex.
  if (preferred.width() <= 0 || preferred.height() <= 0) {
    EngineLog() << "ClientEngineBase::startCameraSharing: startSendVideo fail";
    emit stopLiveCamera(device);
  }
}

void ClientEngineBase::sendCameraFrame(Device*, QVideoFrame frame) {
  EngineLog() << "Engine: camera frame to send";
  QMutexLocker guard(mCameraMutex.get());
  // The pixels can be read only while the frame is mapped, so prepareCameraFrame must finish with
  // them before it returns. A frame that cannot be mapped is dropped.
  if (frame.map(QAbstractVideoBuffer::ReadOnly)) {
    prepareCameraFrame(frame);
    frame.unmap();
  }
}

void ClientEngineBase::stopCameraSharing(Device* device) {
  EngineLog() << "Engine: stop of camera sharing asked for";
  QMutexLocker guard(mCameraMutex.get());
  // The sending thread goes first, so it no longer feeds the stream and encoder that are stopped
  // after it.
  stopSendCameraThread();
  stopSendVideo(device);
  stopVideoEncoder();
  clientInfo->setStreamState(ClientInfo::STREAM_STOP);
  EngineLog() << "ClientEngineBase::stopCameraSharing done";
}

// The base version only logs, as do the thread and frame hooks below; no picture is processed
// here.
void ClientEngineBase::startVideoEncoder(int, int) {
  EngineLog() << "Engine: video encoder to start";
}

void ClientEngineBase::stopVideoEncoder() { EngineLog() << "Engine: video encoder to stop"; }

void ClientEngineBase::startSendCameraThread(int, int, int, int, Lumacast2::LayoutActionTypeEnum) {
  EngineLog() << "Engine: camera sending to start";
}

void ClientEngineBase::stopSendCameraThread() {
  EngineLog() << "Engine: camera sending to stop";
}

void ClientEngineBase::prepareCameraFrame(QVideoFrame) {
  EngineLog() << "Engine: camera frame to prepare";
}

void ClientEngineBase::startRecvThread(Device*) {
  EngineLog() << "Engine: receiving thread to start";
}

void ClientEngineBase::stopRecvThread() { EngineLog() << "Engine: receiving thread to stop"; }

// ---- stream options ----

void ClientEngineBase::setKeepAspectRatio(bool keep) {
  EngineLog() << "Engine: keep-aspect-ratio set";
  // The wish is kept even without a client; with one it is also applied to the send stream at
  // once.
  mKeepAspectRatio.store(keep);
  if (mLMCClient) mLMCClient->setKeepAspectRatio(kSendStream, keep);
}

void ClientEngineBase::setWebSlide(bool on) {
  mWebSlide.store(on);
  if (mLMCClient) mLMCClient->setWebSlide(kSendStream, on);
}

void ClientEngineBase::setAudioProjecton(bool on) {
  EngineLog() << "Engine: sound mirroring set";
  // Only the flag changes here; no SDK call is made.
  audioProjection.store(on);
}

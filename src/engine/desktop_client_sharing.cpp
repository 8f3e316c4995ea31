// The desktop client's image and document sharing, and the remote input a
// receiver sends back while the user at the receiver controls this PC.
#include <QFileInfo>
#include <QImage>

#include "capture/capture_engine.h"
#include "capture/control_input_base.h"
#include "capture/dl_cap_engine.h"
#include "capture/h264_video_encoder.h"
#include "capture/jpeg_encoder.h"
#include "capture/services/content_sharing.h"
#include "engine/desktop_client.h"
#include "engine/desktop_worker_threads.h"
#include "engine/engine_log.h"
#include "engine/frame_queue.h"

namespace {

constexpr int kSendStream = 0;
constexpr int kStreamStarted = 2;
constexpr int kCodecJpeg = 4;
constexpr int kCodecH264 = 7;
constexpr int kImageLatencyBuffer = 2;
constexpr int kImageSendTimeoutMs = 1250;
constexpr int kFallbackWidth = 1280;
constexpr int kFallbackHeight = 720;
// Text typed at the receiver comes in UTF-16 code units; more than this
// many bytes in one notification is not typing.
constexpr std::size_t kMaxTypedTextBytes = 4096;

}  // namespace

// ---- images ----

void DesktopClient::sendImagePath(Device* device, QString path, QRect, int) {
  const QString suffix = QFileInfo(path).suffix();
  EngineLog() << "DesktopClient::sendImagePath path: " << path << " suffix: " << suffix;
  // Nothing is stopped before the login is known to stand, so a call made while offline leaves a
  // running mirror or document as it was.
  Lumacast2::Lumacast2ClientAPI* api = sdkClient();
  if (!api || !api->isLoggedIn()) {
    EngineLog() << "mLMCClient->IsConnected = false";
    emit mirrorResult(device, MIRROR_NOT_CONNECTED);
    return;
  }
  // Held to the end of the method. stopSharingContent and startSharingContent take the same lock
  // again on this thread, so it has to stay re-entrant.
  ControlLock lock(mControlLock);
  if (clientInfo->sharingType() == ClientInfo::SCREEN_MIRROR) stopMirroring(device);
  if (mDocumentSharing.load()) stopSharingContent();
  // The suffix alone decides, without regard to case: "photo.PNG" goes on as an image, while
  // "photo.jpeg" and "report.pdf" are opened as documents.
  if (suffix.compare(QLatin1String("jpg"), Qt::CaseInsensitive) != 0 &&
      suffix.compare(QLatin1String("png"), Qt::CaseInsensitive) != 0) {
    startSharingContent(path);
    return;
  }

  const QImage image(path);
  if (image.isNull()) {
    EngineLog() << "DesktopClient::sendImagePath the image cannot be read: " << path;
    return;
  }
  // While an image is already shared its stream is open, so a further image skips StartSend and
  // simply follows on it.
  if (clientInfo->sharingType() != ClientInfo::SHARE_IMAGE) {
    const int rc = api->StartSend(kSendStream, image.width(), image.height(), ClientInfo::AUTO_LAYOUT, kCodecJpeg);
    if (rc < 0) {
      emit sendImageResult(device, rc);
      return;
    }
  }
  const QSize answered = api->getScaleSize(image.width(), image.height(), 0, 0);
  QImage scaled;
  // An answer without a usable size falls back to fitting the image into 1280x720 with its
  // proportions kept: 4000x3000 becomes 960x720. A usable answer is taken exactly, even if that
  // changes the proportions.
  if (answered.width() < 1 || answered.height() < 1)
    scaled = image.scaled(kFallbackWidth, kFallbackHeight, Qt::KeepAspectRatio, Qt::FastTransformation);
  else if (answered == image.size())
    scaled = image;
  else
    scaled = image.scaled(answered, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  // The encoder reads 32-bit pixels, B, G, R, X, rows without padding.
  scaled = scaled.convertToFormat(QImage::Format_RGB32);
  if (!scaled.isNull() && scaled.sizeInBytes() > 0) {
    const QSize box = thumbnailSize();
    // Output room of four bytes for each pixel of the thumbnail box: a box of 640x360 gives 921600
    // bytes.
    std::vector<std::uint8_t> jpeg(static_cast<std::size_t>(box.width()) * static_cast<std::size_t>(box.height()) * 4);
    JpegEncoder encoder;
    encoder.mpInitEncoder(scaled.width(), scaled.height());
    // Used in both directions: it goes in as the byte count of the source pixels (3686400 for
    // 1280x720) and is read back as the length of the JPEG.
    std::int32_t size = static_cast<std::int32_t>(scaled.sizeInBytes());
    std::int32_t width = box.width(), height = box.height(), kind = 0;
    if (encoder.mpEncode(scaled.constBits(), jpeg.data(), size, width, height, kind) && size > 0) {
      Lumacast2::VideoFrame frame;
      frame.SetData(jpeg.data());
      frame.SetSize(static_cast<std::uint32_t>(size));
      frame.SetCodec(kCodecJpeg);
      frame.SetWidth(width);
      frame.SetHeight(height);
      // The same JPEG serves as thumbnail and as picture; only a receiver of this protocol
      // generation gets it as a thumbnail too.
      if (api->GetProtocolType() == Lumacast2::PROTOCOL_TYPE_LMCV2) api->SendThumbnail(kSendStream, &frame);
      const int rc = api->SendVideo(kSendStream, &frame, kImageLatencyBuffer, kImageSendTimeoutMs);
      // The bytes belong to the jpeg vector, so the frame gives up its pointer before it is
      // destroyed.
      frame.SetData(nullptr);
      if (rc < 0) {
        EngineLog() << "DesktopClient::sendImagePath SendVideo ret: " << rc;
        mKeyFrameRequested.store(true);
      }
    } else {
      EngineLog() << "DesktopClient::sendImagePath the image could not be encoded";
    }
  }
  // Set once the stream is open, even when encoding or sending failed, so that the next image
  // reuses the stream.
  clientInfo->setSharingType(ClientInfo::SHARE_IMAGE);
}

void DesktopClient::stopSendImage(Device* device, int streamId) {
  EngineLog() << "DesktopClient::stopSendImage";
  ControlLock lock(mControlLock);
  ClientEngineBase::stopSendImage(device, streamId);
  // A file that was not an image went to startSharingContent, so ending the image has to end a
  // document as well.
  if (mDocumentSharing.load()) stopSharingContent();
}

// The variant without a stream number; startSharingContent calls it with a null device to end a
// shared image.
void DesktopClient::stopSendImage(Device* device) {
  EngineLog() << "DesktopClient::stopSendImage";
  ControlLock lock(mControlLock);
  ClientEngineBase::stopSendImage(device);
  if (mDocumentSharing.load()) stopSharingContent();
}

// ---- documents ----

// The document's window is captured as the screen is while mirroring: its
// frames are H.264-encoded and sent on the send stream, which started with
// that codec.
void DesktopClient::startSharingContent(QString path) {
  EngineLog() << "DesktopClient::startSharingContent " << path;
  ControlLock lock(mControlLock);
  Lumacast2::Lumacast2ClientAPI* api = sdkClient();
  if (!api || !mContentSharer) return;
  // A document or image still being shared is ended first, since the new document uses the same
  // send stream.
  if (mDocumentSharing.load()) stopSharingContent();
  if (clientInfo->sharingType() == ClientInfo::SHARE_IMAGE) stopSendImage(nullptr);
  // Queues and encode thread left from mirroring are reused. The second test gives up when one of
  // them still does not exist after the setup.
  if (!mRawQueue || !mEncodedQueue || !mEncodeThread) initMirroringResources();
  if (!mRawQueue || !mEncodedQueue || !mEncodeThread) return;

  mContentSharer->openFile(path);
  if (mCapEngine) mCapEngine->Close();
  mCapEngine = mOptions.windowCapture ? mOptions.windowCapture() : std::make_unique<DLCapEngine>();
  // joinSharedEncoder reads this flag and refuses while it is set, because a shared encoder only
  // carries the system's screen.
  mCapEngineIsWindow = true;
  mCapEngine->Initialize(0, 0);
  // Asked for only after openFile, which is what brings up the window to capture.
  const uintptr_t window = mContentSharer->getWindow();
  const std::pair<int, int> windowSize = mContentSharer->getWindowSize();
  if (window == 0 || windowSize.first < 1 || windowSize.second < 1) {
    EngineLog() << "DesktopClient::startSharingContent no document window";
    return;
  }
  // A stream that is already started is kept; StartSend runs only when the status says otherwise.
  const bool started = api->getSendStreamStatus(kSendStream) == kStreamStarted ||
                       api->StartSend(kSendStream, windowSize.first, windowSize.second, layoutType(), kCodecH264) >= 0;
  if (!started) {
    EngineLog() << "DesktopClient::startSharingContent the stream did not start";
    return;
  }
  // The window is captured at the size answered here, not at its own. The raw queue then needs
  // four bytes a pixel, so 1280x720 takes 3686400 bytes per buffer.
  const QSize scaled = api->getScaleSize(windowSize.first, windowSize.second, -1, -1);
  const int width = scaled.width();
  const int height = scaled.height();
  if (width < 1 || height < 1 ||
      mCapEngine->Open(&DesktopClient::captureCallback, this, width, height, window) < 0 ||
      !mRawQueue->reserveBuffers(std::int64_t{width} * height * 4)) {
    EngineLog() << "DesktopClient::startSharingContent the window cannot be captured";
    return;
  }
  // The window's stream is the client's own, never a shared one.
  leaveSharedEncoder();
  {
    // The lock keeps the swap whole for other users of the encoder. Once mVideoEncoder is set,
    // SharedVideoSink also turns down frames for this client's encoded queue.
    std::lock_guard<std::mutex> encoder(mEncoderLock);
    if (mVideoEncoder) mVideoEncoder->mpCloseEncoder();
    mVideoEncoder = std::make_unique<H264VideoEncoder>();
    mVideoCodec = kCodecH264;
  }
  mStreamWidth.store(width);
  mStreamHeight.store(height);
  {
    // Both flags change under the wake lock, so a waiter that tests them under it cannot miss the
    // change between its test and its sleep. The key frame lets the receiver start decoding the
    // new encoder's stream.
    std::lock_guard<std::mutex> wake(mEncodeWakeLock);
    mDocumentSharing.store(true);
    mKeyFrameRequested.store(true);
  }
  // Comes after the size, the encoder and the flags are in place, since captured frames may arrive
  // from here on.
  mCapEngine->Start();
  wakeEncoder();
  // An earlier sender is joined before its pointer is replaced, so that two threads do not take
  // frames from the encoded queue, which is built for one consumer.
  joinSendScreenThread();
  mSendScreenThread = new SendScreenThread(this);
  mSendScreenThread->start(QThread::TimeCriticalPriority);
}

void DesktopClient::stopSharingContent() {
  EngineLog() << "DesktopClient::stopSharingContent";
  ControlLock lock(mControlLock);
  // The order matters: the capture closes before the document whose window it reads, and the
  // sender is joined before StopSend, so it is not sending on a stream that is being stopped.
  if (mCapEngine) mCapEngine->Close();
  if (mContentSharer) mContentSharer->closeFile();
  joinSendScreenThread();
  if (Lumacast2::Lumacast2ClientAPI* api = sdkClient()) api->StopSend(kSendStream);
  {
    // The flag and the encoder change together under the encoder lock. While mirroring is on the
    // encoder stays, as the mirror may still need it.
    std::lock_guard<std::mutex> encoder(mEncoderLock);
    mDocumentSharing.store(false);
    if (!mMirroring.load()) {
      if (mVideoEncoder) mVideoEncoder->mpCloseEncoder();
      mVideoEncoder.reset();
    }
  }
  // Leftover frames of this document must not go out on the next stream. The sender has been
  // joined, so it no longer reads the encoded queue.
  drainQueues();
}

void DesktopClient::onContentClosed() {
  EngineLog() << "DesktopClient::onContentClosed";
  stopSharingContent();
}

// ---- remote input ----

bool DesktopClient::remoteInputAllowed(bool keyboard, const char* kind) {
  EngineLog() << "DesktopClient::" << kind;
  // The general switch comes first: with it off, each refused input also raises a signal. With it
  // on, the switch for the keyboard or for mouse and touch refuses silently.
  if (!mEnableRemote.load()) {
    emit showRemoteControlAttackMessage();
    return false;
  }
  return keyboard ? mAllowKeyboard.load() : mEnableMouseAndTouch.load();
}

void DesktopClient::onSenderTouchNotification(int, Lumacast2::TouchNotificationParams params) {
  if (!remoteInputAllowed(false, "onSenderTouchNotification")) return;
  // Every input handler here takes this lock around the test and the call, so mControlInput cannot
  // be changed under the lock in between and inputs are passed on one at a time. Without an input
  // object the event is dropped.
  std::lock_guard<std::mutex> guard(mInputLock);
  if (mControlInput) mControlInput->ControlTouch(params.id, params.x, params.y, params.TouchState);
}

void DesktopClient::onSenderMouseNotification(int, Lumacast2::MouseNotificationParams params) {
  if (!remoteInputAllowed(false, "onSenderMouseNotification")) return;
  // Packs one button per byte, the first lowest: buttons 1 and 3 down, each given as 1, make
  // 0x010001.
  const std::uint32_t buttons = static_cast<std::uint32_t>(params.bMouseButtonDown1) |
                                static_cast<std::uint32_t>(params.bMouseButtonDown2) << 8 |
                                static_cast<std::uint32_t>(params.bMouseButtonDown3) << 16;
  std::lock_guard<std::mutex> guard(mInputLock);
  if (mControlInput) mControlInput->ControlMouse(params.x, params.y, buttons, params.MouseWheel);
}

void DesktopClient::onSenderABSMouseNotification(int, int x, int y) {
  if (!remoteInputAllowed(false, "onSenderABSMouseNotification")) return;
  std::lock_guard<std::mutex> guard(mInputLock);
  if (mControlInput) mControlInput->ControlMouseMove(x, y);
}

void DesktopClient::onSenderKeyboardNotification(int, Lumacast2::KeybordNotificationParams params) {
  if (!remoteInputAllowed(true, "onSenderKeyboardNotification")) return;
  std::lock_guard<std::mutex> guard(mInputLock);
  if (mControlInput) mControlInput->ControlKey(params.ScanCode, params.KeybordState, params.ucKeyFlag);
}

void DesktopClient::onSenderKeyboardStringNotification(int, std::string stringCode) {
  if (!remoteInputAllowed(true, "onSenderKeyboardStringNotification")) return;
  // Text over the limit is dropped whole, not cut: 4096 bytes, or 2048 UTF-16 units, still pass
  // and 4097 do not.
  if (stringCode.size() > kMaxTypedTextBytes) {
    EngineLog() << "DesktopClient::onSenderKeyboardStringNotification: " << static_cast<qint64>(stringCode.size())
                << " bytes of text dropped";
    return;
  }
  std::lock_guard<std::mutex> guard(mInputLock);
  if (mControlInput) mControlInput->ControlString(stringCode);
}

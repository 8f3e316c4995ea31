// The desktop client's mirroring pipeline: the resources each login
// prepares, the capture callback, the encode and send steps, mirroring on
// and off, the audio-send thread, and the receiver's requests that steer the
// pipeline (a full frame, new screen parameters, thumbnails).
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstring>

#include "capture/capture_engine.h"
#include "capture/control_input_base.h"
#include "capture/dl_cap_engine.h"
#include "capture/h264_video_encoder.h"
#include "capture/jpeg_encoder.h"
#include "engine/desktop_client.h"
#include "engine/desktop_client_counters.h"
#include "engine/desktop_worker_threads.h"
#include "engine/engine_log.h"
#include "engine/frame_queue.h"
#include "engine/shared_screen_capture.h"
#include "platform/display_lib.h"
#include "platform/time_services.h"

namespace {

constexpr int kSendStream = 0;
constexpr int kQueueCapacity = 2;
constexpr int kStreamPaused = 3;
constexpr int kSdkQueueLimit = 3;
constexpr int kSdkQueueWaitMs = 100;
constexpr int kPausedIdleMs = 100;
constexpr unsigned long kEncodedRoomWaitMs = 1000;
// The send step looks for a frame in slices, so that a stop that comes
// just before it waits is seen at the next slice.
constexpr unsigned long kSendWaitSliceMs = 200;
constexpr int kSendTimeoutMs = 10000;
constexpr int kSendLatencyBuffer = 3;
constexpr int kEncodeLogMs = 30;
constexpr int kSendLogMs = 15;
constexpr int kCodecJpeg = 4;
constexpr int kCodecH264 = 7;
// A request from the receiver waits at most this long for a control
// operation in progress (a stop waits up to 10 s for the SDK).
constexpr int kRequestLockMs = 2000;
// The largest frame side the pipeline takes from a capture or a receiver.
constexpr int kMaxFrameSide = 8192;
constexpr std::uint32_t kSlowStopVendor = 0x10000000;
constexpr std::uint32_t kSlowStopProduct = 32;
constexpr std::uint32_t kKeyEveryFrameVendor = 0x200000E0;
constexpr std::uint32_t kKeyEveryFrameProduct = 16;

bool IsQuarter(int layout) { return layout >= ClientInfo::TOP_LEFT && layout <= ClientInfo::BOTTOM_RIGHT; }

bool CarriesSound(int layout) {
  return layout == ClientInfo::TOP_LEFT || layout == ClientInfo::AUTO_LAYOUT || layout == ClientInfo::FULL_SCREEN;
}

// Frame time stamps: the millisecond tick the rest of the SDK stamps with.
std::int64_t NowMs() { return static_cast<std::int64_t>(lumacast::platform::tickCountMs()); }

// Thumbnail timing: a clock that does not wrap.
std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t SteadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A usable frame size: both sides 1 to kMaxFrameSide.
bool UsableSize(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxFrameSide && height <= kMaxFrameSide;
}

// What the capture can give a stream: the screen at up to its own size, or a
// smaller screen scaled up to at most 4K (a first-generation receiver shows
// only whole frames of its own size). Beyond that a receiver's wish would
// only cost buffers (8192 x 8192 BGRA is 256 MB a frame) and carry nothing
// more of the screen.
constexpr int kMaxScaledWidth = 3840;
constexpr int kMaxScaledHeight = 2160;

bool CaptureGives(int width, int height, int screenWidth, int screenHeight) {
  return width <= std::max(screenWidth, kMaxScaledWidth) && height <= std::max(screenHeight, kMaxScaledHeight);
}

// Logs the first of a kind of drop and then every 300th, so that a stream
// of bad frames neither goes unnoticed nor floods the log.
bool LogThisDrop(std::atomic<std::uint64_t>& count) { return count.fetch_add(1) % 300 == 0; }

}  // namespace

// ---- resources ----

void DesktopClient::onLoginResult(Device*, LoginResultCode result) {
  if (result != LOGIN_SUCCESS) return;
  initMirroringResources();
  const Lumacast2::BaseStationProperty receiver = baseStationProperty();
  mEveryFrameKey.store(receiver.VendorID == kKeyEveryFrameVendor && receiver.ProductID == kKeyEveryFrameProduct);
}

void DesktopClient::initMirroringResources() {
  EngineLog() << "DesktopClient::initMirroringResources";
  ControlLock lock(mControlLock);
  Lumacast2::Lumacast2ClientAPI* api = sdkClient();
  if (!api || !api->isLoggedIn()) return;
  if (mRawQueue || mEncodedQueue || mEncodeThread) releaseMirroringResources();
  if (mCapEngine) {
    mCapEngine->Close();
    mCapEngine.reset();
  }
  mCapEngine = mOptions.screenCapture ? mOptions.screenCapture() : std::make_unique<SharedScreenCapture>();
  mCapEngineIsWindow = false;
  {
    std::lock_guard<std::mutex> wake(mEncodeWakeLock);
    mMirroring.store(false);
    mThumbnailsRequested.store(false);
  }
  mRawQueue = std::make_unique<FrameQueue>(kQueueCapacity);
  mEncodedQueue = std::make_unique<FrameQueue>(kQueueCapacity);

  mCapEngine->Initialize(0, 0);
  mCapEngine->SetExtendMode(mExtendDisplayMode.load() ? 1 : 0);
  std::int32_t width = 0, height = 0;
  mCapEngine->SetScreenCapture(width, height);
  mCaptureWidth.store(width);
  mCaptureHeight.store(height);
  if (UsableSize(width, height)) {
    if (mCapEngine->Open(&DesktopClient::captureCallback, this, width, height, 0) < 0)
      EngineLog() << "DesktopClient::initMirroringResources the screen cannot be captured";
    if (!mRawQueue->reserveBuffers(std::int64_t{width} * height * 4))
      EngineLog() << "DesktopClient::initMirroringResources no frame buffers for " << width << "x" << height;
  } else {
    EngineLog() << "DesktopClient::initMirroringResources no screen to capture";
  }
  mKeyFrameRequested.store(true);
  mEncodeThread = new EncodeThread(this);
  mEncodeThread->start(QThread::TimeCriticalPriority);

  std::lock_guard<std::mutex> guard(mInputLock);
  if (mControlInput)
    mControlInput->Init(mExtendDisplayMode.load() ? lumacast::platform::GetExtendedDesktopScreenNo() : 0);
}

void DesktopClient::releaseMirroringResources() {
  ControlLock lock(mControlLock);
  leaveSharedEncoder();
  if (mCapEngine) mCapEngine->Close();
  // The send thread reads the encoded queue: it goes before the queue.
  joinSendScreenThread();
  stopAudioThread();
  if (mEncodeThread) mEncodeThread->stopEncode();
  if (mRawQueue) mRawQueue->stop();
  if (mEncodedQueue) mEncodedQueue->stop();
  if (mEncodeThread) {
    wakeEncoder();
    mEncodeThread->join();
    delete mEncodeThread;
    mEncodeThread = nullptr;
  }
  {
    std::lock_guard<std::mutex> encoder(mEncoderLock);
    mMirroring.store(false);
    if (mVideoEncoder) mVideoEncoder->mpCloseEncoder();
    mVideoEncoder.reset();
  }
  mRawQueue.reset();
  mEncodedQueue.reset();
  // The encode thread's own thumbnail encoder and buffer.
  if (mThumbnailEncoder) mThumbnailEncoder->mpCloseEncoder();
  mThumbnailEncoder.reset();
  std::vector<std::uint8_t>().swap(mThumbnailBuffer);
  mThumbnailsRequested.store(false);
  std::lock_guard<std::mutex> guard(mThumbnailLock);
  mLastThumbnailTime = 0;
}

void DesktopClient::reInitializMirroringResources() {
  EngineLog() << "DesktopClient::reInitializMirroringResources";
  ControlLock lock(mControlLock);
  releaseMirroringResources();
  initMirroringResources();
}

bool DesktopClient::setExtendDisplay(bool on) {
  EngineLog() << "DesktopClient::setExtendDisplay " << on;
  mExtendDisplayMode.store(on);
  return true;
}

// ---- capture ----

std::int32_t DesktopClient::captureCallback(DLCapFrame* frame, void* client) {
  if (!frame || !client) return 0;
  static_cast<DesktopClient*>(client)->onCapturedFrame(frame->data, frame->size, frame->width, frame->height,
                                                       frame->timestamp);
  return 0;
}

void DesktopClient::onCapturedFrame(const std::uint8_t* pixels, std::int32_t size, std::int32_t width,
                                    std::int32_t height, std::int64_t timeStamp) {
  const std::int64_t arrivedUs = SteadyUs();
  mCounters->captured.fetch_add(1, std::memory_order_relaxed);
  FrameQueue* raw = mRawQueue.get();
  if (!raw) return;
  if (timeStamp == 0) timeStamp = NowMs();
  // The encoders read width x height x 4 bytes from the frame.
  if (!pixels || !UsableSize(width, height) || std::int64_t{width} * height * 4 != size) {
    if (LogThisDrop(mCounters->droppedNoFit))
      EngineLog() << "DesktopClient::onCapturedFrame: frame " << width << "x" << height << " of " << size
                  << " bytes dropped: its size does not match its picture";
    return;
  }
  if (!raw->waitNotFull(0)) return;
  // A frame larger than the ring's buffers (the capture changed size without
  // the buffers being reserved for it) is never copied past them.
  if (size > raw->bufferSize()) {
    if (LogThisDrop(mCounters->droppedNoFit))
      EngineLog() << "DesktopClient::onCapturedFrame: frame of " << size << " bytes dropped: the buffers hold "
                  << raw->bufferSize();
    return;
  }
  std::uint8_t* buffer = raw->currentBuffer();
  if (!buffer) return;
  std::memcpy(buffer, pixels, static_cast<std::size_t>(size));
  ScreenFrame frame;
  frame.codec = kCodecH264;
  frame.buffer = buffer;
  frame.size = size;
  frame.width = width;
  frame.height = height;
  frame.keyFrame = 0;
  frame.timeStamp = static_cast<std::int32_t>(timeStamp);
  frame.interval = mHavePreviousFrame ? static_cast<std::int32_t>(timeStamp - mPreviousFrameTime) : 0;
  frame.captureUs = arrivedUs;
  mPreviousFrameTime = timeStamp;
  mHavePreviousFrame = true;
  raw->push(frame);
  mCounters->capturedQueued.fetch_add(1, std::memory_order_relaxed);
}

void DesktopClient::startCapture() {
  // A shared encoding grabs for itself: the client's own capture runs for
  // thumbnails only then.
  if (mSharedVideo && !mThumbnailsRequested.load()) return;
  if (mCapEngine) mCapEngine->Start();
}

void DesktopClient::stopCapture() {
  if (mCapEngine) mCapEngine->Stop();
}

void DesktopClient::ensureScreenEngine() {
  if (mCapEngine && !mCapEngineIsWindow) return;
  if (mCapEngine) mCapEngine->Close();
  mCapEngine = mOptions.screenCapture ? mOptions.screenCapture() : std::make_unique<SharedScreenCapture>();
  mCapEngineIsWindow = false;
  mCapEngine->Initialize(0, 0);
  mCapEngine->SetExtendMode(mExtendDisplayMode.load() ? 1 : 0);
}

bool DesktopClient::openScreenCapture(int width, int height) {
  ensureScreenEngine();
  mCapEngine->Stop();
  if (mCapEngine->Open(&DesktopClient::captureCallback, this, width, height, 0) < 0) {
    EngineLog() << "DesktopClient: the screen cannot be captured at " << width << "x" << height;
    return false;
  }
  if (!mRawQueue || !mRawQueue->reserveBuffers(std::int64_t{width} * height * 4)) {
    EngineLog() << "DesktopClient: no frame buffers for " << width << "x" << height;
    return false;
  }
  return true;
}

// ---- the encode thread ----

void DesktopClient::wakeEncoder() {
  std::lock_guard<std::mutex> wake(mEncodeWakeLock);
  mEncodeWake.notify_all();
}

void DesktopClient::waitForEncodeWork(const std::atomic<bool>& stop) {
  std::unique_lock<std::mutex> wake(mEncodeWakeLock);
  if (!stop.load() && !mMirroring.load() && !mDocumentSharing.load() && !mThumbnailsRequested.load())
    mEncodeWake.wait(wake);
}

void DesktopClient::onCheckCapturedFrame() {
  FrameQueue* raw = mRawQueue.get();
  FrameQueue* encoded = mEncodedQueue.get();
  if (!raw || !encoded) return;
  if (!encoded->waitNotFull(kEncodedRoomWaitMs)) return;
  if (!raw->waitNotEmpty(FrameQueue::kForever)) return;
  std::shared_ptr<ScreenFrame> frame;
  {
    std::lock_guard<std::mutex> consumer(mRawConsumerLock);
    frame = raw->front();
    if (frame) raw->pop();
  }
  if (!frame || frame->size <= 0) return;

  QElapsedTimer timer;
  timer.start();
  const int streamWidth = mStreamWidth.load();
  const int streamHeight = mStreamHeight.load();
  {
    std::lock_guard<std::mutex> encoderLock(mEncoderLock);
    if (mVideoEncoder && (mMirroring.load() || mDocumentSharing.load())) {
      const int codec = mVideoCodec;
      bool keyRequest = false;
      if (codec == kCodecH264 && (mKeyFrameRequested.load() || mEveryFrameKey.load())) {
        keyRequest = true;
        mKeyFrameRequested.store(false);
      }
      // H.264 codes the frame as it is; JPEG fits it into the stream's box.
      std::int32_t width = codec == kCodecJpeg ? streamWidth : frame->width;
      std::int32_t height = codec == kCodecJpeg ? streamHeight : frame->height;
      const std::int64_t need =
          std::max(std::int64_t{std::max(width, 0)} * std::max(height, 0), std::int64_t{frame->width} * frame->height) *
          4;
      std::uint8_t* out = encoded->reserveBuffers(need) ? encoded->currentBuffer() : nullptr;
      if (!out || width < 1 || height < 1) {
        EngineLog() << "[Encode] DesktopClient::Encode frame: no room for " << width << "x" << height << ", dropped";
        if (keyRequest) mKeyFrameRequested.store(true);
        return;
      }
      if (codec == kCodecJpeg && (frame->width != mJpegSourceWidth || frame->height != mJpegSourceHeight)) {
        mVideoEncoder->mpInitEncoder(frame->width, frame->height);
        mJpegSourceWidth = frame->width;
        mJpegSourceHeight = frame->height;
      }
      std::int32_t size = frame->size;
      std::int32_t kind = keyRequest ? VideoEncoder::kKindKey : 0;
      const bool made = mVideoEncoder->mpEncode(frame->buffer, out, size, width, height, kind);
      if (!made || size <= 0) {
        // A key frame asked for is made with the next frame instead.
        if (keyRequest) mKeyFrameRequested.store(true);
        return;
      }
      const bool key = codec == kCodecH264 && kind == VideoEncoder::kKindKey;
      ScreenFrame coded;
      coded.codec = codec;
      coded.buffer = out;
      coded.size = size;
      coded.width = width;
      coded.height = height;
      coded.keyFrame = key ? 1 : 0;
      coded.timeStamp = frame->timeStamp;
      coded.captureUs = frame->captureUs;
      coded.interval = 0;
      encoded->push(coded);
      mCounters->encoded.fetch_add(1, std::memory_order_relaxed);
      if (key) mCounters->keyFrames.fetch_add(1, std::memory_order_relaxed);
      const qint64 spent = timer.elapsed();
      if (spent >= kEncodeLogMs)
        EngineLog() << "[Encode] DesktopClient::Encode frame: " << width << "x" << height << " size: " << size
                    << " time: " << spent << " ms";
    }
  }
  sendThumbnailIfDue(*frame);
}

void DesktopClient::sendThumbnailIfDue(const ScreenFrame& raw) {
  if (!mThumbnailsRequested.load()) return;
  Lumacast2::Lumacast2ClientAPI* api = sdkClient();
  if (!api) return;
  const int kind = api->GetProtocolType();
  if (kind != Lumacast2::PROTOCOL_TYPE_LMCV2 && kind != Lumacast2::PROTOCOL_TYPE_UP) return;
  int width = 0, height = 0;
  const std::int64_t now = SteadyMs();
  {
    std::lock_guard<std::mutex> guard(mThumbnailLock);
    if (now - mLastThumbnailTime <= mThumbnailIntervalMs) return;
    EngineLog() << "DesktopClient: thumbnail, " << (now - mLastThumbnailTime) << " ms since the last";
    width = mThumbnailWidth;
    height = mThumbnailHeight;
  }
  if (!mThumbnailEncoder) mThumbnailEncoder = std::make_unique<JpegEncoder>();
  const std::size_t capacity = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (mThumbnailBuffer.size() != capacity) mThumbnailBuffer.assign(capacity, 0);
  mThumbnailEncoder->mpInitEncoder(raw.width, raw.height);
  std::int32_t size = raw.size, outWidth = width, outHeight = height, picture = 0;
  if (!mThumbnailEncoder->mpEncode(raw.buffer, mThumbnailBuffer.data(), size, outWidth, outHeight, picture) ||
      size <= 0)
    return;
  Lumacast2::VideoFrame thumbnail;
  thumbnail.SetData(mThumbnailBuffer.data());
  thumbnail.SetSize(static_cast<std::uint32_t>(size));
  thumbnail.SetWidth(outWidth);
  thumbnail.SetHeight(outHeight);
  thumbnail.SetCodec(kCodecJpeg);
  EngineLog() << "DesktopClient: SendThumbnail " << outWidth << "x" << outHeight << " size: " << size;
  const int rc = api->SendThumbnail(kSendStream, &thumbnail);
  EngineLog() << "DesktopClient: SendThumbnail done, ret: " << rc;
  thumbnail.SetData(nullptr);
  if (rc >= 0) mCounters->thumbnails.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> guard(mThumbnailLock);
  mLastThumbnailTime = SteadyMs();
}

// ---- the screen-send thread ----

void DesktopClient::onCheckEncodedFrame() {
  Lumacast2::Lumacast2ClientAPI* api = sdkClient();
  FrameQueue* encoded = mEncodedQueue.get();
  if (!api || !encoded) {
    QThread::msleep(kPausedIdleMs);
    return;
  }
  if (api->getSendStreamStatus(kSendStream) == kStreamPaused) {
    QThread::msleep(kPausedIdleMs);
    return;
  }
  if (api->GetSendVideoQueueUsed(kSendStream) > kSdkQueueLimit) {
    EngineLog() << "Send queue is full, ignore check encoded frame.";
    if (!api->WaitSendVideoQueue(kSendStream, kSdkQueueLimit, kSdkQueueWaitMs)) return;
  }
  if (!encoded->waitNotEmpty(kSendWaitSliceMs)) return;
  std::shared_ptr<ScreenFrame> frame = encoded->front();
  if (!frame) return;
  // A pause that came while this thread waited for the frame holds it too:
  // it stays queued for the resume.
  if (api->getSendStreamStatus(kSendStream) == kStreamPaused) return;
  encoded->pop();
  QElapsedTimer timer;
  timer.start();
  Lumacast2::VideoFrame video;
  video.SetType(frame->keyFrame ? 1 : 0);
  video.SetCodec(frame->codec);
  video.SetWidth(frame->width);
  video.SetHeight(frame->height);
  video.SetData(frame->buffer);
  video.SetSize(static_cast<std::uint32_t>(frame->size));
  video.SetTimestamp(frame->timeStamp);
  const int rc = api->SendVideo(kSendStream, &video, kSendLatencyBuffer, kSendTimeoutMs);
  video.SetData(nullptr);
  const qint64 spent = timer.elapsed();
  if (rc < 0) {
    EngineLog() << "Send frame fail. ret: " << rc;
    mCounters->sendFailed.fetch_add(1, std::memory_order_relaxed);
  } else {
    mCounters->sent.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> guard(mObserverLock);
    if (mSentFrameObserver)
      mSentFrameObserver(frame->timeStamp, frame->keyFrame != 0, frame->size, frame->captureUs);
  }
  if (spent >= kSendLogMs)
    EngineLog() << "[Send] Send frame: ts: " << frame->timeStamp << " ret: " << rc << " " << frame->width << "x"
                << frame->height << " size: " << frame->size << " time: " << spent << " ms";
}

void DesktopClient::joinSendScreenThread() {
  if (!mSendScreenThread) return;
  mSendScreenThread->stopSend();
  if (mEncodedQueue) mEncodedQueue->wakeAll();
  mSendScreenThread->join();
  delete mSendScreenThread;
  mSendScreenThread = nullptr;
}

void DesktopClient::drainQueues() {
  if (mRawQueue) {
    std::lock_guard<std::mutex> consumer(mRawConsumerLock);
    while (mRawQueue->waitNotEmpty(0)) mRawQueue->pop();
  }
  // The send thread, the encoded queue's reader, has ended.
  if (mEncodedQueue)
    while (mEncodedQueue->waitNotEmpty(0)) mEncodedQueue->pop();
}

// ---- mirroring ----

void DesktopClient::startMirroring(Device* device) {
  EngineLog() << "DesktopClient::startMirroring";
  Lumacast2::Lumacast2ClientAPI* api = sdkClient();
  if (!api || !api->isLoggedIn()) {
    EngineLog() << "DesktopClient::mLMCClient->IsConnected false";
    emit mirrorResult(device, MIRROR_NOT_CONNECTED);
    return;
  }
  ControlLock lock(mControlLock);
  if (clientInfo->sharingType() == ClientInfo::SHARE_IMAGE) stopSendImage(device);
  // One picture goes out at a time: a shared document's window gives way.
  if (mDocumentSharing.load()) stopSharingContent();
  if (!mRawQueue || !mEncodedQueue || !mEncodeThread) initMirroringResources();
  if (!mRawQueue || !mEncodedQueue || !mEncodeThread) {
    EngineLog() << "DesktopClient::startMirroring no mirroring resources";
    emit mirrorResult(device, MIRROR_NOT_CONNECTED);
    return;
  }
  ensureScreenEngine();
  std::int32_t captureWidth = 0, captureHeight = 0;
  mCapEngine->SetScreenCapture(captureWidth, captureHeight);
  mCaptureWidth.store(captureWidth);
  mCaptureHeight.store(captureHeight);
  const int layout = layoutType();
  const QSize size = startSendVideo(device, captureWidth, captureHeight, layout);
  // A refused start was reported by the engine base; no stream runs.
  if (size == QSize(-1, -1)) {
    EngineLog() << "DesktopClient::startSendVideo: Size is empty.";
    return;
  }
  if (size.width() < 1 || size.height() < 1 || mCaptureWidth.load() < 1 || mCaptureHeight.load() < 1) {
    EngineLog() << "DesktopClient::startSendVideo: Size is empty.";
    abandonMirroringStart(device);
    return;
  }
  if (!UsableSize(size.width(), size.height()) ||
      !CaptureGives(size.width(), size.height(), captureWidth, captureHeight)) {
    EngineLog() << "DesktopClient::startSendVideo: size " << size.width() << "x" << size.height()
                << " is not usable for a screen of " << captureWidth << "x" << captureHeight << ".";
    abandonMirroringStart(device);
    return;
  }
  const int width = size.width();
  const int height = size.height();
  mCaptureWidth.store(width);
  mCaptureHeight.store(height);
  if (!openScreenCapture(width, height)) {
    abandonMirroringStart(device);
    return;
  }
  // The encoder before the capture starts: a client that shares an
  // encoding does not start its own capture for the stream.
  chooseScreenEncoder(width, height, layout);
  {
    std::lock_guard<std::mutex> wake(mEncodeWakeLock);
    mMirroring.store(true);
    mKeyFrameRequested.store(true);
  }
  startCapture();
  wakeEncoder();
  mStreamWidth.store(width);
  mStreamHeight.store(height);
  joinSendScreenThread();
  mSendScreenThread = new SendScreenThread(this);
  mSendScreenThread->start(QThread::TimeCriticalPriority);
  if (CarriesSound(layout) && audioProjection.load() && audioDeviceAvailable.load()) startAudioThread();
  emit mirrorResult(device, MIRROR_STARTED);
  clientInfo->setSharingType(ClientInfo::SCREEN_MIRROR);
  EngineLog() << "DesktopClient::startMirroring done";
}

void DesktopClient::abandonMirroringStart(Device* device) {
  EngineLog() << "DesktopClient::startMirroring: the screen cannot be captured, the stream is closed again";
  stopCapture();
  stopSendVideo(device);
  clientInfo->setStreamState(ClientInfo::STREAM_STOP);
  emit mirrorResult(device, kMirrorCaptureFailed);
}

void DesktopClient::stopMirroring(Device* device) {
  EngineLog() << "DesktopClient::stopMirroring";
  ControlLock lock(mControlLock);
  // The send thread may be inside the SDK's send, waiting for a receiver
  // that stopped acknowledging: it is told to end, the stream is stopped at
  // the SDK (which lets such a send go at once), and only then is it joined.
  if (mSendScreenThread) {
    mSendScreenThread->stopSend();
    if (mEncodedQueue) mEncodedQueue->wakeAll();
  }
  if (mSendAudioThread) mSendAudioThread->setStop();
  stopSendVideo(device);
  leaveSharedEncoder();
  joinSendScreenThread();
  stopAudioThread();
  {
    std::lock_guard<std::mutex> encoder(mEncoderLock);
    mMirroring.store(false);
    if (!mThumbnailsRequested.load()) stopCapture();
    if (mVideoEncoder) mVideoEncoder->mpCloseEncoder();
    mVideoEncoder.reset();
  }
  drainQueues();
  clientInfo->setStreamState(ClientInfo::STREAM_STOP);
  const Lumacast2::BaseStationProperty receiver = baseStationProperty();
  if (receiver.VendorID == kSlowStopVendor && receiver.ProductID == kSlowStopProduct) QThread::msleep(1500);
  EngineLog() << "DesktopClient::stopMirroring done";
}

// ---- sound ----

void DesktopClient::setAudioProjecton(bool on) {
  ClientEngineBase::setAudioProjecton(on);
  ControlLock lock(mControlLock);
  if (!mMirroring.load()) return;
  if (on)
    startAudioThread();
  else
    stopAudioThread();
}

void DesktopClient::startAudioThread() {
  Lumacast2::Lumacast2ClientAPI* api = sdkClient();
  if (!api) return;
  if (!mSendAudioThread)
    mSendAudioThread =
        new SendAudioThread(api, api->GetProtocolType(), &mCounters->audioChunks, &mCounters->audioDropped);
  if (!mSendAudioThread->isRunning()) mSendAudioThread->start();
}

bool DesktopClient::audioSending() const {
  auto* self = const_cast<DesktopClient*>(this);
  ControlLock lock(self->mControlLock);
  return mSendAudioThread && mSendAudioThread->isRunning();
}

void DesktopClient::stopAudioThread() {
  if (!mSendAudioThread) return;
  mSendAudioThread->setStop();
  mSendAudioThread->join();
  delete mSendAudioThread;
  mSendAudioThread = nullptr;
}

// ---- the receiver's requests ----

bool DesktopClient::lockForRequest(ControlLock& lock, const char* request) {
  lock = ControlLock(mControlLock, std::chrono::milliseconds(kRequestLockMs));
  if (lock.owns_lock()) return true;
  EngineLog() << "DesktopClient::" << request << " dropped: the client is busy";
  return false;
}

bool DesktopClient::onSenderStart(int nStreamID, Lumacast2::ScreenParamType* pScreenParam,
                                  Lumacast2::LayoutActionTypeEnum nLayoutAction) {
  // A first-generation receiver starts the stream itself, on its command
  // thread, right after this returns, and with the size settled here: the
  // size this PC's screen gives the stream, as the start of mirroring would
  // settle it. Mirroring itself starts later, off this thread (the engine
  // does not hold the receiver's thread while it waits for the main thread).
  Lumacast2::Lumacast2ClientAPI* api = sdkClient();
  if (api && api->GetProtocolType() == Lumacast2::PROTOCOL_TYPE_LMCV1) {
    ControlLock lock;
    if (lockForRequest(lock, "onSenderStart") && mCapEngine && !mCapEngineIsWindow) {
      std::int32_t width = 0, height = 0;
      mCapEngine->SetScreenCapture(width, height);
      const int layout = static_cast<int>(nLayoutAction);
      const bool h264 = layout == ClientInfo::AUTO_LAYOUT || layout == ClientInfo::FULL_SCREEN;
      if (UsableSize(width, height)) api->StartSend(nStreamID, width, height, layout, h264 ? kCodecH264 : kCodecJpeg);
    }
  }
  return ClientEngineBase::onSenderStart(nStreamID, pScreenParam, nLayoutAction);
}

bool DesktopClient::onSenderRequestFullFrame(int) {
  EngineLog() << "DesktopClient::onSenderRequestFullFrame";
  mKeyFrameRequested.store(true);
  return true;
}

bool DesktopClient::onSenderRequestChangeScreenParam(int nStreamID, Lumacast2::ScreenParamType) {
  EngineLog() << "DesktopClient::onSenderRequestChangeScreenParam";
  ControlLock lock;
  if (!lockForRequest(lock, "onSenderRequestChangeScreenParam")) return true;
  Lumacast2::Lumacast2ClientAPI* api = sdkClient();
  if (!mMirroring.load() || !api || !mCapEngine || mCapEngineIsWindow || !mRawQueue) return true;
  std::int32_t captureWidth = 0, captureHeight = 0;
  mCapEngine->SetScreenCapture(captureWidth, captureHeight);
  const QSize size = api->calcPreferredSizeByStream(nStreamID, captureWidth, captureHeight);
  if (!UsableSize(size.width(), size.height()) ||
      !CaptureGives(size.width(), size.height(), captureWidth, captureHeight)) {
    EngineLog() << "DesktopClient::onSenderRequestChangeScreenParam: size " << size.width() << "x" << size.height()
                << " dropped";
    return true;
  }
  const int width = size.width();
  const int height = size.height();
  mCaptureWidth.store(width);
  mCaptureHeight.store(height);
  if (!openScreenCapture(width, height)) {
    // Mirroring cannot go on at the size the receiver wants. The send and
    // sound threads stay idle (no frames, no started stream) until the next
    // stop or start joins them: this is an SDK thread, which joins nothing.
    {
      std::lock_guard<std::mutex> encoder(mEncoderLock);
      mMirroring.store(false);
    }
    abandonMirroringStart(currentDevice());
    return true;
  }
  mStreamWidth.store(width);
  mStreamHeight.store(height);
  const int layout = layoutType();
  // A new size is a new stream: another shared encoding, or one of its own.
  if (!IsQuarter(layout)) chooseScreenEncoder(width, height, layout);
  api->StartSend(nStreamID, width, height, layout, IsQuarter(layout) ? kCodecJpeg : kCodecH264);
  {
    std::lock_guard<std::mutex> wake(mEncodeWakeLock);
    mMirroring.store(true);
    mKeyFrameRequested.store(true);
  }
  startCapture();
  wakeEncoder();
  return true;
}

int DesktopClient::onSenderRequestThumbnail(int, Lumacast2::VideoParamType ThumbnailParam) {
  EngineLog() << "DesktopClient::onSenderRequestThumbnail";
  ControlLock lock;
  if (!lockForRequest(lock, "onSenderRequestThumbnail")) return 0;
  int width = ThumbnailParam.usWidth;
  int height = ThumbnailParam.usHeight;
  if (width < 1 || height < 1) {
    EngineLog() << "DesktopClient::onSenderRequestThumbnail: size " << width << "x" << height << " dropped";
    return 0;
  }
  if (width > kMaxThumbnailWidth || height > kMaxThumbnailHeight) {
    EngineLog() << "DesktopClient::onSenderRequestThumbnail: size " << width << "x" << height << " limited to "
                << kMaxThumbnailWidth << "x" << kMaxThumbnailHeight;
    width = std::min(width, kMaxThumbnailWidth);
    height = std::min(height, kMaxThumbnailHeight);
  }
  const qint64 numerator = ThumbnailParam.ucFpsNum;
  const qint64 denominator = ThumbnailParam.ucFpsDen;
  const qint64 interval = numerator != 0 ? 1000 * (denominator / numerator) : 1000 * denominator;
  const std::int64_t now = SteadyMs();
  {
    std::lock_guard<std::mutex> guard(mThumbnailLock);
    mThumbnailWidth = width;
    mThumbnailHeight = height;
    mThumbnailIntervalMs = interval;
    mLastThumbnailTime = now - interval;
  }
  {
    std::lock_guard<std::mutex> wake(mEncodeWakeLock);
    mThumbnailsRequested.store(true);
  }
  startCapture();
  wakeEncoder();
  EngineLog() << "DesktopClient::onSenderRequestThumbnail " << width << "x" << height << " every " << interval
              << " ms from " << now;
  return 0;
}

void DesktopClient::onSenderStopThumbnail(int) {
  EngineLog() << "DesktopClient::onSenderStopThumbnail";
  ControlLock lock;
  if (!lockForRequest(lock, "onSenderStopThumbnail")) return;
  mThumbnailsRequested.store(false);
  if (!mMirroring.load() || mSharedVideo) stopCapture();
}

// ---- what tests and benchmarks read ----

DesktopClient::PipelineStats DesktopClient::pipelineStats() const {
  PipelineStats s;
  s.captured = mCounters->captured.load();
  s.capturedQueued = mCounters->capturedQueued.load();
  s.droppedNoFit = mCounters->droppedNoFit.load();
  s.encoded = mCounters->encoded.load();
  s.keyFrames = mCounters->keyFrames.load();
  s.sent = mCounters->sent.load();
  s.sendFailed = mCounters->sendFailed.load();
  s.thumbnails = mCounters->thumbnails.load();
  s.audioChunks = mCounters->audioChunks.load();
  s.audioDropped = mCounters->audioDropped.load();
  return s;
}

QSize DesktopClient::thumbnailSize() const {
  std::lock_guard<std::mutex> guard(mThumbnailLock);
  return QSize(mThumbnailWidth, mThumbnailHeight);
}

qint64 DesktopClient::thumbnailIntervalMs() const {
  std::lock_guard<std::mutex> guard(mThumbnailLock);
  return mThumbnailIntervalMs;
}

void DesktopClient::setSentFrameObserver(SentFrameObserver observer) {
  std::lock_guard<std::mutex> guard(mObserverLock);
  mSentFrameObserver = std::move(observer);
}

// The desktop client's part in a shared encoding (SharedVideoEncoder): which
// encoder a mirroring stream gets, and the sink through which the shared
// encoder fills the client's encoded queue. A client that shares takes no
// frames of its own for the stream (its capture runs only for thumbnails);
// its screen-send thread sends what the shared encoder queued.
#include <algorithm>
#include <cstring>

#include "capture/h264_video_encoder.h"
#include "capture/jpeg_encoder.h"
#include "engine/desktop_client.h"
#include "engine/desktop_client_counters.h"
#include "engine/engine_log.h"
#include "engine/frame_queue.h"
#include "engine/shared_screen_capture.h"

namespace {

constexpr int kCodecJpeg = 4;
constexpr int kCodecH264 = 7;

bool IsQuarter(int layout) { return layout >= ClientInfo::TOP_LEFT && layout <= ClientInfo::BOTTOM_RIGHT; }

}  // namespace

// Runs on the shared encoder's thread, under its lock.
struct DesktopClient::SharedVideoSink : SharedVideoEncoder::Sink {
  explicit SharedVideoSink(DesktopClient& owner) : client(owner) {}

  bool hasRoom() override {
    std::lock_guard<std::mutex> encoder(client.mEncoderLock);
    FrameQueue* encoded = client.mEncodedQueue.get();
    return encoded && !client.mVideoEncoder && encoded->waitNotFull(0);
  }

  bool deliver(const ScreenFrame& coded) override {
    // The encoder lock keeps the client's own encoder and queues as they
    // are while the frame goes in: a client with an encoder of its own is
    // never fed from two sides.
    std::lock_guard<std::mutex> encoder(client.mEncoderLock);
    FrameQueue* encoded = client.mEncodedQueue.get();
    if (!encoded || client.mVideoEncoder || coded.size <= 0 || !encoded->waitNotFull(0)) return false;
    const std::int64_t need = std::max<std::int64_t>(std::int64_t{coded.width} * coded.height * 4, coded.size);
    std::uint8_t* out = encoded->reserveBuffers(need) ? encoded->currentBuffer() : nullptr;
    if (!out) return false;
    std::memcpy(out, coded.buffer, static_cast<std::size_t>(coded.size));
    ScreenFrame frame = coded;
    frame.buffer = out;
    encoded->push(frame);
    client.mCounters->encoded.fetch_add(1, std::memory_order_relaxed);
    if (frame.keyFrame) client.mCounters->keyFrames.fetch_add(1, std::memory_order_relaxed);
    return true;
  }

  bool takeKeyRequest() override { return client.mKeyFrameRequested.exchange(false); }

  DesktopClient& client;
};

bool DesktopClient::joinSharedEncoder(int width, int height, int layout) {
  // Only the screen as the system captures it is shared: a stand-in capture
  // (tests), a document window or a receiver that wants every frame as a
  // key frame keeps an encoder of its own.
  if (mOptions.screenCapture || mCapEngineIsWindow || mEveryFrameKey.load() || IsQuarter(layout)) return false;
  SharedVideoEncoder::Settings settings;
  settings.extendMode = mExtendDisplayMode.load() ? 1 : 0;
  settings.width = width;
  settings.height = height;
  settings.frameRate = SharedScreenCapture::frameRate();
  settings.bitRateKbps = H264VideoEncoder::kDefaultTargetBitrate;
  settings.layout = layout;
  if (!mSharedVideoSink) mSharedVideoSink = std::make_shared<SharedVideoSink>(*this);
  mSharedVideo = SharedVideoEncoder::join(settings, mSharedVideoSink.get());
  mEncoderShared.store(mSharedVideo != nullptr);
  return mSharedVideo != nullptr;
}

void DesktopClient::leaveSharedEncoder() {
  if (!mSharedVideo) return;
  EngineLog() << "DesktopClient: leaving the shared encoder";
  mSharedVideo.reset();
  mEncoderShared.store(false);
}

void DesktopClient::chooseScreenEncoder(int width, int height, int layout) {
  leaveSharedEncoder();
  {
    // The client's own encoder goes first, so that nothing of it reaches
    // the queue once a shared encoder feeds it.
    std::lock_guard<std::mutex> encoder(mEncoderLock);
    if (mVideoEncoder) mVideoEncoder->mpCloseEncoder();
    mVideoEncoder.reset();
  }
  const bool shared = joinSharedEncoder(width, height, layout);
  std::lock_guard<std::mutex> encoder(mEncoderLock);
  if (IsQuarter(layout)) {
    auto jpeg = std::make_unique<JpegEncoder>();
    jpeg->mpInitEncoder(width, height);
    mJpegSourceWidth = width;
    mJpegSourceHeight = height;
    mVideoEncoder = std::move(jpeg);
    mVideoCodec = kCodecJpeg;
  } else {
    if (!shared) mVideoEncoder = std::make_unique<H264VideoEncoder>();
    mVideoCodec = kCodecH264;
  }
}

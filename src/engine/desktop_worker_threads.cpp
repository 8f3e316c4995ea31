/*
 * Runs the loops that move encoded pictures and sound to the receiver. The encode and screen loops
 * only call back into DesktopClient, round after round, until their stop flag is seen. The sound
 * loop does its work here, from its own encoder to the SDK, and reports through two counters
 * supplied by its creator. Each run() calls runEnded() on every way out, because join() acquires
 * the flag set there.
 */
#include "engine/desktop_worker_threads.h"

#include <memory>

#include "capture/audio_encoder_imp.h"
#include "engine/desktop_client.h"
#include "engine/engine_log.h"
#include "facade/api/lumacast2_client_api.h"
#include "platform/thread_services.h"

namespace {

constexpr int kSendStream = 0;
constexpr int kStreamStarted = 2;
constexpr int kChunkWaitMs = 200;
constexpr int kIdleMs = 100;
constexpr int kBitsPerSample = 16;

}  // namespace

// ---- EncodeThread ----

EncodeThread::~EncodeThread() { wait(); }

void EncodeThread::stopEncode() {
  EngineLog() << "EncodeThread::stopEncode";
  // Only sets the flag: a thread inside waitForEncodeWork sees it when that wait returns.
  mStop.store(true);
}

void EncodeThread::run() {
  EngineLog() << "EncodeThread::run";
  // Time-critical: QThread's priorities do nothing under the default
  // scheduling policy, so the thread asks the system itself.
  lumacast::platform::raiseCurrentThreadToTimeCritical();
  while (!mStop.load()) {
    mClient->waitForEncodeWork(mStop);
    // The wait may have ended because of the stop, so the flag is tested again before a frame is
    // touched.
    if (mStop.load()) break;
    mClient->onCheckCapturedFrame();
  }
  EngineLog() << "EncodeThread::run exit.";
  runEnded();
}

// ---- SendScreenThread ----

SendScreenThread::~SendScreenThread() { wait(); }

void SendScreenThread::stopSend() {
  EngineLog() << "SendScreenThread::stopSend";
  mStop.store(true);
}

void SendScreenThread::run() {
  EngineLog() << "SendScreenThread::run";
  lumacast::platform::raiseCurrentThreadToTimeCritical();
  while (!mStop.load()) {
    DesktopClient* client = mClient.load();
    if (!client) break;
    client->onCheckEncodedFrame();
  }
  EngineLog() << "SendScreenThread::run exit.";
  runEnded();
}

// ---- SendAudioThread ----

SendAudioThread::~SendAudioThread() { wait(); }

void SendAudioThread::run() {
  EngineLog() << "SendAudioThread::run";
  Lumacast2::Lumacast2ClientAPI* api = mApi;
  if (!api || !api->isLoggedIn()) {
    EngineLog() << "SendAudioThread::run not logged in";
    runEnded();
    return;
  }
  // The format stays fixed for the life of the thread. A chunk of 11008 bytes lasts about 250 ms
  // at 22050 Hz mono and about 62 ms at 44100 Hz stereo.
  const bool unified = mGeneration == Lumacast2::PROTOCOL_TYPE_UP;
  const int rate = unified ? 22050 : 44100;
  const int channels = unified ? 1 : 2;
  auto encoder = std::make_unique<Lumacast2::AudioEncoderImp>();
  Lumacast2::AudioFrame frame;
  encoder->Init(Lumacast2::kAudioCodecPcm, rate, channels, kBitsPerSample, DesktopClient::kAudioChunkBytes);
  const int started = encoder->Start();
  if (started < 0) EngineLog() << "SendAudioThread::run sound capture did not start: " << started;

  while (!mStop.load()) {
    // A lost login ends the thread for good, while a muted or not yet started stream only makes it
    // idle and look again.
    if (!api->isLoggedIn()) {
      EngineLog() << "false == mpLMCClient->isLoggedIn()";
      break;
    }
    if (api->getSendStreamStatus(kSendStream) == kStreamStarted && !api->isMuteByReceiver(kSendStream)) {
      if (encoder->IsNextChunkReady(kChunkWaitMs)) {
        const Lumacast2::AudioChunk chunk = encoder->GetAudioData(kChunkWaitMs);
        // Only whole chunks of the announced format go out: the receiver
        // plays what it is told it gets.
        if (!chunk.data || chunk.size != DesktopClient::kAudioChunkBytes || chunk.sampleRate != rate ||
            chunk.channels != channels || chunk.bitsPerSample != kBitsPerSample) {
          // A null chunk means that no sound came and is not counted; only real chunks in another
          // format add to the dropped count.
          if (chunk.data) {
            EngineLog() << "SendAudioThread: chunk of " << chunk.size << " bytes, " << chunk.sampleRate << " Hz, "
                        << chunk.channels << " channels, " << chunk.bitsPerSample << " bits dropped";
            mDropped->fetch_add(1);
          }
          continue;
        }
        frame.SetCodec(chunk.codec);
        frame.SetData(chunk.data);
        frame.SetSize(static_cast<std::uint32_t>(chunk.size));
        frame.SetSampleInfo(chunk.bitsPerSample);
        frame.SetTimestamp(static_cast<std::int32_t>(chunk.timestamp));
        const int rc = api->SendAudio(kSendStream, &frame);
        // The chunk's bytes go with it.
        frame.SetData(nullptr);
        if (rc < 0)
          EngineLog() << "SendAudio fail. ret: " << rc;
        else
          mSent->fetch_add(1);
      }
      // Skips the idle sleep, since waiting for the chunk already paces this branch.
      continue;
    }
    msleep(kIdleMs);
  }
  // Stops the sound capture.
  encoder.reset();
  EngineLog() << "SendAudioThread::run exit.";
  // Follows the encoder's destruction, so whoever joins finds the sound capture already ended.
  runEnded();
}

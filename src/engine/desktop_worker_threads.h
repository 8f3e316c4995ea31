#pragma once
// The desktop client's worker threads. Each holds a stop flag its loop tests
// after every step; whoever stops one sets the flag, releases the wait the
// thread may be in (its queue or condition) and joins it before deleting it.
// join() waits for the thread and takes over everything it did: its last act
// releases a flag the joiner acquires, so that checkers that cannot see into
// QThread's own wait still see the hand-over.
//
//   EncodeThread      raw frame queue -> encoder -> encoded frame queue (and
//                     the receiver's thumbnails)
//   SendScreenThread  encoded frame queue -> the SDK's SendVideo
//   SendAudioThread   captured sound, in 11008-byte PCM chunks -> SendAudio
#include <QThread>
#include <atomic>
#include <cstdint>

// A QThread whose end the joiner takes over (see above).
class JoinableThread : public QThread {
  Q_OBJECT

 public:
  using QThread::QThread;
  // Waits without limit for run() to end.
  void join() {
    wait();
    (void)mRunEnded.load(std::memory_order_acquire);
  }

 protected:
  void runEnded() { mRunEnded.store(true, std::memory_order_release); }

 private:
  std::atomic<bool> mRunEnded{false};
};

class DesktopClient;
namespace Lumacast2 {
class Lumacast2ClientAPI;
}

class EncodeThread : public JoinableThread {
  Q_OBJECT

 public:
  explicit EncodeThread(DesktopClient* client) : mClient(client) { setObjectName(QStringLiteral("EncodeThread")); }
  ~EncodeThread() override;
  void stopEncode();
  bool stopping() const { return mStop.load(); }

 protected:
  void run() override;

 private:
  DesktopClient* mClient;
  std::atomic<bool> mStop{false};
};

class SendScreenThread : public JoinableThread {
  Q_OBJECT

 public:
  explicit SendScreenThread(DesktopClient* client) : mClient(client) { setObjectName(QStringLiteral("SendScreen")); }
  ~SendScreenThread() override;
  void stopSend();
  bool stopping() const { return mStop.load(); }

 protected:
  void run() override;

 private:
  std::atomic<DesktopClient*> mClient;
  std::atomic<bool> mStop{false};
};

// Sends sound while the SDK API object is logged in: 16-bit PCM in chunks of
// 11008 bytes, 22050 Hz mono towards the unified protocol and 44100 Hz
// stereo towards the older generations.
class SendAudioThread : public JoinableThread {
  Q_OBJECT

 public:
  // generation: the receiver generation (10, 20 or 30) the format is for.
  SendAudioThread(Lumacast2::Lumacast2ClientAPI* api, int generation, std::atomic<std::uint64_t>* sent,
                  std::atomic<std::uint64_t>* dropped)
      : mApi(api), mGeneration(generation), mSent(sent), mDropped(dropped) {
    setObjectName(QStringLiteral("SendAudio"));
  }
  ~SendAudioThread() override;
  void setStop() { mStop.store(true); }

 protected:
  void run() override;

 private:
  Lumacast2::Lumacast2ClientAPI* mApi;
  const int mGeneration;
  std::atomic<std::uint64_t>* mSent;
  std::atomic<std::uint64_t>* mDropped;
  std::atomic<bool> mStop{false};
};

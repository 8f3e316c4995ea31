/*
 * Carries audio frames as a 32-byte header plus payload: SendAudio writes them, and ReadFrame,
 * registered for kFrameData, reads them into fifo_ and queues them for RecvAudio. A frame taken
 * there gets this stream as owner, so its last release comes back through ReleaseAudioFrame, which
 * frees the chunk and wakes a waiting ReadFrame. queueLock_ guards ring, queue and sampleSum_
 * together; handlerLock_ guards the two handlers, which are called with neither lock held.
 * Handed-out frames keep a raw pointer to the stream and must be released before it is destroyed.
 */
#include "sdk/lmc2/audio_stream.h"

#include <chrono>

#include "platform/time_services.h"

namespace plat = lumacast::platform;

namespace Lumacast2 {

namespace {

constexpr int kInitFailed = -6527004;

// Most significant byte first: 44100 (0xAC44) is stored as 00 00 AC 44. The string must already
// hold at + 4 bytes.
void PutBe32(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v >> 24);
  s[at + 1] = static_cast<char>(v >> 16);
  s[at + 2] = static_cast<char>(v >> 8);
  s[at + 3] = static_cast<char>(v);
}

// The step through unsigned char matters where char is signed: a byte AC would otherwise widen to
// FFFFFFAC and spoil the higher bytes.
std::uint32_t Be32(const std::string& b, std::size_t o) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[o])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[o + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[o + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[o + 3]));
}

}  // namespace

AudioStream::AudioStream() {
  SetCmdPrefix("lmc2audo", 8);
  // Sized from the start, as the video ring (memory on first use).
  fifo_.Init(nullptr, kMaxAudio);
  RegisterCommand(kFrameData, [this](std::string&) { return ReadFrame(); },
                  [](const std::string&) { return 0; }, true);
}

AudioStream::~AudioStream() {
  // Threads stop first because ReadFrame uses the queue and locks. Queued frames have no owner
  // yet, so clearing them under queueLock_ does not call ReleaseAudioFrame, which takes the same
  // lock.
  StopThreads();
  std::lock_guard<std::mutex> guard(queueLock_);
  queue_.clear();
}

void AudioStream::SetDisconnectHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> guard(handlerLock_);
  onDisconnect_ = std::move(handler);
}

void AudioStream::SetArrivalHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> guard(handlerLock_);
  onArrival_ = std::move(handler);
}

// The caller's noDispatch value is ignored; the base class is given true whatever was asked.
int AudioStream::Attach(std::shared_ptr<Lmc2Channel> channel, bool, bool ownsChannel) {
  return ProtocolBase2::Attach(std::move(channel), true, ownsChannel);
}

void AudioStream::OnConnectClose() {
  ProtocolBase2::OnConnectClose();
  std::function<void()> handler;
  {
    // The handler is copied out and called unlocked, so it may set handlers itself. A handler just
    // replaced can therefore still be running from such a copy.
    std::lock_guard<std::mutex> guard(handlerLock_);
    handler = onDisconnect_;
  }
  if (handler) handler();
}

int AudioStream::StartSend(AudioParamType* param) {
  KT_LOG(GetLog(), Logger::LEVEL_INFO, "StartSend rate:%d chn:%d bpp:%d channel:%p this:%p",
         param ? param->nSampleRate : 0, param ? param->nChannels : 0,
         param ? param->nBitsPerSample : 0, static_cast<void*>(GetChannel().get()),
         static_cast<void*>(this));
  return 0;
}

void AudioStream::StopSend() {
  KT_LOG(GetLog(), Logger::LEVEL_INFO, "StopSend channel:%p this:%p",
         static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
}

void AudioStream::StopRecv() {
  KT_LOG(GetLog(), Logger::LEVEL_INFO, "StopRecv channel:%p this:%p",
         static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
}

int AudioStream::StartRecv(AudioParamType* param) {
  // The format is written to param as fixed values, not taken from the frames received.
  if (param) {
    param->nSampleRate = 44100;
    param->nChannels = 2;
    param->nBitsPerSample = 16;
  }
  std::deque<AudioFrame> dropped;
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    dropped.swap(queue_);
    if (fifo_.LiveChunks() == dropped.size()) fifo_.Init(nullptr, kMaxAudio);
    sampleSum_ = 0;
  }
  return 0;
}

int AudioStream::SendAudio(AudioFrame* frame) {
  if (!frame) return SetError(kInitFailed, std::string("pAudioFrame"));
  KT_LOG(GetLog(), Logger::LEVEL_VERBOSE, "SendAudio sz:%u cd:%d smp:%d ts:%d channel:%p this:%p",
         frame->GetSize(), frame->GetCodec(), frame->GetSampleInfo(), frame->GetTimestamp(),
         static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
  if (frame->GetSize() > kMaxAudio)
    return SetError(-6527014, std::string("Audio frame size exceeds the limit!"));
  // Four numbers fill bytes 0 to 15 and the other 16 stay zero. Signed fields travel as their
  // 32-bit pattern, which ReadFrame casts back, so negative values survive.
  std::string header(kHeaderLength, '\0');
  PutBe32(header, 0, frame->GetSize());
  PutBe32(header, 4, static_cast<std::uint32_t>(frame->GetCodec()));
  PutBe32(header, 8, static_cast<std::uint32_t>(frame->GetSampleInfo()));
  PutBe32(header, 12, static_cast<std::uint32_t>(frame->GetTimestamp()));
  const int sent =
      AckCommand(kFrameData, L"SendAudioFrame", header, frame->GetData(), frame->GetSize(), true);
  if (sent < 0) {
    KT_LOG(GetLog(), Logger::LEVEL_ERROR, "SendAudioFrame fail len:%d channel:%p this:%p", sent,
           static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
    return SetError(sent);
  }
  if (sent < static_cast<int>(header.size())) return SetError(-6528203);
  SetError(0);
  return sent;
}

int AudioStream::ReadFrame() {
  std::string header;
  const int h = ReadExact(header, kHeaderLength);
  if (h < 0) return h;
  if (h < static_cast<int>(kHeaderLength)) {
    KT_LOG(GetLog(), Logger::LEVEL_ERROR, "RecvAudioFrameData timeout %d channel:%p this:%p", h,
           static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
    return h;
  }
  const std::uint32_t size = Be32(header, 0);
  if (size > kMaxAudio) {
    KT_LOG(GetLog(), Logger::LEVEL_ERROR,
           "Audio frame size over reserved memory! size:%u reserved:%u channel:%p this:%p", size,
           kMaxAudio, static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
    // An oversized payload is still read and thrown away, so that the next read does not start in
    // the middle of it. With full reads, 529201 bytes take 516 rounds of 1024 and a last one of
    // 817.
    char scrap[1024];
    std::uint32_t left = size;
    while (left > 0 && IsRunning()) {
      const int n = RecvAll(scrap, static_cast<int>(left < sizeof scrap ? left : sizeof scrap), 0,
                            RunningFlag(), 30000);
      if (n < 1) return n;
      left -= static_cast<std::uint32_t>(n);
    }
    return static_cast<int>(size - left);
  }
  unsigned char* chunk = nullptr;
  // Rounds up to a multiple of 8: 5 becomes 8, 8 stays 8, 0 stays 0. kMaxAudio is itself such a
  // multiple, so no accepted size is rounded past it.
  const std::size_t rounded = (static_cast<std::size_t>(size) + 7) & ~static_cast<std::size_t>(7);
  {
    // Reading stops until the application takes frames: the ring for the
    // payload, the queue for the frame itself (one without payload too).
    std::unique_lock<std::mutex> lock(queueLock_);
    bool logged = false;
    while (fifo_.FreeSpace() < rounded || queue_.size() >= kMaxQueuedFrames) {
      if (!logged) {
        KT_LOG(GetLog(), Logger::LEVEL_NOTICE, "Fifo buffer full! frames:%d channel:%p this:%p",
               static_cast<int>(queue_.size()), static_cast<void*>(GetChannel().get()),
               static_cast<void*>(this));
        logged = true;
      }
      if (!IsRunning()) {
        KT_LOG(GetLog(), Logger::LEVEL_NOTICE, "%s - stop to return 0",
               "Lumacast2::AudioStream::RecvAudioFrameData");
        return 0;
      }
      // The short timeout lets the loop notice that the stream has stopped, even when nobody
      // signals spaceCondition_.
      spaceCondition_.wait_for(lock, std::chrono::milliseconds(2));
    }
    if (size > 0) chunk = fifo_.Alloc(rounded);
  }
  if (size > 0) {
    if (!chunk) return -6527003;
    // Received without queueLock_, so the application can take and release frames while this read
    // waits. The chunk is not in the queue yet, so a short read has to free it here.
    const int n = RecvAll(chunk, static_cast<int>(size), 0, RunningFlag(), 30000);
    if (n < static_cast<int>(size)) {
      std::lock_guard<std::mutex> guard(queueLock_);
      fifo_.Free(chunk);
      if (n < 0) return n;
      KT_LOG(GetLog(), Logger::LEVEL_ERROR, "AUDIO_FRAME timeout out_len:%d in_len:%u channel:%p this:%p",
             n, size, static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
      return n;
    }
  }
  AudioFrame frame;
  // No callback and no owner means no release token: until RecvAudio sets the owner, destroying
  // this frame does not free its chunk.
  frame.SetData(chunk);
  frame.SetSize(size);
  frame.SetCodec(static_cast<std::int32_t>(Be32(header, 4)));
  frame.SetSampleInfo(static_cast<std::int32_t>(Be32(header, 8)));
  frame.SetTimestamp(static_cast<std::int32_t>(Be32(header, 12)));
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    // Added before the push, because moving the frame resets its sample information to 0.
    sampleSum_ += frame.GetSampleInfo();
    queue_.push_back(std::move(frame));
  }
  queueCondition_.notify_all();
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> guard(handlerLock_);
    handler = onArrival_;
  }
  // Runs on the thread executing ReadFrame, with no lock of this class held, so the handler may
  // call HasFrame or RecvAudio; a slow one delays the next frame.
  if (handler) handler();
  return static_cast<int>(kHeaderLength + size);
}

bool AudioStream::IsReadyToRecvAudio(std::int32_t ms) {
  std::unique_lock<std::mutex> lock(queueLock_);
  // A stopped stream reports false even with frames queued. It sleeps out the requested time,
  // unlocked, so that a polling caller does not spin.
  if (!IsRunning()) {
    lock.unlock();
    if (ms > 0) plat::sleepMs(static_cast<std::uint32_t>(ms));
    return false;
  }
  // A negative ms counts as 0 and only checks the queue as it stands.
  return queueCondition_.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms),
                                  [this] { return !queue_.empty(); });
}

bool AudioStream::HasFrame() {
  std::lock_guard<std::mutex> guard(queueLock_);
  return !queue_.empty();
}

int AudioStream::RecvAudio(AudioFrame* frame, std::int32_t ms) {
  KT_LOG(GetLog(), Logger::LEVEL_VERBOSE, "RecvAudio ms:%d channel:%p this:%p", ms,
         static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
  if (!frame) return SetError(kInitFailed, std::string("pAudioFrame"));
  if (!IsRunning()) return SetError(kInitFailed, std::string("IsConnected"));
  if (!IsReadyToRecvAudio(ms)) return SetError(kInitFailed, std::string("dqAudioFrame.empty"));
  AudioFrame next;
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    // Checked again because the lock was let go after the wait and another reader may have taken
    // the frame. Up to here a failure leaves the caller's frame untouched.
    if (queue_.empty()) return SetError(kInitFailed, std::string("dqAudioFrame.empty"));
    next = std::move(queue_.front());
    queue_.pop_front();
    sampleSum_ -= next.GetSampleInfo();
  }
  spaceCondition_.notify_all();
  // Must happen outside queueLock_: the caller's old frame may belong to this stream, and its
  // release would lock the mutex a second time.
  frame->Release();
  *frame = std::move(next);
  // Set after the move, since the assignment replaces the release token; here a new one is made
  // that leads back to this stream.
  frame->SetOwner(this);
  SetError(0);
  return 0;
}

std::int32_t AudioStream::QueuedSamples() {
  std::lock_guard<std::mutex> guard(queueLock_);
  return sampleSum_;
}

// Called by the last holder, on whichever thread that is. A frame of size 0 never had a chunk, so
// the size must not be set to 0 on a received frame that has one.
void AudioStream::ReleaseAudioFrame(const AudioFrame& frame) {
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    if (frame.GetSize() > 0) fifo_.Free(frame.GetData());
  }
  spaceCondition_.notify_all();
}

}  // namespace Lumacast2

/*
 * Sends video frames and thumbnails as a 64-byte header plus payload, and receives them on the
 * channel's reader into queues the application takes from. A video payload lies in the ring from
 * ReadFrame until ReleaseVideoFrame frees it and sends the acknowledgement; that raises lastAck_
 * at the sender and lets WaitAcknowledged go on. queueLock_ guards the ring and both queues,
 * ackMutex_ the acknowledgement wait, and sendLock_ keeps outgoing commands apart. Handlers and
 * network sends run outside queueLock_, so the application can call back in and the reader is not
 * held up. StartSend must come before SendVideo if its wait is to have any effect.
 */
#include "sdk/lmc2/video_stream.h"

#include <chrono>
#include <cstring>

#include "platform/time_services.h"

namespace plat = lumacast::platform;

namespace Lumacast2 {

namespace {

// kInitFailed is the general refusal here: a null frame, no connection, an empty queue and a
// failed acknowledgement all give it, told apart by the text passed to SetError.
constexpr int kInitFailed = -6527004;
constexpr int kTooBig = -6527014;
constexpr int kShortSend = -6528203;

// Overwrites four bytes in place, high byte first, so the string must already reach at + 4. The
// value 0x400000 is stored as 00 40 00 00.
void PutBe32(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v >> 24);
  s[at + 1] = static_cast<char>(v >> 16);
  s[at + 2] = static_cast<char>(v >> 8);
  s[at + 3] = static_cast<char>(v);
}

void PutBe16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v >> 8);
  s[at + 1] = static_cast<char>(v);
}

// Each byte goes through unsigned char first: where char is signed, 0x80 would otherwise widen to
// 0xFFFFFF80 and spoil the higher bytes. The caller makes sure that o + 4 bytes are there.
std::uint32_t Be32(const std::string& b, std::size_t o) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[o])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[o + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[o + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[o + 3]));
}

// Seven big-endian fields fill bytes 0 to 27 and the rest of the 64 stays zero. ReadFrame picks
// the fields out by the same offsets, so both must change together.
std::string FrameHeader(const VideoFrame& frame, std::uint32_t sequence) {
  std::string h(VideoStream::kHeaderLength, '\0');
  PutBe32(h, 0, frame.GetSize());
  PutBe32(h, 4, static_cast<std::uint32_t>(frame.GetCodec()));
  PutBe32(h, 8, static_cast<std::uint32_t>(frame.GetWidth()));
  PutBe32(h, 12, static_cast<std::uint32_t>(frame.GetHeight()));
  PutBe32(h, 16, static_cast<std::uint32_t>(frame.GetType()));
  PutBe32(h, 20, sequence);
  PutBe32(h, 24, static_cast<std::uint32_t>(frame.GetTimestamp()));
  return h;
}

}  // namespace

VideoStream::VideoStream() {
  SetCmdPrefix("lmc2vido", 8);
  // The ring has its size from the start (memory taken on first use): a
  // frame that comes before any start is stored, not waited on for space
  // that never comes while the acknowledgements behind it go unread.
  fifo_.Init(nullptr, kMaxVideo);
  // The readers ignore their string argument and pull the command's body from the channel
  // themselves. By the time they return, the frame is queued or the acknowledgement stored, which
  // leaves nothing for the second callback to do.
  RegisterCommand(kFrameData, [this](std::string&) { return ReadFrame(false); },
                  [](const std::string&) { return 0; }, true);
  RegisterCommand(kFrameAck, [this](std::string&) { return ReadAck(); },
                  [](const std::string&) { return 0; }, true);
  RegisterCommand(kThumbnail, [this](std::string&) { return ReadFrame(true); },
                  [](const std::string&) { return 0; }, true);
}

VideoStream::~VideoStream() {
  // The threads go first, because the registered readers hold this and use the queues, the ring
  // and the handlers.
  StopThreads();
  std::lock_guard<std::mutex> guard(queueLock_);
  videoQueue_.clear();
  thumbnailQueue_.clear();
}

void VideoStream::SetDisconnectHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> guard(handlerLock_);
  onDisconnect_ = std::move(handler);
}

void VideoStream::SetArrivalHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> guard(handlerLock_);
  onArrival_ = std::move(handler);
}

int VideoStream::Attach(std::shared_ptr<Lmc2Channel> channel, bool, bool ownsChannel) {
  // Every incoming command is handled by its reader: no dispatcher thread.
  return ProtocolBase2::Attach(std::move(channel), true, ownsChannel);
}

int VideoStream::StartThreads(bool noDispatch) {
  sequence_.store(0);
  lastAck_.store(0);
  return ProtocolBase2::StartThreads(noDispatch);
}

void VideoStream::OnConnectClose() {
  ProtocolBase2::OnConnectClose();
  { std::lock_guard<std::mutex> g(ackMutex_); }
  // Passing through ackMutex_ just before means that a thread which held it has reached its wait
  // by now, so this wakeup is not lost on it.
  ackCondition_.notify_all();
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> guard(handlerLock_);
    handler = onDisconnect_;
  }
  // The handler is called on a copy with handlerLock_ released, so it may itself set a new handler
  // without a deadlock.
  if (handler) handler();
}

int VideoStream::StartSend(VideoParamType* param) {
  KT_LOG(GetLog(), Logger::LEVEL_INFO, "StartSend w:%d h:%d vcd:%d channel:%p this:%p",
         param ? param->usWidth : 0, param ? param->usHeight : 0,
         param ? static_cast<int>(param->VideoCodec) : 0, static_cast<void*>(GetChannel().get()),
         static_cast<void*>(this));
  // WaitAcknowledged gives up at once unless this flag is 1. With the counters back at 0, the
  // first frame sent gets number 1, as SendVideo increments before use.
  sending_.store(1);
  sequence_.store(0);
  lastAck_.store(0);
  return 0;
}

void VideoStream::StopSend() {
  KT_LOG(GetLog(), Logger::LEVEL_INFO, "StopSend channel:%p this:%p",
         static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
  // A sender that misses the wakeup still sees the cleared flag at its next 2 ms check.
  sending_.store(0);
  ackCondition_.notify_all();
}

void VideoStream::StopRecv() {
  KT_LOG(GetLog(), Logger::LEVEL_INFO, "StopRecv channel:%p this:%p",
         static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
  sending_.store(0);
}

int VideoStream::StartRecv(VideoParamType* param) {
  KT_LOG(GetLog(), Logger::LEVEL_INFO, "StartRecv channel:%p this:%p",
         static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
  if (param) {
    param->usWidth = 1920;
    param->usHeight = 1080;
    param->VideoCodec = 7;
  }
  std::deque<VideoFrame> dropped;
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    // The swap empties the queue in one step, and the frames are destroyed only after the lock is
    // released. With two queued payloads and a third held by the application or still being
    // received, 3 live chunks against 2 dropped frames leave the ring as it is.
    dropped.swap(videoQueue_);
    // Frames still held by the application keep their chunks; the ring
    // starts over only when none is held.
    if (fifo_.LiveChunks() == dropped.size()) fifo_.Init(nullptr, kMaxVideo);
  }
  return 0;
}

int VideoStream::SendVideo(VideoFrame* frame, std::int32_t latencyBuffer, std::int32_t waitMs) {
  if (!frame) return SetError(kInitFailed, std::string("pVideoFrame"));
  const std::uint32_t sequence = ++sequence_;
  KT_LOG(GetLog(), Logger::LEVEL_VERBOSE,
         "SendVideo sn:%u lat_buf:%d wait:%d cd:%d w:%d h:%d tp:%d sz:%u ts:%d channel:%p this:%p",
         sequence, latencyBuffer, waitMs, frame->GetCodec(), frame->GetWidth(), frame->GetHeight(),
         frame->GetType(), frame->GetSize(), frame->GetTimestamp(),
         static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
  if (frame->GetSize() > kMaxVideo)
    return SetError(kTooBig, std::string("Video frame size exceeds the limit!"));
  const std::string header = FrameHeader(*frame, sequence);
  int sent;
  {
    // Video, thumbnails and acknowledgements can come from different threads; sendLock_ lets one
    // command finish before the next begins. It is released before the wait below, so
    // acknowledgements and thumbnails still go out while a video sender waits.
    std::lock_guard<std::recursive_mutex> guard(sendLock_);
    sent = AckCommand(kFrameData, L"SendVideoFrame", header, frame->GetData(), frame->GetSize(), true);
  }
  if (sent < 0) {
    KT_LOG(GetLog(), Logger::LEVEL_ERROR, "SendVideoFrame fail len:%d channel:%p this:%p", sent,
           static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
    return SetError(sent);
  }
  // A result that does not even cover the 64 header bytes counts as a failed send, though it is
  // not negative.
  if (sent < static_cast<int>(header.size())) return SetError(kShortSend);
  WaitAcknowledged(latencyBuffer, waitMs);
  SetError(0);
  return sent;
}

// Blocks while too many frames are under way: with 12 sent, 9 acknowledged and a latencyBuffer of
// 2, 3 > 2 waits, and the acknowledgement of 10 ends it. The unsigned difference stays right when
// the sequence number wraps past zero. Running out of time is not reported, so a caller who needs
// to know compares the counters. A negative argument turns into a huge unsigned limit: no wait for
// latencyBuffer, practically no time limit for waitMs.
void VideoStream::WaitAcknowledged(std::int32_t latencyBuffer, std::int32_t waitMs) {
  if (waitMs == 0) return;
  const std::uint32_t start = plat::tickCountMs();
  std::unique_lock<std::mutex> lock(ackMutex_);
  while (sequence_.load() - lastAck_.load() > static_cast<std::uint32_t>(latencyBuffer)) {
    if (plat::tickCountMs() - start > static_cast<std::uint32_t>(waitMs)) break;
    if (sending_.load() != 1 || !IsRunning()) break;
    // The short timeout makes the loop look again at the clock, sending_ and IsRunning even when
    // no acknowledgement comes to wake it.
    ackCondition_.wait_for(lock, std::chrono::milliseconds(2));
  }
}

int VideoStream::SendThumbnail(VideoFrame* frame) {
  if (!frame) return SetError(kInitFailed, std::string("pVideoFrame"));
  // Thumbnails count on their own, because they are never acknowledged: a number taken from
  // sequence_ would look to WaitAcknowledged like a video frame still under way.
  const std::uint32_t sequence = ++thumbnailCounter_;
  KT_LOG(GetLog(), Logger::LEVEL_VERBOSE,
         "SendThumbnail sn:%u cd:%d w:%d h:%d tp:%d sz:%u ts:%d channel:%p this:%p", sequence,
         frame->GetCodec(), frame->GetWidth(), frame->GetHeight(), frame->GetType(),
         frame->GetSize(), frame->GetTimestamp(), static_cast<void*>(GetChannel().get()),
         static_cast<void*>(this));
  if (frame->GetSize() > kMaxThumbnail)
    return SetError(kTooBig, std::string("Thumbnail size exceeds the limit!"));
  const std::string header = FrameHeader(*frame, sequence);
  int sent;
  {
    std::lock_guard<std::recursive_mutex> guard(sendLock_);
    sent = AckCommand(kThumbnail, L"SendThumbnail", header, frame->GetData(), frame->GetSize(), true);
  }
  if (sent < 0) return SetError(sent);
  if (sent < static_cast<int>(header.size())) return SetError(kShortSend);
  SetError(0);
  return sent;
}

// Echoes the frame's sequence number with the receiver's timings: two 32-bit fields, then three
// 16-bit ones up to byte 13, the rest of the 32 zero. ReadAck at the sender uses just the number.
int VideoStream::AckVideoFrame(const VideoFrame& frame) {
  KT_LOG(GetLog(), Logger::LEVEL_VERBOSE,
         "AckVideoFrame sn:%d hd:%u pl:%u us:%u rl:%u channel:%p this:%p",
         frame.GetSequenceNumber(), frame.GetArrivalTime(), frame.GetPayloadTime(),
         frame.GetUseTime(), frame.GetReleaseTime(), static_cast<void*>(GetChannel().get()),
         static_cast<void*>(this));
  std::string ack(kAckLength, '\0');
  PutBe32(ack, 0, static_cast<std::uint32_t>(frame.GetSequenceNumber()));
  PutBe32(ack, 4, frame.GetArrivalTime());
  PutBe16(ack, 8, frame.GetPayloadTime());
  PutBe16(ack, 10, frame.GetUseTime());
  PutBe16(ack, 12, frame.GetReleaseTime());
  int sent;
  {
    std::lock_guard<std::recursive_mutex> guard(sendLock_);
    sent = AckCommand(kFrameAck, L"AckVideoFrame", ack, true);
  }
  // The full command is the prefix, one more byte and the 32-byte body, 41 bytes with the 8-byte
  // prefix. The comparison is signed, so a negative error code fails it too.
  if (sent < static_cast<int>(GetCmdPrefix().size() + 1 + kAckLength)) {
    KT_LOG(GetLog(), Logger::LEVEL_ERROR, "AckVideoFrame fail len:%d channel:%p this:%p", sent,
           static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
    return SetError(kInitFailed, std::string("AckVideoFrame"));
  }
  return 0;
}

int VideoStream::ReadAck() {
  std::string ack;
  // All 32 bytes are taken although only the first four are used; any left over would be read as
  // the start of the next command.
  const int n = ReadExact(ack, kAckLength);
  if (n < static_cast<int>(kAckLength)) {
    KT_LOG(GetLog(), Logger::LEVEL_ERROR, "RecvVideoFrameAckData error %d channel:%p this:%p", n,
           static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
    // Zero and negative results pass through unchanged; a partial body, 1 to 31 bytes, becomes an
    // error code of its own.
    return n < 1 ? n : -6528002;
  }
  {
    // Storing under the mutex keeps the new value from slipping in between a waiter's check and
    // its wait, where the notify would go unheard.
    std::lock_guard<std::mutex> guard(ackMutex_);
    lastAck_.store(Be32(ack, 0));
  }
  ackCondition_.notify_all();
  KT_LOG(GetLog(), Logger::LEVEL_VERBOSE, "RecvVideoFrameAckData sn:%u channel:%p this:%p",
         Be32(ack, 0), static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
  return n;
}

// Reads a payload that cannot be kept and throws it away, so that the stream stands at the next
// command again. 2500 bytes go in pieces of at most 1024, the last at most 452 if the others come
// in full. A failed read returns its own code, and a stop returns the count so far.
int VideoStream::Drain(std::uint32_t size) {
  char scrap[1024];
  std::uint32_t left = size;
  while (left > 0 && IsRunning()) {
    const int want = static_cast<int>(left < sizeof scrap ? left : sizeof scrap);
    const int n = RecvAll(scrap, want, 0, RunningFlag(), 30000);
    if (n < 1) return n;
    left -= static_cast<std::uint32_t>(n);
  }
  return static_cast<int>(size - left);
}

// Returns 1 once there is room and 0 when the stream stops. The queue limit matters even for n =
// 0, since frames without payload take no ring space and could otherwise pile up without end.
int VideoStream::WaitForSpace(std::size_t n, const char* where) {
  std::unique_lock<std::mutex> lock(queueLock_);
  bool logged = false;
  // Reading stops (the sender is held back by TCP) until the application
  // takes frames: the ring for the payload, the queue for the frame itself.
  while (fifo_.FreeSpace() < n || videoQueue_.size() >= kMaxQueuedFrames) {
    if (!logged) {
      KT_LOG(GetLog(), Logger::LEVEL_NOTICE, "Fifo buffer full! frames:%d channel:%p this:%p",
             static_cast<int>(videoQueue_.size()), static_cast<void*>(GetChannel().get()),
             static_cast<void*>(this));
      logged = true;
    }
    if (!IsRunning()) {
      KT_LOG(GetLog(), Logger::LEVEL_NOTICE, "%s - stop to return 0", where);
      return 0;
    }
    spaceCondition_.wait_for(lock, std::chrono::milliseconds(2));
  }
  return 1;
}

void VideoStream::Arrived() {
  queueCondition_.notify_all();
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> guard(handlerLock_);
    handler = onArrival_;
  }
  if (handler) handler();
}

// Reads one command body, header then payload, and queues it as a frame. The result is 64 plus the
// payload size, or the short, zero or negative count of the read that failed. An oversized frame
// is drained and not queued, and its result is the drained count.
int VideoStream::ReadFrame(bool thumbnail) {
  const std::uint32_t arrival = plat::tickCountMs();
  std::string header;
  const int h = ReadExact(header, kHeaderLength);
  if (h < 0) return h;
  if (h < static_cast<int>(kHeaderLength)) {
    KT_LOG(GetLog(), Logger::LEVEL_ERROR, "RecvVideoFrameData timeout %d channel:%p this:%p", h,
           static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
    return h;
  }
  const std::uint32_t size = Be32(header, 0);
  const std::uint32_t limit = thumbnail ? kMaxThumbnail : kMaxVideo;
  if (size > limit) {
    KT_LOG(GetLog(), Logger::LEVEL_ERROR,
           thumbnail ? "Thumbnail size over reserved memory! size:%u reserved:%u channel:%p this:%p"
                     : "Video frame size over reserved memory! size:%u reserved:%u channel:%p this:%p",
           size, limit, static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
    return Drain(size);
  }
  unsigned char* chunk = nullptr;
  std::unique_ptr<unsigned char[]> own;
  if (!thumbnail) {
    // Rounds up to a multiple of 8: 13 gives 20 & ~7 = 16, while 16 gives 23 & ~7 = 16 and stays.
    // The wait and Alloc must use the same rounded size.
    const std::size_t rounded = (static_cast<std::size_t>(size) + 7) & ~static_cast<std::size_t>(7);
    if (WaitForSpace(rounded, "Lumacast2::VideoStream::RecvVideoFrameData") == 0) return 0;
    if (size > 0) {
      std::lock_guard<std::mutex> guard(queueLock_);
      chunk = fifo_.Alloc(rounded);
      // Memory could not be had: the payload is read and dropped.
      if (!chunk) return Drain(size);
    }
  } else if (size > 0) {
    // Each thumbnail has a buffer of its own: one the application still
    // holds is never written over by the next.
    own.reset(new unsigned char[size]);
    chunk = own.get();
  }
  if (size > 0) {
    // The payload goes straight into its final place without queueLock_, so the application can
    // take and release frames during a slow read.
    const int n = RecvAll(chunk, static_cast<int>(size), 0, RunningFlag(), 30000);
    if (n < static_cast<int>(size)) {
      if (!thumbnail) {
        std::lock_guard<std::mutex> guard(queueLock_);
        // The frame was never queued, so nobody else would give this chunk back. A thumbnail's
        // buffer is freed by own.
        fifo_.Free(chunk);
      }
      if (n < 0) return n;
      KT_LOG(GetLog(), Logger::LEVEL_ERROR,
             thumbnail ? "THUMBNAIL timeout out_len:%d in_len:%u channel:%p this:%p"
                       : "VIDEO_FRAME timeout out_len:%d in_len:%u channel:%p this:%p",
             n, size, static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
      return n;
    }
  }
  VideoFrame frame;
  if (thumbnail) {
    // Ownership moves from own to the frame's deleter. For an empty thumbnail bytes is null, which
    // delete[] accepts. A video frame gets no deleter, as its memory belongs to the ring.
    unsigned char* bytes = own.release();
    frame.SetData(bytes, [bytes] { delete[] bytes; });
  } else {
    frame.SetData(chunk);
  }
  frame.SetSize(size);
  frame.SetCodec(static_cast<std::int32_t>(Be32(header, 4)));
  frame.SetWidth(static_cast<std::int32_t>(Be32(header, 8)));
  frame.SetHeight(static_cast<std::int32_t>(Be32(header, 12)));
  // A thumbnail is marked as type 10 whatever type its header carries.
  frame.SetType(thumbnail ? 10 : static_cast<std::int32_t>(Be32(header, 16)));
  frame.SetTimestamp(static_cast<std::int32_t>(Be32(header, 24)));
  // The last value is the time from the start of this call to the complete payload, including any
  // wait for ring space, cut to 16 bits. It travels back in the acknowledgement.
  frame.SetReceiveInfo(static_cast<std::int32_t>(Be32(header, 20)), arrival,
                       static_cast<std::uint16_t>(plat::tickCountMs() - arrival));
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    if (thumbnail) {
      thumbnailQueue_.clear();  // only the newest thumbnail is kept
      thumbnailQueue_.push_back(std::move(frame));
    } else {
      videoQueue_.push_back(std::move(frame));
    }
  }
  Arrived();
  return static_cast<int>(kHeaderLength + size);
}

bool VideoStream::IsReadyToRecvVideo(std::int32_t ms) {
  KT_LOG(GetLog(), Logger::LEVEL_VERBOSE, "IsReadyToRecvVideo ms:%d channel:%p this:%p", ms,
         static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
  std::unique_lock<std::mutex> lock(queueLock_);
  if (!IsRunning()) {
    lock.unlock();
    // Sleeping the asked time keeps a caller that polls in a loop from spinning once the stream
    // has stopped. The lock is given up first so that others are not blocked meanwhile.
    if (ms > 0) plat::sleepMs(static_cast<std::uint32_t>(ms));
    return false;
  }
  return queueCondition_.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms),
                                  [this] { return !videoQueue_.empty(); });
}

bool VideoStream::IsReadyToRecvThumbnail(std::int32_t ms) {
  std::unique_lock<std::mutex> lock(queueLock_);
  // Unlike video, a thumbnail that is already queued can still be fetched after the stream has
  // stopped.
  if (!IsRunning()) return !thumbnailQueue_.empty();
  return queueCondition_.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms),
                                  [this] { return !thumbnailQueue_.empty(); });
}

int VideoStream::RecvVideo(VideoFrame* frame, std::int32_t ms) {
  KT_LOG(GetLog(), Logger::LEVEL_VERBOSE, "RecvVideo ms:%d channel:%p this:%p", ms,
         static_cast<void*>(GetChannel().get()), static_cast<void*>(this));
  if (!frame) return SetError(kInitFailed, std::string("pVideoFrame"));
  if (!IsRunning()) return SetError(kInitFailed, std::string("IsConnected"));
  if (!IsReadyToRecvVideo(ms)) return SetError(kInitFailed, std::string("dqVideoFrame.empty"));
  VideoFrame next;
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    // The lock was free since the readiness check, so another consumer or StartRecv may have
    // emptied the queue.
    if (videoQueue_.empty()) return SetError(kInitFailed, std::string("dqVideoFrame.empty"));
    next = std::move(videoQueue_.front());
    videoQueue_.pop_front();
  }
  // Taking a frame lowers the queue count, which alone can let the reader go on; its ring space
  // comes back only with the release.
  spaceCondition_.notify_all();
  frame->Release();
  *frame = std::move(next);
  // The owner is set at hand-out, after the move has replaced the frame's contents, so that the
  // release of this frame comes back to this stream.
  frame->SetOwner(this);
  SetError(0);
  return 0;
}

int VideoStream::RecvThumbnail(VideoFrame* frame, std::int32_t ms) {
  if (!frame) return SetError(kInitFailed, std::string("pVideoFrame"));
  if (!IsReadyToRecvThumbnail(ms)) return SetError(kInitFailed, std::string("dqThumbnail.empty"));
  VideoFrame next;
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    if (thumbnailQueue_.empty()) return SetError(kInitFailed, std::string("dqThumbnail.empty"));
    next = std::move(thumbnailQueue_.front());
    thumbnailQueue_.pop_front();
  }
  frame->Release();
  *frame = std::move(next);
  frame->SetOwner(this);
  SetError(0);
  return 0;
}

std::int32_t VideoStream::QueuedVideoFrames() {
  std::lock_guard<std::mutex> guard(queueLock_);
  return static_cast<std::int32_t>(videoQueue_.size());
}

bool VideoStream::HasThumbnail() {
  std::lock_guard<std::mutex> guard(queueLock_);
  return !thumbnailQueue_.empty();
}

// Waits without a condition: an acknowledgement, a stop, a timeout or a spurious wakeup all end it
// alike. Callers must check LastAcknowledged themselves.
void VideoStream::WaitAck(std::int32_t ms) {
  std::unique_lock<std::mutex> lock(ackMutex_);
  ackCondition_.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms));
}

// Ends the application's use of the payload, whose memory the reader may fill again right away.
// The acknowledgement goes out for empty frames too, since the sender counts those as well, and
// after queueLock_ is released, since sending may block.
void VideoStream::ReleaseVideoFrame(const VideoFrame& frame) {
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    // Exactly this frame's chunk; a frame without payload has none.
    if (frame.GetSize() > 0) fifo_.Free(frame.PeekData());
  }
  spaceCondition_.notify_all();
  AckVideoFrame(frame);
}

// There is no chunk to free and nothing to acknowledge: a thumbnail has its own buffer and stays
// outside the flow control.
void VideoStream::ReleaseThumbnailFrame(const VideoFrame&) { spaceCondition_.notify_all(); }

}  // namespace Lumacast2

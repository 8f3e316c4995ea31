#include "engine/shared_video_encoder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/dl_cap_engine.h"
#include "capture/h264_video_encoder.h"
#include "engine/engine_log.h"
#include "engine/frame_queue.h"
#include "engine/shared_screen_capture.h"
#include "platform/thread_services.h"
#include "platform/time_services.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCodecH264 = 7;
constexpr int kQueueCapacity = 2;
constexpr int kMaxFrameSide = 8192;
// How long a frame waits for room in the members' queues before the
// members without room miss it: a few frame times, so that a receiver's
// short hiccup costs nothing, while a paused or stuck one holds the others
// back once only.
constexpr auto kRoomWait = std::chrono::milliseconds(100);
constexpr auto kRoomPoll = std::chrono::milliseconds(1);
// A member that missed frames asks for a key frame at most this often, so
// that a receiver slower than the stream does not fill everybody's stream
// with key frames.
constexpr auto kResyncInterval = std::chrono::seconds(1);

std::atomic<int> gActiveEncoders{0};
std::atomic<int> gMembers{0};

std::int64_t SteadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

bool LogThis(std::uint64_t& count) { return count++ % 300 == 0; }

}  // namespace

// One encoding: the grab it takes frames from, its raw queue, its encoder
// and thread, and the members it hands the coded frames to.
struct SharedVideoEncoder::Group {
  explicit Group(const Settings& s) : settings(s) {}
  ~Group() {
    stop.store(true);
    capture.Close();  // no capture callback runs or comes after this
    raw.stop();
    if (thread.joinable()) thread.join();
    encoder.mpCloseEncoder();
    if (started) gActiveEncoders.fetch_sub(1);
    EngineLog() << "SharedVideoEncoder: the encoding of " << settings.width << "x" << settings.height << " ended";
  }

  bool start() {
    const std::int64_t bytes = std::int64_t{settings.width} * settings.height * 4;
    if (!raw.reserveBuffers(bytes)) return false;
    try {
      coded.assign(static_cast<std::size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (settings.bitRateKbps > 0) encoder.mpSetTargetBitrate(settings.bitRateKbps);
    capture.Initialize(0, 0);
    capture.SetExtendMode(settings.extendMode);
    if (capture.Open(&Group::OnFrame, this, settings.width, settings.height, 0) < 0) return false;
    thread = std::thread([this] { run(); });
    capture.Start();
    started = true;
    gActiveEncoders.fetch_add(1);
    EngineLog() << "SharedVideoEncoder: encoding " << settings.width << "x" << settings.height << " at "
                << settings.frameRate << " frames a second for layout " << settings.layout;
    return true;
  }

  // The grab's callback, on its capture thread: as a client's own capture
  // callback does, the frame is copied into the raw queue or dropped when
  // the queue is full.
  static std::int32_t OnFrame(DLCapFrame* frame, void* context) {
    if (frame) static_cast<Group*>(context)->captured(*frame);
    return 0;
  }
  void captured(const DLCapFrame& frame) {
    const std::int64_t arrivedUs = SteadyUs();
    const std::int64_t size = frame.size;
    if (!frame.data || frame.width != settings.width || frame.height != settings.height ||
        std::int64_t{frame.width} * frame.height * 4 != size || size > raw.bufferSize()) {
      if (LogThis(droppedNoFit))
        EngineLog() << "SharedVideoEncoder: frame " << frame.width << "x" << frame.height << " of " << size
                    << " bytes dropped: it does not fit " << settings.width << "x" << settings.height;
      return;
    }
    if (!raw.waitNotFull(0)) return;
    std::uint8_t* buffer = raw.currentBuffer();
    if (!buffer) return;
    std::memcpy(buffer, frame.data, static_cast<std::size_t>(size));
    const auto now = static_cast<std::int64_t>(lumacast::platform::tickCountMs());
    const std::int64_t timeStamp = frame.timestamp != 0 ? frame.timestamp : now;
    ScreenFrame raw_frame;
    raw_frame.codec = kCodecH264;
    raw_frame.buffer = buffer;
    raw_frame.size = static_cast<std::int32_t>(size);
    raw_frame.width = frame.width;
    raw_frame.height = frame.height;
    raw_frame.timeStamp = static_cast<std::int32_t>(timeStamp);
    raw_frame.interval = havePrevious ? static_cast<std::int32_t>(timeStamp - previousTime) : 0;
    raw_frame.captureUs = arrivedUs;
    previousTime = timeStamp;
    havePrevious = true;
    raw.push(raw_frame);
  }

  void run() {
    // The stage's name, as the system's tools show the clients' encode threads.
    lumacast::platform::nameCurrentThread("EncodeThread");
    lumacast::platform::raiseCurrentThreadToTimeCritical();
    while (!stop.load()) {
      if (!raw.waitNotEmpty(FrameQueue::kForever)) break;
      std::shared_ptr<ScreenFrame> frame = raw.front();
      if (!frame) continue;
      raw.pop();
      waitForRoom();
      encodeAndHandOut(*frame);
    }
  }

  // Waits, for a bounded time, until every member that follows the stream
  // has room for the next frame.
  void waitForRoom() {
    const auto until = Clock::now() + kRoomWait;
    for (;;) {
      {
        std::lock_guard<std::mutex> guard(lock);
        const bool room = std::all_of(members.begin(), members.end(),
                                      [](const Member& m) { return !m.synced || m.sink->hasRoom(); });
        if (room) return;
      }
      if (stop.load() || Clock::now() >= until) return;
      std::this_thread::sleep_for(kRoomPoll);
    }
  }

  // Whether the next frame is to be a key frame: a member asked for one, a
  // member that joined waits for its first, or a member that missed frames
  // has room again.
  bool keyWanted(Clock::time_point now) {
    bool key = keyPending;
    keyPending = false;
    for (Member& m : members) {
      if (m.sink->takeKeyRequest()) key = true;
      if (m.synced || !m.sink->hasRoom()) continue;
      if (m.fresh) {
        key = true;
      } else if (now >= m.nextResync) {
        key = true;
        m.nextResync = now + kResyncInterval;
      }
    }
    return key;
  }

  void encodeAndHandOut(const ScreenFrame& frame) {
    bool key;
    {
      std::lock_guard<std::mutex> guard(lock);
      key = keyWanted(Clock::now());
    }
    std::int32_t size = frame.size;
    std::int32_t width = frame.width;
    std::int32_t height = frame.height;
    std::int32_t kind = key ? VideoEncoder::kKindKey : 0;
    const bool made = encoder.mpEncode(frame.buffer, coded.data(), size, width, height, kind);
    std::lock_guard<std::mutex> guard(lock);
    if (!made || size <= 0) {
      // A key frame asked for is made with the next frame instead.
      if (key) keyPending = true;
      return;
    }
    ScreenFrame out;
    out.codec = kCodecH264;
    out.buffer = coded.data();
    out.size = size;
    out.width = width;
    out.height = height;
    out.keyFrame = kind == VideoEncoder::kKindKey ? 1 : 0;
    out.timeStamp = frame.timeStamp;
    out.captureUs = frame.captureUs;
    out.interval = 0;
    for (Member& m : members) {
      // A member that does not follow the stream starts again at a key frame.
      if (!m.synced && !out.keyFrame) continue;
      if (m.sink->deliver(out)) {
        m.synced = true;
        m.fresh = false;
        continue;
      }
      if (m.synced && LogThis(m.misses))
        EngineLog() << "SharedVideoEncoder: a receiver's queue is full: it waits for the next key frame";
      m.synced = false;
    }
  }

  struct Member {
    Sink* sink = nullptr;
    bool synced = false;  // has had a key frame and every frame since
    bool fresh = true;    // has had no frame yet
    Clock::time_point nextResync{};
    std::uint64_t misses = 0;
  };

  const Settings settings;
  SharedScreenCapture capture;
  FrameQueue raw{kQueueCapacity};
  // The encode thread's own.
  H264VideoEncoder encoder;
  std::vector<std::uint8_t> coded;
  std::thread thread;
  std::atomic<bool> stop{false};
  bool started = false;
  // The capture thread's own.
  std::int64_t previousTime = 0;
  bool havePrevious = false;
  std::uint64_t droppedNoFit = 0;
  // The members and the key-frame bookkeeping; held while a frame is handed out.
  std::mutex lock;
  std::vector<Member> members;
  bool keyPending = false;
};

namespace {

struct Hub {
  std::mutex lock;
  std::map<SharedVideoEncoder::Settings, std::weak_ptr<void>> groups;
};

Hub& TheHub() {
  // Lives as long as the process, as the capture hub does.
  static Hub* hub = new Hub;
  return *hub;
}

bool Usable(const SharedVideoEncoder::Settings& s) {
  return s.width >= 2 && s.height >= 2 && s.width <= kMaxFrameSide && s.height <= kMaxFrameSide;
}

}  // namespace

std::unique_ptr<SharedVideoEncoder::Membership> SharedVideoEncoder::join(const Settings& settings, Sink* sink) {
  if (!sink || !Usable(settings)) return nullptr;
  std::shared_ptr<Group> group;
  {
    Hub& hub = TheHub();
    std::lock_guard<std::mutex> guard(hub.lock);
    auto it = hub.groups.find(settings);
    if (it != hub.groups.end()) group = std::static_pointer_cast<Group>(it->second.lock());
    if (!group) {
      group = std::make_shared<Group>(settings);
      if (!group->start()) {
        EngineLog() << "SharedVideoEncoder: the screen cannot be captured at " << settings.width << "x"
                    << settings.height;
        return nullptr;
      }
      hub.groups[settings] = group;
    }
    std::lock_guard<std::mutex> members(group->lock);
    Group::Member member;
    member.sink = sink;
    group->members.push_back(member);
  }
  gMembers.fetch_add(1);
  return std::unique_ptr<Membership>(new Membership(std::move(group), sink));
}

SharedVideoEncoder::Membership::Membership(std::shared_ptr<Group> group, Sink* sink)
    : group_(std::move(group)), sink_(sink) {}

SharedVideoEncoder::Membership::~Membership() {
  {
    // Taken while no frame is being handed out.
    std::lock_guard<std::mutex> guard(group_->lock);
    auto& members = group_->members;
    members.erase(std::remove_if(members.begin(), members.end(), [this](const Group::Member& m) { return m.sink == sink_; }),
                  members.end());
  }
  gMembers.fetch_sub(1);
  std::shared_ptr<Group> last = std::move(group_);
  {
    Hub& hub = TheHub();
    std::lock_guard<std::mutex> guard(hub.lock);
    if (last.use_count() != 1) return;
    auto it = hub.groups.find(last->settings);
    if (it != hub.groups.end() && it->second.lock() == last) hub.groups.erase(it);
  }
  // The last member ends the encoding (its thread is joined here).
  last.reset();
}

const SharedVideoEncoder::Settings& SharedVideoEncoder::Membership::settings() const { return group_->settings; }

int SharedVideoEncoder::activeEncoders() { return gActiveEncoders.load(); }

int SharedVideoEncoder::members() { return gMembers.load(); }

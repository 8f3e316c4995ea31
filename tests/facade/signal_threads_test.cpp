// Every signal of the API object, raised as the receiver SDK raises it: from
// a thread of its own, through a send stream the API object opened (the 21
// relays) or through the facade's callbacks. Each signal runs the engine's
// directly connected slot on that thread, and what a slot answers comes back
// to the callback that asked.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "facade/api/lumacast2_client_api.h"
#include "facade/api/send_screen_stream_api.h"
#include "support/fake_client.h"

using namespace Lumacast2;
using facadetest::Scripted;

namespace {

using Api = Scripted<Lumacast2ClientAPI>;

// Which signals ran a slot, how often and on which thread.
class SlotLog {
 public:
  // Connects a slot to `signal` that notes the call and answers `answer`.
  template <class Signal, class Answer>
  void watch(Lumacast2ClientAPI& api, Signal signal, const std::string& name, Answer answer) {
    // Forcing a direct connection matters because the API object belongs to the test's thread
    // while the signals are raised on another. The default connection type would queue the call
    // for an event loop the test never runs, and a queued call has no way to hand `answer` back.
    // The generic lambda drops whatever arguments arrive, so one helper fits signals of different
    // signatures.
    QObject::connect(
        &api, signal, &api,
        [this, name, answer](auto&&...) {
          note(name);
          return answer;
        },
        Qt::DirectConnection);
  }

  // Runs on the raising thread. A repeated signal overwrites the stored thread, so the later check
  // sees the thread of the last call only.
  void note(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    // Indexing creates the entry with a zero count on the first call, so the increment takes it to
    // 1.
    Seen& seen = seen_[name];
    ++seen.count;
    seen.thread = std::this_thread::get_id();
  }

  // Looks up with find instead of indexing, so that asking about a signal that never ran leaves
  // the map unchanged and answers 0.
  int count(const std::string& name) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = seen_.find(name);
    return it == seen_.end() ? 0 : it->second.count;
  }

  // A name that was never noted gives the default id, which stands for no thread and so cannot
  // equal the id of the thread that raised the signals.
  std::thread::id thread(const std::string& name) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = seen_.find(name);
    return it == seen_.end() ? std::thread::id() : it->second.thread;
  }

 private:
  struct Seen {
    int count = 0;
    std::thread::id thread;
  };
  // Mutable so that the const readers can take it too.
  mutable std::mutex lock_;
  std::map<std::string, Seen> seen_;
};

// What the callbacks got back from the slots.
struct Answers {
  // The starting values differ from what the slots answer (true, 42 and a filled text), so an
  // answer lost on its way back fails an expectation.
  bool start = false;
  bool changeScreen = false;
  bool mute = false;
  bool fullFrame = false;
  bool gender = false;
  int thumbnail = 0;
  std::string reply;
};

// Works in three steps: connect a noting slot to each signal, raise the callbacks from one
// separate thread, then compare counts, threads and answers after that thread has been joined.
TEST(Signals, EveryOneRunsItsSlotOnTheCallbacksThread) {
  Api api;
  ASSERT_EQ(api.Connect("127.0.0.1", 0, PROTOCOL_TYPE_LMCV2, 5), 0);
  ASSERT_EQ(api.Login("u", ""), 0);
  ASSERT_EQ(api.OpenSendStream(0, true, true), 0);
  // The callbacks are raised on the very stream the API object opened, since that is the one
  // relaying to its signals. A stream of another type gives null and ends the test before it is
  // dereferenced.
  auto* stream = dynamic_cast<SendScreenStreamAPI*>(api.lastOpened());
  ASSERT_NE(stream, nullptr);

  SlotLog log;
  using A = Lumacast2ClientAPI;
  log.watch(api, &A::sgOnConnectClose, "ConnectClose", 0);
  // Connected by hand because this slot has to write into its `reply` argument, which the helper
  // above ignores. The text is built from pointer and size, without relying on a terminator: id 9
  // with the five bytes of "hello" gives "9:hello".
  QObject::connect(
      &api, &A::sgOnForwardMessage, &api,
      [&](int id, size_t size, const char* message, std::string& reply) {
        log.note("ForwardMessage");
        reply = std::to_string(id) + ":" + std::string(message, size);
      },
      Qt::DirectConnection);
  // Slots whose answer is checked later return true or 42; the others return a 0 that nothing
  // below looks at.
  log.watch(api, &A::sgOnSenderStart, "SenderStart", true);
  log.watch(api, &A::sgOnSenderStop, "SenderStop", 0);
  log.watch(api, &A::sgOnSenderPause, "SenderPause", 0);
  log.watch(api, &A::sgOnSenderResume, "SenderResume", 0);
  log.watch(api, &A::sgOnSenderResolutionChanged, "SenderResolutionChanged", 0);
  log.watch(api, &A::sgOnSenderRequestChangeScreenParam, "SenderRequestChangeScreenParam", true);
  log.watch(api, &A::sgOnSenderRequestMute, "SenderRequestMute", true);
  log.watch(api, &A::sgOnSenderRequestFullFrame, "SenderRequestFullFrame", true);
  log.watch(api, &A::sgOnSenderDisconnect, "SenderDisconnect", 0);
  log.watch(api, &A::sgOnSenderVideoDisconnect, "SenderVideoDisconnect", 0);
  log.watch(api, &A::sgOnSenderAudioDisconnect, "SenderAudioDisconnect", 0);
  log.watch(api, &A::sgOnSenderPointerNotification, "SenderPointerNotification", 0);
  log.watch(api, &A::sgOnSenderTouchNotification, "SenderTouchNotification", 0);
  log.watch(api, &A::sgOnSenderKeyboardNotification, "SenderKeyboardNotification", 0);
  log.watch(api, &A::sgOnSenderKeyboardStringNotification, "SenderKeyboardStringNotification", 0);
  log.watch(api, &A::sgOnSenderMouseNotification, "SenderMouseNotification", 0);
  log.watch(api, &A::sgOnSenderABSMouseNotification, "SenderABSMouseNotification", 0);
  log.watch(api, &A::sgOnSenderRequestThumbnail, "SenderRequestThumbnail", 42);
  log.watch(api, &A::sgOnSenderStopThumbnail, "SenderStopThumbnail", 0);
  log.watch(api, &A::sgOnSenderThumbnailDisconnect, "SenderThumbnailDisconnect", 0);
  log.watch(api, &A::sgOnSenderPeerGenderChanged, "SenderPeerGenderChanged", true);
  log.watch(api, &A::sgOnModerationStartResult, "ModerationStartResult", 0);
  log.watch(api, &A::sgOnModerationStreamStatusChanged, "ModerationStreamStatusChanged", 0);
  log.watch(api, &A::sgOnModerationThumbnail, "ModerationThumbnail", 0);
  log.watch(api, &A::sgOnModerationClientLoggedIn, "ModerationClientLoggedIn", 0);
  log.watch(api, &A::sgOnModerationClientLoggedOut, "ModerationClientLoggedOut", 0);
  log.watch(api, &A::sgOnModerationStateChanged, "ModerationStateChanged", 0);

  // The stream's callbacks as its generation stream raises them, then the
  // facade's; the connection's close comes last.
  Answers answers;
  // Written by the new thread and read by the test only after the join, so it needs no lock. The
  // same holds for `answers`.
  std::thread::id sdkThread;
  std::thread sdk([&] {
    sdkThread = std::this_thread::get_id();
    // Raised through the base type, where the events are virtual, so the opened stream's own
    // overrides run.
    SendScreenStreamAll& events = *stream;
    ScreenParamType param = DefaultScreenParam();
    answers.start = events.OnStart(&param, LAYOUT_ACTION_AUTO);
    events.OnPause();
    events.OnResume();
    events.OnResolutionChanged(1280, 800);
    answers.changeScreen = events.OnRequestChangeScreenParam(param);
    // Besides passing the slot's answer back, this leaves a state on the stream that is read at
    // the end of the test.
    answers.mute = events.OnRequestMute(true);
    answers.fullFrame = events.OnRequestFullFrame();
    events.OnPointerNotification(PointerParamType{});
    events.OnTouchNotification(TouchNotificationParams(1, 2, 3, 0));
    events.OnKeyboardNotification(KeybordNotificationParams(30, 1));
    events.OnKeyboardStringNotification("a");
    events.OnMouseNotification(MouseNotificationParams(4, 5));
    events.OnABSMouseNotification(6, 7);
    answers.thumbnail = events.OnRequestThumbnail(DefaultVideoParam());
    events.OnStopThumbnail();
    events.OnThumbnailDisconnect();
    answers.gender = events.OnPeerGenderChanged();
    // The stop and the disconnects follow the requests, so no request is raised on a stream that
    // has already been told it ended.
    events.OnStop();
    events.OnVideoDisconnect();
    events.OnAudioDisconnect();
    events.OnDisconnect();

    // The forwarded message is raw bytes plus a length, taken from a named string that outlives
    // the call.
    const std::string message = "hello";
    api.OnForwardMessage(9, static_cast<std::uint32_t>(message.size()),
                         reinterpret_cast<const std::uint8_t*>(message.data()), answers.reply);
    api.OnModerationStartResult(0, 4);
    api.OnModerationStreamStatusChanged(ModerationStreamStatus());
    api.OnModerationThumbnail(3, VideoFrame());
    api.OnModerationClientLoggedIn(ModerationClientInformation());
    api.OnModerationClientLoggedOut(4);
    api.OnModerationStateChanged(MODERATION_STATE_ENABLED, ModeratorInformation());
    api.OnConnectClose();
  });
  // Must come before the checks: it makes the thread's writes to `answers` and `sdkThread` visible
  // here, and guarantees that the directly connected slots have returned.
  sdk.join();

  // These names must match the ones given when connecting, letter for letter. A misspelt one would
  // count 0 and be reported as a signal without a slot.
  const char* const names[] = {"ConnectClose",
                                 "ForwardMessage",
                                 "SenderStart",
                                 "SenderStop",
                                 "SenderPause",
                                 "SenderResume",
                                 "SenderResolutionChanged",
                                 "SenderRequestChangeScreenParam",
                                 "SenderRequestMute",
                                 "SenderRequestFullFrame",
                                 "SenderDisconnect",
                                 "SenderVideoDisconnect",
                                 "SenderAudioDisconnect",
                                 "SenderPointerNotification",
                                 "SenderTouchNotification",
                                 "SenderKeyboardNotification",
                                 "SenderKeyboardStringNotification",
                                 "SenderMouseNotification",
                                 "SenderABSMouseNotification",
                                 "SenderRequestThumbnail",
                                 "SenderStopThumbnail",
                                 "SenderThumbnailDisconnect",
                                 "SenderPeerGenderChanged",
                                 "ModerationStartResult",
                                 "ModerationStreamStatusChanged",
                                 "ModerationThumbnail",
                                 "ModerationClientLoggedIn",
                                 "ModerationClientLoggedOut",
                                 "ModerationStateChanged"};
  // The 21 stream relays, the connection's close, the forwarded message and six moderation signals
  // make 29. A new signal needs a slot, a raised callback and a name here, and this number raised.
  ASSERT_EQ(std::size(names), 29u);
  for (const char* name : names) {
    // At least one call is asked for, so a signal raised more than once still passes. The pause
    // below is held to exactly one, which would catch a relay connected twice.
    EXPECT_GE(log.count(name), 1) << name << " ran no slot";
    EXPECT_EQ(log.thread(name), sdkThread) << name << " ran its slot on another thread";
  }
  EXPECT_EQ(log.count("SenderPause"), 1);
  EXPECT_TRUE(answers.start) << "the slot's answer reaches the stream callback";
  EXPECT_TRUE(answers.changeScreen);
  EXPECT_TRUE(answers.mute);
  EXPECT_TRUE(answers.fullFrame);
  EXPECT_TRUE(answers.gender);
  EXPECT_EQ(answers.thumbnail, 42);
  EXPECT_EQ(answers.reply, "9:hello") << "a slot fills the forwarded message's reply";
  // The mute request raised above was recorded by the stream itself, apart from the answer its
  // slot gave.
  EXPECT_TRUE(stream->mutedByReceiver());
  // Nothing here called Disconnect: the close callback alone ended the login made at the start.
  EXPECT_FALSE(api.isLoggedIn());
}

// A receiver's thumbnail interval is an unsigned count of milliseconds:
// one beyond the signed range is a very slow rate, not the one-a-second
// answer for a missing interval.
TEST(Signals, AThumbnailIntervalBeyondTheSignedRangeIsSlow) {
  // No connection or login is needed, as the callback is raised directly on the API object and the
  // slot runs inside that call.
  Api api;
  // Both start at 0, a value the expectations reject, so a slot that never ran cannot pass.
  std::uint8_t num = 0, den = 0;
  QObject::connect(
      &api, &Lumacast2ClientAPI::sgOnSenderRequestThumbnail, &api,
      [&](int, VideoParamType param) {
        num = param.ucFpsNum;
        den = param.ucFpsDen;
        return 0;
      },
      Qt::DirectConnection);
  // 3000000000 does not fit a signed 32-bit value and arrives as -1294967296, which a signed
  // comparison would take for no interval at all. Read as unsigned it is 3000 seconds short of
  // nothing less than 3000000 seconds per picture.
  api.OnThumbnailRegistered(true, 320, 180, static_cast<std::int32_t>(3000000000u));
  // One picture in 3000000 seconds would need a far larger denominator than the 8-bit field holds,
  // so the rate ends at the slowest it can express, 1/255.
  EXPECT_EQ(num, 1);
  EXPECT_EQ(den, 255);
}

}  // namespace

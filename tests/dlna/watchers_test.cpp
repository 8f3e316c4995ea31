// How a session ends: whatever the watchers report, and however many of them
// report at once, the owner learns of exactly one end, the first, and nobody
// waits for ever on the way (no renderer is needed for that).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "dlna/dlna_client.h"
#include "dlna/dlna_event.h"
#include "dlna/support/end_recorder.h"

namespace dlna {
namespace {

using namespace std::chrono_literals;

using dlnatest::EndRecorder;

// Destroys the controller on another thread and fails loudly, instead of
// hanging the suite, when that does not end.
void DestroyWithin(std::unique_ptr<EndRecorder> controller, std::chrono::seconds limit) {
  auto done = std::async(std::launch::async, [c = std::move(controller)]() mutable { c.reset(); });
  if (done.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "the controller did not go within " << limit.count() << " s";
    std::abort();
  }
}

// Reasons reported by several watchers released at the same moment.
struct Race {
  std::vector<int> reasons;  // 0 stands for the refresher's disconnect (-2)
};

TEST(Watchers, ReasonsInTheSamePassGiveOneEnd) {
  const Race races[] = {
      {{kReasonEnd, kReasonCovered}},                           // stop and cover detector
      {{kReasonCovered, kReasonStopped}},                       //
      {{0, kReasonEnd}},                                        // refresher's second stage and stop detector
      {{kReasonEnd, kReasonCovered, kReasonStopped, kReasonRendererGone, 0, kReasonEnd, kReasonCovered, 0}},
  };
  for (const Race& race : races) {
    for (int round = 0; round < 3; ++round) {
      auto controller = std::make_unique<EndRecorder>();
      std::atomic<int> ready{0};
      std::atomic<bool> go{false};
      std::vector<std::thread> watchers;
      for (int reason : race.reasons)
        watchers.emplace_back([&, reason] {
          ++ready;
          while (!go) std::this_thread::yield();
          if (reason == 0)
            controller->OnDisconnect(kReasonRendererGone);
          else
            controller->OnStop(reason);
        });
      while (ready < static_cast<int>(race.reasons.size())) std::this_thread::yield();
      go = true;
      for (auto& w : watchers) w.join();
      const auto ends = controller->WaitForEnds(100ms);
      ASSERT_EQ(ends.size(), 1u) << "round " << round;
      // The end the owner hears of is the reason that won.
      EXPECT_EQ(ends[0].first, controller->LastStopReason());
      EXPECT_EQ(ends[0].second, ends[0].first == kReasonRendererGone);
      DestroyWithin(std::move(controller), 20s);
    }
  }
}

// The owner may drop the controller while the close thread of a reported end
// still runs: it goes within a bound and nothing runs on after it.
TEST(Watchers, EndWhileTheControllerGoes) {
  for (int round = 0; round < 5; ++round) {
    auto controller = std::make_unique<EndRecorder>();
    EndRecorder* raw = controller.get();
    std::thread watcher([raw] { raw->OnStop(kReasonEnd); });
    watcher.join();
    DestroyWithin(std::move(controller), 20s);
  }
}

// Every engine-facing end of a DLNAClient, a renderer that failed included,
// tells the engine that the stream stopped.
TEST(Watchers, ClientTellsTheEngineOfEveryEnd) {
  struct Engine : IDlnaPlayingStateListener {
    std::atomic<int> stopped{0};
    void setDlnaPlayingState(int state) override {
      if (state == kStreamStopped) ++stopped;
    }
  };
  for (int reason : {kReasonEnd, kReasonRendererGone, kReasonStopped, kReasonCovered}) {
    Engine engine;
    {
      struct Client : DLNAClient {
        ~Client() override { EndThreads(); }
        using KTDController::OnDisconnect;
        using KTDController::OnStop;
      } client;
      client.SetOwner(&engine);
      if (reason == kReasonRendererGone)
        client.OnDisconnect(reason);
      else
        client.OnStop(reason);
      for (int i = 0; i < 200 && engine.stopped == 0; ++i) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(engine.stopped, 1) << reason;
  }
}

// The response latch: an answer that comes before its caller waits is kept,
// and each round's result is its own.
TEST(Watchers, LatchKeepsEarlyAnswersAndTheirResults) {
  Event latch;
  const std::uint64_t first = latch.TryBegin();
  ASSERT_NE(first, 0u);
  EXPECT_EQ(latch.TryBegin(), 0u);  // busy
  latch.Complete(first, 501);
  const std::uint64_t second = latch.TryBegin();
  latch.Complete(second, 0);
  int result = -1;
  EXPECT_EQ(latch.Wait(first, 10, 1, &result), 0);
  EXPECT_EQ(result, 501);
  EXPECT_EQ(latch.Wait(second, 10, 1, &result), 0);
  EXPECT_EQ(result, 0);
  // An answer to an abandoned round completes nothing newer.
  const std::uint64_t third = latch.TryBegin();
  EXPECT_EQ(latch.Wait(third, 5, 2, &result), kEventTimedOut);
  const std::uint64_t fourth = latch.TryBegin();
  latch.Complete(third, 0);
  EXPECT_TRUE(latch.IsCurrent(fourth));
  std::thread answer([&] { latch.Complete(fourth, 7); });
  EXPECT_EQ(latch.Wait(fourth, 1000, 10, &result), 0);
  EXPECT_EQ(result, 7);
  answer.join();
}

}  // namespace
}  // namespace dlna

// A stream the application deletes while the receiver's notifications for it
// are being handled: the handler either finds the stream whole or finds it
// gone, never half destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sdk/lmc2/screen_stream_upc.h"
#include "support/carrier_pair.h"

using namespace Lumacast2;
using lmc2test::CarrierPair;
using Clock = std::chrono::steady_clock;

namespace {

// A sending stream whose callbacks use members of its own, as the
// application's streams do.
class BusyStream : public SendScreenStreamUPC {
 public:
  ~BusyStream() override { ShutdownChannels(); }
  void OnPause() override { Note(1); }
  void OnResume() override { Note(2); }
  void OnStop() override {
    SendScreenStreamUPC::OnStop();
    Note(3);
  }
  void OnDisconnect() override {
    SendScreenStreamUPC::OnDisconnect();
    Note(4);
  }

 private:
  void Note(int what) {
    std::lock_guard<std::mutex> guard(lock_);
    // Long enough for a delete on another thread to land in the middle.
    for (int i = 0; i < 50; ++i) seen_.push_back(what);
    std::this_thread::yield();
    seen_.assign(seen_.end() - 1, seen_.end());
  }
  std::mutex lock_;
  std::vector<int> seen_;
};

Json::Value StreamParams(int id) {
  Json::Value params(Json::objectValue);
  params["nStreamID"] = id;
  return params;
}

}  // namespace

// The receiver pauses, resumes and stops the stream over the carrier while
// the application deletes it and opens another under the same id; at the
// same time the connection's loss is reported to every open stream.
TEST(StreamLifetime, NotificationsRacingTheApplicationsDelete) {
  auto pair = std::make_unique<CarrierPair>();
  ASSERT_TRUE(pair->ok);
  constexpr int kId = 3;
  std::atomic<bool> stop{false};
  std::atomic<int> requests{0};
  std::thread receiver([&] {
    const char* methods[] = {"PauseRecv", "ResumeRecv", "StopRecv"};
    for (int i = 0; !stop; ++i) {
      // Sent without waiting: the handlers pile up on the sender's dispatcher.
      pair->receiver.RequestMethod(methods[i % 3], StreamParams(kId), 0);
      ++requests;
      if (i % 8 == 7) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::thread direct([&] {
    // The same notification straight from another thread.
    while (!stop) {
      std::vector<std::int32_t> ids;
      pair->sender.GetStreamIDs(ids);
      for (std::int32_t id : ids) pair->sender.OnPauseRecv(id);
      std::this_thread::yield();
    }
  });
  const auto start = Clock::now();
  int rounds = 0;
  while (Clock::now() - start < std::chrono::seconds(3) && rounds < 400) {
    auto stream = std::make_unique<BusyStream>();
    ASSERT_EQ(0, pair->sender.OpenStream(stream.get(), kId));
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    stream.reset();
    ++rounds;
  }
  stop = true;
  receiver.join();
  direct.join();
  EXPECT_GT(requests.load(), 0);
  std::vector<std::int32_t> ids;
  pair->sender.GetStreamIDs(ids);
  EXPECT_TRUE(ids.empty()) << "a deleted stream has left the client";
  // A notification for the deleted stream finds it gone.
  EXPECT_EQ(-6529006, pair->sender.OnCloseStream(kId));
}

// The loss of the connection is told to every open stream while the
// application deletes them.
TEST(StreamLifetime, DisconnectRacingTheApplicationsDelete) {
  auto pair = std::make_unique<CarrierPair>();
  ASSERT_TRUE(pair->ok);
  std::atomic<bool> stop{false};
  std::thread lost([&] {
    while (!stop) {
      pair->sender.ClientBase::OnDisconnect();
      std::this_thread::yield();
    }
  });
  const auto start = Clock::now();
  for (int round = 0; round < 300 && Clock::now() - start < std::chrono::seconds(3); ++round) {
    std::vector<std::unique_ptr<BusyStream>> streams;
    for (int id = 1; id <= 4; ++id) {
      streams.push_back(std::make_unique<BusyStream>());
      pair->sender.OpenStream(streams.back().get(), id);
    }
    std::this_thread::yield();
    streams.clear();
  }
  stop = true;
  lost.join();
}

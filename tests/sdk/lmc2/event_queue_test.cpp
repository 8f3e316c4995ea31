// A receiver that sends events while the client's dispatcher is held: the
// client keeps at most the queue's bound, stops reading meanwhile, and every
// event is handled, in order, once the dispatcher moves again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sockets.h"
#include "platform/time_services.h"
#include "sdk/lmc2/carrier_frame.h"
#include "sdk/lmc2/client_base_upc.h"
#include "support/raw_peer.h"

namespace plat = lumacast::platform;
using lmc2test::be32;
using namespace Lumacast2;

namespace {

// Holds the dispatcher in each handler until released; records the order.
class Gate {
 public:
  // Blocks the calling dispatcher until the gate opens and records n only then, so nothing counts
  // as seen while it is shut. The gate never shuts again, and later calls pass straight through.
  void Pass(std::uint32_t n) {
    {
      std::unique_lock<std::mutex> guard(lock_);
      released_.wait(guard, [this] { return open_; });
      seen_.push_back(n);
    }
    changed_.notify_all();
  }
  void Release() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      open_ = true;
    }
    released_.notify_all();
  }
  // Returns false if fewer than n events were handled within 30 s, so a stuck dispatcher fails the
  // test instead of hanging it.
  bool WaitSeen(std::size_t n) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return seen_.size() >= n; });
  }
  // Hands out a copy, so the caller can walk the list without holding the lock.
  std::vector<std::uint32_t> Seen() {
    std::lock_guard<std::mutex> guard(lock_);
    return seen_;
  }

 private:
  std::mutex lock_;
  std::condition_variable released_, changed_;
  bool open_ = false;
  std::vector<std::uint32_t> seen_;
};

// Forwarded messages handled by the transport's own dispatcher.
class ForwardClient : public ClientBase {
 public:
  explicit ForwardClient(Gate* gate) : gate_(gate) {}
  // The gate opens first because a handler may still be blocked in Pass, and stopping the threads
  // would wait on it. This also covers a test that ends before its own Release.
  ~ForwardClient() override {
    gate_->Release();
    StopClientThreads();
  }
  void OnForwardMessage(std::uint32_t id, std::uint32_t, const void*) override { gate_->Pass(id); }

 private:
  Gate* gate_;
};

// Carried notifications handled by the carrier's dispatcher.
class CarrierClient : public ClientBaseUPC {
 public:
  // The handler is registered in the constructor, before InitSocket is called, so the first
  // carried event already finds it.
  explicit CarrierClient(Gate* gate) : gate_(gate) {
    RegisterNotificationHandler("Flood", [this](const Json::Value& p, const unsigned char*, std::uint32_t) {
      gate_->Pass(p["n"].asUInt());
    });
  }
  ~CarrierClient() override {
    gate_->Release();
    StopCarrierThreads();
  }

 private:
  Gate* gate_;
};

// The header is 17 bytes: tag, command byte, body size and id, both numbers big-endian. The event
// number travels as the id.
std::string Forwarded(std::uint32_t id, const std::string& body) {
  return "lmc2cmd1\xC0" + be32(static_cast<std::uint32_t>(body.size())) + be32(id) + body;
}

// A carrier frame is itself the body of a forwarded message with a reserved id, so the event
// number has to go into the JSON parameters instead.
std::string Carried(std::uint32_t n, std::size_t binary) {
  const std::string json = "{\"jsonrpc\":\"2.0\",\"method\":\"Flood\",\"params\":{\"n\":" + std::to_string(n) + "}}";
  const std::string payload(binary, 'b');
  return Forwarded(kCarrierForwardId, BuildCarrierFrame(json, payload.data(), static_cast<std::uint32_t>(binary)));
}

// size is the number of filler bytes in an event and count is how many events the receiver sends.
struct Case {
  const char* name;
  bool carrier;
  std::size_t size;
  std::uint32_t count;
};

class EventQueue : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(EventQueue, EventsBeyondTheBoundWaitInTheReceiver) {
  const Case c = GetParam();
  lmc2test::Listener listener;
  const int near = plat::connectTcp("127.0.0.1", listener.port(), 2000);
  lmc2test::RawPeer peer(listener.accept());
  ASSERT_TRUE(peer.valid());
  // Declared before the client so that it is destroyed after it; the client's destructor still
  // calls Release on it.
  Gate gate;
  std::unique_ptr<ClientBase> client;
  if (c.carrier) client = std::make_unique<CarrierClient>(&gate);
  else client = std::make_unique<ForwardClient>(&gate);
  ASSERT_EQ(0, client->InitSocket(near, false));
  // Writing needs its own thread: once the client stops reading, the socket buffers fill and write
  // blocks until the gate opens. No ASSERT may stand between here and the join, since returning
  // early would destroy a running thread and end the process.
  std::thread receiver([&] {
    for (std::uint32_t i = 1; i <= c.count; ++i) {
      const std::string frame = c.carrier ? Carried(i, c.size) : Forwarded(i, std::string(c.size, 'f'));
      if (!peer.write(frame)) return;
    }
  });
  // The queue fills up to its bound and stays there.
  std::size_t most = 0, mostBytes = 0;
  // Keeps the peaks, not the latest values, so a brief overshoot caught by one sample is not lost.
  auto sample = [&] {
    most = std::max(most, client->QueuedEvents());
    mostBytes = std::max(mostBytes, client->QueuedEventBytes());
  };
  const auto start = std::chrono::steady_clock::now();
  // Reaching either bound ends the wait; the 60 s limit is for a queue that never fills.
  while (most < ProtocolBase2::kMaxQueuedEvents && mostBytes < ProtocolBase2::kMaxQueuedEventBytes &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    sample();
    plat::sleepMs(10);
  }
  // Another 20 samples, about 200 ms, give the queue time to climb past its bound if nothing held
  // it back.
  for (int i = 0; i < 20; ++i) {
    sample();
    plat::sleepMs(10);
  }
  EXPECT_LE(most, ProtocolBase2::kMaxQueuedEvents);
  // The byte bound may be passed by one event, the one that crosses it; 256 bytes allow for its
  // header and JSON.
  EXPECT_LE(mostBytes, ProtocolBase2::kMaxQueuedEventBytes + c.size + 256);
  EXPECT_TRUE(most >= ProtocolBase2::kMaxQueuedEvents || mostBytes >= ProtocolBase2::kMaxQueuedEventBytes)
      << "the bound was reached";
  gate.Release();
  EXPECT_TRUE(gate.WaitSeen(c.count));
  // Joined only after the release, as the writer may be blocked until the client reads again.
  receiver.join();
  const std::vector<std::uint32_t> seen = gate.Seen();
  ASSERT_EQ(c.count, seen.size());
  // Events are numbered from 1, so seen[0] must be 1. A lost, doubled or swapped event breaks the
  // sequence at its place.
  for (std::uint32_t i = 0; i < c.count; ++i) ASSERT_EQ(i + 1, seen[i]);
  EXPECT_TRUE(client->IsRunning()) << "the connection stays";
}

// The large cases bring 100 times 128 KiB, 12.5 MiB in few events; the small ones bring 1500
// events with little or no body. Both routes, plain and carried, get both loads. The names become
// test name suffixes, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Lmc2, EventQueue,
                         ::testing::Values(Case{"ForwardedLarge", false, 128 * 1024, 100},
                                           Case{"ForwardedEmpty", false, 0, 1500},
                                           Case{"CarriedLarge", true, 128 * 1024, 100},
                                           Case{"CarriedSmall", true, 0, 1500}),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

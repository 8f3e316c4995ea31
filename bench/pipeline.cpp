// The mirroring pipeline at 1080p and 30 frames a second: the desktop client
// logged in to the unified-protocol test receiver over loopback mirrors a
// private X screen whose content changes every frame (capture -> raw queue
// -> conversion and H.264 encoding -> encoded queue -> data-plane send).
// Beside it, in the same run and on the same screen and receiver session, a
// bare chain does the same work on one thread with nothing between the
// steps: an XShm grab, the same BGRA to I420 conversion, libx264 ultrafast
// and zerolatency with the encoder's settings, and a bare data-plane stream
// (Salsa20 and VMAC) into the receiver.
//
// Printed per side: frames/s reaching the wire, p50 and p95 of the time from
// a frame's capture (the grab done) to its last byte handed to the socket,
// in microseconds on the steady clock (a millisecond tick would make a 4 ms
// figure against a 5 ms one a 25 % step), and CPU time per frame (the
// process's, without the thread that animates the screen). Both sides run at
// the priority the pipeline's encode and send threads take. "ratio:" is our
// p95 over the bare chain's p95.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/convert_bgra_to_i420.h"
#include "capture/support/bare_x264.h"
#include "engine/desktop_client.h"
#include "mirroring_kit.h"
#include "platform/linux/x11/x_grabber.h"
#include "platform/thread_services.h"
#include "ratio_main.h"
#include "support/readiness.h"
#include "unifiedprotocol/dataplane/base64_key.h"
#include "unifiedprotocol/dataplane/data_packet_stream_client_side.h"
#include "unifiedprotocol/engine/networked_channel.h"
#include "upclient/c_base_platform.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr auto kWarmUp = 3s;
constexpr auto kMeasured = 12s;
constexpr auto kFramePeriod = std::chrono::microseconds(33333);

std::string Key(std::size_t length, char seed) {
  std::string raw(length, '\0');
  for (std::size_t i = 0; i < length; ++i) raw[i] = static_cast<char>(seed + 13 * i);
  return unifiedprotocoldataplane::base64EncodeKey(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

const std::string& CipherKey() {
  static const std::string key = Key(32, 'c');
  return key;
}

const std::string& MacKey() {
  static const std::string key = Key(16, 'v');
  return key;
}

std::int64_t SteadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

struct Result {
  double framesPerSecond = 0;
  double p50Us = 0;
  double p95Us = 0;
  double cpuMsPerFrame = 0;
  bool ran = false;
};

struct World {
  World() : screen(kWidth, kHeight) {
    if (!screen.ready()) return;
    receiver = std::make_unique<benchkit::UpReceiver>(
        "127.0.0.1", std::vector<std::string>{"--media-keys", CipherKey() + "," + MacKey()});
    ready = receiver->ready();
  }
  benchkit::AnimatedScreen screen;
  benchkit::Secrets secrets;
  std::unique_ptr<benchkit::UpReceiver> receiver;
  bool ready = false;
};

World& TheWorld() {
  static World world;
  return world;
}

// Our side: the desktop client's whole pipeline. It stays logged in after
// its run, so that the bare chain can use its session at the receiver.
struct Ours {
  Ours() : client(nullptr, false, benchkit::ClientOptions(TheWorld().receiver->ports())) {}
  Result run() {
    Result result;
    Device device(QStringLiteral("receiver"), QStringLiteral("127.0.0.1"));
    client.login(&device, QString());
    std::mutex lock;
    std::vector<double> latencies;
    bool measuring = false;
    client.setSentFrameObserver([&](std::int64_t, bool, int, std::int64_t capturedUs) {
      const std::int64_t now = SteadyUs();
      std::lock_guard<std::mutex> guard(lock);
      if (measuring) latencies.push_back(static_cast<double>(now - capturedUs));
    });
    client.startMirroring(&device);
    if (!client.mirroring()) return result;
    std::this_thread::sleep_for(kWarmUp);
    const double cpu0 = benchkit::ProcessCpuSeconds() - TheWorld().screen.drawingCpuSeconds();
    const std::uint64_t sent0 = client.pipelineStats().sent;
    const auto start = Clock::now();
    {
      std::lock_guard<std::mutex> guard(lock);
      measuring = true;
    }
    std::this_thread::sleep_for(kMeasured);
    {
      std::lock_guard<std::mutex> guard(lock);
      measuring = false;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::uint64_t frames = client.pipelineStats().sent - sent0;
    const double cpu = benchkit::ProcessCpuSeconds() - TheWorld().screen.drawingCpuSeconds() - cpu0;
    client.stopMirroring(&device);
    client.setSentFrameObserver(nullptr);
    std::lock_guard<std::mutex> guard(lock);
    result.framesPerSecond = static_cast<double>(frames) / seconds;
    result.p50Us = benchkit::Percentile(latencies, 0.50);
    result.p95Us = benchkit::Percentile(latencies, 0.95);
    result.cpuMsPerFrame = frames ? cpu * 1000.0 / static_cast<double>(frames) : 0;
    result.ran = frames > 0;
    return result;
  }
  DesktopClient client;
};

Ours& TheOurs() {
  static Ours ours;
  return ours;
}

// The bare chain, on this thread alone.
class BareStream : public unifiedprotocoldataplane::DataPacketStreamClientSide {
 public:
  using DataPacketStreamClientSide::DataPacketStreamClientSide;
  void connectedEvent() override {
    const std::string text = "session-1/1/2/video";
    std::string preamble{'\0', static_cast<char>(text.size())};
    preamble += text;
    channel()->write(preamble.data(), static_cast<int>(preamble.size()));
    DataPacketStreamClientSide::connectedEvent();
  }
};

Result RunBare() {
  Result result;
  CBasePlatform platform;
  BareStream stream(&platform);
  stream.setKeys(CipherKey(), MacKey());
  auto* channel = new unifiedprotocol::NetworkedChannel(&platform, 1, false);
  channel->setPeerAddress("127.0.0.1", TheWorld().receiver->mediaPort());
  channel->setTimeout(5);
  stream.setChannel(channel, true);
  if (!testsupport::waitUntil(
          [&] {
            channel->poll();
            return stream.isEncrypted();
          },
          5s))
    return result;

  Display* display = XOpenDisplay(TheWorld().screen.display().c_str());
  if (!display) return result;
  lumacast::platform::x11::Rect screen;
  lumacast::platform::x11::MonitorByIndex(display, 0, &screen);
  auto grabber = std::make_unique<lumacast::platform::x11::XGrabber>(display);
  capture_test::BareX264 encoder(screen.width, screen.height);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(screen.width) * screen.height * 4);
  std::vector<double> latencies;
  // The same priority the pipeline's encode and send threads take.
  lumacast::platform::raiseCurrentThreadToTimeCritical();
  std::uint32_t frameNumber = 0;
  std::uint64_t frames = 0;
  double cpu0 = 0;
  Clock::time_point start;
  auto next = Clock::now();
  const auto end = next + kWarmUp + kMeasured;
  bool measuring = false;
  while (Clock::now() < end) {
    if (!measuring && Clock::now() >= end - kMeasured) {
      measuring = true;
      cpu0 = benchkit::ProcessCpuSeconds() - TheWorld().screen.drawingCpuSeconds();
      start = Clock::now();
    }
    next += kFramePeriod;
    std::this_thread::sleep_until(next);
    if (!grabber->Grab(screen)) continue;
    // On the clock and at the resolution our side's frames are timed with.
    const std::int64_t grabbed = SteadyUs();
    x264_picture_t& picture = encoder.picture();
    uint8_t* planes[3] = {picture.img.plane[0], picture.img.plane[1], picture.img.plane[2]};
    const int32_t steps[3] = {picture.img.i_stride[0], picture.img.i_stride[1], picture.img.i_stride[2]};
    ConvertBgraToI420(grabber->data(), grabber->stride(), planes, steps, screen.width, screen.height);
    int type = 0;
    const int size = encoder.encode(out.data(), &type);
    if (size <= 0) continue;
    channel->poll();  // the receiver's feedback, as a sender's loop takes it
    unifiedprotocoldataplane::FrameHeader header;
    header.version = 1;
    header.kind = frameNumber == 0 ? 0 : 1;
    header.width = static_cast<uint16_t>(screen.width);
    header.height = static_cast<uint16_t>(screen.height);
    header.frameNumber = ++frameNumber;
    header.payloadSize = static_cast<uint32_t>(size);
    if (!stream.sendFrame(header, out.data(), header.payloadSize)) continue;
    if (measuring) {
      latencies.push_back(static_cast<double>(SteadyUs() - grabbed));
      ++frames;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = benchkit::ProcessCpuSeconds() - TheWorld().screen.drawingCpuSeconds() - cpu0;
  grabber.reset();
  XCloseDisplay(display);
  result.framesPerSecond = static_cast<double>(frames) / seconds;
  result.p50Us = benchkit::Percentile(latencies, 0.50);
  result.p95Us = benchkit::Percentile(latencies, 0.95);
  result.cpuMsPerFrame = frames ? cpu * 1000.0 / static_cast<double>(frames) : 0;
  result.ran = frames > 0;
  return result;
}

void Report(benchmark::State& state, const Result& result) {
  state.SetIterationTime(result.p95Us / 1e6);
  state.counters["frames_per_s"] = result.framesPerSecond;
  state.counters["p50_us"] = result.p50Us;
  state.counters["p95_us"] = result.p95Us;
  state.counters["cpu_ms_per_frame"] = result.cpuMsPerFrame;
}

void BM_OurPipeline(benchmark::State& state) {
  if (!TheWorld().ready) {
    state.SkipWithError("no X server or no test receiver");
    return;
  }
  for (auto _ : state) {
    const Result result = TheOurs().run();
    if (!result.ran) {
      state.SkipWithError("the pipeline sent nothing");
      return;
    }
    Report(state, result);
  }
}

void BM_BareChain(benchmark::State& state) {
  if (!TheWorld().ready) {
    state.SkipWithError("no X server or no test receiver");
    return;
  }
  TheOurs();  // the session the bare stream joins
  for (auto _ : state) {
    const Result result = RunBare();
    if (!result.ran) {
      state.SkipWithError("the bare chain sent nothing");
      return;
    }
    Report(state, result);
  }
}

BENCHMARK(BM_OurPipeline)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareChain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  return lumacast::bench::runWithRatio(argc, argv, "BM_OurPipeline/iterations:1/manual_time",
                                       "BM_BareChain/iterations:1/manual_time");
}

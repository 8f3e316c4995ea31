// One-to-many mirroring: the client container mirrors a changing 1080p X
// screen to one unified-protocol test receiver, then to four (each a
// process of its own on a loopback address of its own, over loopback). Each
// receiver client runs its own pipeline (queues, encoder, send thread); the
// clients share one grab of the screen. The screen is grabbed 15 times a
// second so that four encoders keep up on two cores (what reaches each
// receiver is printed as a share of the frames grabbed).
//
// Printed per run: CPU time per captured frame (the process's, without the
// thread that animates the screen) and the cost of each stage per captured
// frame: the grab and the hand-out to the clients' queues (the grab's
// thread), encoding (the encode threads), sending (the screen-send threads)
// and the rest (the SDK's session threads, the engine). "ratio:" is the CPU
// time per captured frame to four receivers over that to one.
#include <QCoreApplication>
#include <QTest>
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "engine/desktop_client.h"
#include "engine/desktop_client_container.h"
#include "engine/shared_screen_capture.h"
#include "mirroring_kit.h"
#include "ratio_main.h"
#include "support/readiness.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kGrabsPerSecond = 15;
constexpr int kReceivers = 4;
constexpr auto kWarmUp = 3s;
constexpr auto kMeasured = 12s;

struct World {
  World() : screen(kWidth, kHeight) {
    if (!screen.ready()) return;
    SharedScreenCapture::setFrameRate(kGrabsPerSecond);
    for (int i = 0; i < kReceivers; ++i) {
      receivers.push_back(std::make_unique<benchkit::UpReceiver>(benchkit::LoopbackAddress(2 + i)));
      if (!receivers.back()->ready()) return;
      ports[QString::fromStdString(receivers.back()->address())] = receivers.back()->ports();
    }
    container = std::make_unique<DesktopClientContainer>(nullptr, [this](const QString& key, bool full) {
      const auto found = ports.find(key);
      return new DesktopClient(nullptr, full,
                               benchkit::ClientOptions(found != ports.end() ? found->second : Lumacast2::ReceiverPorts()));
    });
    ready = true;
  }
  benchkit::AnimatedScreen screen;
  benchkit::Secrets secrets;
  std::vector<std::unique_ptr<benchkit::UpReceiver>> receivers;
  std::map<QString, Lumacast2::ReceiverPorts> ports;
  std::unique_ptr<DesktopClientContainer> container;
  bool ready = false;
};

World& TheWorld() {
  static World world;
  return world;
}

struct Result {
  double cpuMsPerFrame = 0;
  std::map<std::string, double> stageMsPerFrame;
  double delivered = 0;  // frames reaching each receiver, as a share of the grabs
  double grabsPerSecond = 0;
  bool ran = false;
};

double Stage(const std::map<std::string, double>& before, const std::map<std::string, double>& after,
             const std::string& name) {
  const auto a = after.find(name);
  const auto b = before.find(name);
  return (a == after.end() ? 0 : a->second) - (b == before.end() ? 0 : b->second);
}

Result Mirror(int receivers) {
  Result result;
  World& world = TheWorld();
  std::vector<std::unique_ptr<Device>> devices;
  for (int i = 0; i < receivers; ++i) {
    devices.push_back(std::make_unique<Device>(QStringLiteral("receiver"),
                                               QString::fromStdString(world.receivers[i]->address())));
    world.container->login(devices.back().get(), QString());
    if (!world.container->isConnected(devices.back()->getIp())) return result;
  }
  for (const auto& device : devices) world.container->startMirroring(device.get());
  std::this_thread::sleep_for(kWarmUp);

  auto sentNow = [&] {
    std::uint64_t sent = 0;
    for (const auto& device : devices)
      if (DesktopClient* client = world.container->clientFor(device->getIp())) sent += client->pipelineStats().sent;
    return sent;
  };
  const auto threads0 = benchkit::CpuByThreadName();
  const double cpu0 = benchkit::ProcessCpuSeconds() - world.screen.drawingCpuSeconds();
  const double drawing0 = world.screen.drawingCpuSeconds();
  const std::uint64_t grabs0 = SharedScreenCapture::framesGrabbed();
  const std::uint64_t sent0 = sentNow();
  const auto start = Clock::now();
  std::this_thread::sleep_for(kMeasured);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = benchkit::ProcessCpuSeconds() - world.screen.drawingCpuSeconds() - cpu0;
  const double drawing = world.screen.drawingCpuSeconds() - drawing0;
  const std::uint64_t grabs = SharedScreenCapture::framesGrabbed() - grabs0;
  const std::uint64_t sent = sentNow() - sent0;
  const auto threads1 = benchkit::CpuByThreadName();

  for (const auto& device : devices) world.container->stopMirroring(device.get());
  for (const auto& device : devices) world.container->logout(device.get());
  testsupport::waitUntil(
      [&] {
        QCoreApplication::processEvents();
        return world.container->clientKeys().size() == 1;
      },
      30s);
  if (grabs == 0) return result;
  const double perFrame = 1000.0 / static_cast<double>(grabs);
  result.cpuMsPerFrame = cpu * perFrame;
  double named = 0;
  for (const char* stage : {"ScreenGrab", "EncodeThread", "SendScreen"}) {
    const double seconds = Stage(threads0, threads1, stage);
    named += seconds;
    result.stageMsPerFrame[stage] = seconds * perFrame;
  }
  result.stageMsPerFrame["other"] = (cpu - named) * perFrame;
  (void)drawing;
  result.delivered = static_cast<double>(sent) / static_cast<double>(grabs) / receivers;
  result.grabsPerSecond = static_cast<double>(grabs) / seconds;
  result.ran = sent > 0;
  return result;
}

void Run(benchmark::State& state, int receivers) {
  if (!TheWorld().ready) {
    state.SkipWithError("no X server or no test receivers");
    return;
  }
  for (auto _ : state) {
    Result result = Mirror(receivers);
    if (!result.ran) {
      state.SkipWithError("nothing was mirrored");
      return;
    }
    state.SetIterationTime(result.cpuMsPerFrame / 1000.0);
    state.counters["cpu_ms_per_grab"] = result.cpuMsPerFrame;
    state.counters["grab_ms"] = result.stageMsPerFrame["ScreenGrab"];
    state.counters["encode_ms"] = result.stageMsPerFrame["EncodeThread"];
    state.counters["send_ms"] = result.stageMsPerFrame["SendScreen"];
    state.counters["other_ms"] = result.stageMsPerFrame["other"];
    state.counters["delivered"] = result.delivered;
    state.counters["grabs_per_s"] = result.grabsPerSecond;
  }
}

void BM_FourReceivers(benchmark::State& state) { Run(state, kReceivers); }
void BM_OneReceiver(benchmark::State& state) { Run(state, 1); }

BENCHMARK(BM_OneReceiver)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourReceivers)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const int rc = lumacast::bench::runWithRatio(argc, argv, "BM_FourReceivers/iterations:1/manual_time",
                                               "BM_OneReceiver/iterations:1/manual_time");
  TheWorld().container.reset();
  return rc;
}

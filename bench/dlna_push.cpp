// Pushing a clip to a real renderer (gmediarender in a network namespace, as
// in the renderer tests): the time from the push call (MediaSourceByLocalFile
// then Play) until the renderer itself reports PLAYING, beside the renderer's
// own start-up for the same URL set and played by the same two actions
// posted in-process. Both are timed by the same poller asking the renderer
// for its transport state every 10 ms. Median of 10 each; "ratio:" is ours
// over the in-process actions. The same two actions posted by curl are timed
// as well and printed as an extra line (curl's own process start is most of
// that figure). Needs root (namespaces).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "dlna/kt_controller.h"
#include "dlna/media_tables.h"
#include "dlna/pseudo_web_server.h"
#include "dlna/video_info.h"
#include "dlna/support/renderer_lab.h"
#include "dlna/support/scratch.h"
#include "foundation/wide_text.h"
#include "support/peer_process.h"
#include "support/readiness.h"

namespace {

using Clock = std::chrono::steady_clock;
using dlnatest::RendererLab;

// One AVTransport action posted in-process on a fresh connection, read to
// its end: the reply, empty on failure. Polling this way costs no more than
// the renderer's answer.
std::string Soap(const std::string& action, const std::string& arguments = "") {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(49494);
  inet_pton(AF_INET, RendererLab::rendererAddress().c_str(), &address.sin_addr);
  timeval limit{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string type = dlnatest::ServiceType("AVTransport");
    const std::string body = dlnatest::SoapEnvelope("AVTransport", action, arguments);
    const std::string request = "POST /upnp/control/rendertransport1 HTTP/1.1\r\nHost: " +
                                RendererLab::rendererAddress() +
                                ":49494\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nSOAPACTION: \"" + type + "#" +
                                action + "\"\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0 && reply.size() < 65536;)
        reply.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return reply;
}

std::string TransportState() { return RendererLab::value(Soap("GetTransportInfo"), "CurrentTransportState"); }

// One AVTransport action posted by curl. This thread is in the client
// namespace already, and so is the curl it starts.
void CurlSoap(const std::string& action, const std::string& arguments) {
  const std::string type = dlnatest::ServiceType("AVTransport");
  const std::string body = dlnatest::SoapEnvelope("AVTransport", action, arguments);
  testsupport::runTool({"curl", "-s", "-o", "/dev/null", "--max-time", "5", "-H",
                        "Content-Type: text/xml; charset=\"utf-8\"", "-H",
                        "SOAPACTION: \"" + type + "#" + action + "\"", "--data-binary", body,
                        "http://" + RendererLab::rendererAddress() + ":49494/upnp/control/rendertransport1"},
                       std::chrono::seconds(10));
}

// Time from now until the renderer reports PLAYING (polled every 10 ms on a
// thread of its own while the caller goes on).
class PlayingWatch {
 public:
  // The renderer must not be playing yet; the clock starts after that check.
  PlayingWatch() : ready_(TransportState() != "PLAYING"), start_(Clock::now()), poller_([this] { Poll(); }) {}
  ~PlayingWatch() {
    stop_ = true;
    poller_.join();
  }
  // Seconds until PLAYING, or a negative number when it never came within 30 s.
  double Wait() {
    poller_.join();
    poller_ = std::thread([] {});
    return seconds_;
  }

 private:
  void Poll() {
    while (ready_ && !stop_ && Clock::now() - start_ < std::chrono::seconds(30)) {
      if (TransportState() == "PLAYING") {
        seconds_ = std::chrono::duration<double>(Clock::now() - start_).count();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  const bool ready_;
  Clock::time_point start_;
  std::atomic<bool> stop_{false};
  double seconds_ = -1;
  std::thread poller_;
};

struct Lab {
  dlnatest::ScratchDir dir;
  RendererLab renderer;
  std::string clip;
  std::string clipUrl;  // the same clip published for curl
  std::unique_ptr<dlna::iDLNA> client;
  std::string error;

  Lab() {
    if (!renderer.skipReason().empty()) {
      error = renderer.skipReason();
      return;
    }
    clip = dir.file("clip.mp4");
    if (!dlnatest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-f", "lavfi", "-i",
                           "sine=frequency=440", "-t", "30", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                           "yuv420p", "-c:a", "aac", clip})) {
      error = "ffmpeg could not make the clip";
      return;
    }
    client = std::make_unique<dlna::iDLNA>();
    client->DeviceDiscover(RendererLab::rendererAddress());
    if (client->ConnectOpen(RendererLab::rendererAddress()) != 0) {
      error = "no renderer within the connect time";
      return;
    }
  }
  // A fresh session on a stopped renderer for the next push. A session ends
  // once its renderer stops (the stop detector's end), so after the stop the
  // old one is left to end and a new one is opened, outside the timing.
  bool FreshSession() {
    const bool wasConnected = client->IsConnected();
    Reset();
    if (wasConnected)
      testsupport::waitUntil([&] { return !client->IsConnected(); }, std::chrono::seconds(15));
    if (!client->IsConnected() && client->ConnectOpen(RendererLab::rendererAddress()) != 0) return false;
    return TransportState() != "PLAYING";
  }
  // Stops the renderer and waits until it says so, between two measurements.
  void Reset() {
    renderer.soap("AVTransport", "Stop");
    testsupport::waitUntil([] { return TransportState() != "PLAYING"; }, std::chrono::seconds(10));
  }
};

Lab* gLab = nullptr;

void BM_PushToPlaying(benchmark::State& state) {
  if (!gLab->error.empty()) {
    state.SkipWithError(gLab->error.c_str());
    return;
  }
  for (auto _ : state) {
    if (!gLab->FreshSession()) {
      state.SkipWithError("no session with the renderer");
      return;
    }
    PlayingWatch watch;
    const auto start = Clock::now();
    const int pushed = gLab->client->MediaSourceByLocalFile(Utf8ToWide(gLab->clip), RendererLab::clientAddress(),
                                                            dlna::kDefaultMediaPort, dlna::kMediaVideo);
    const auto afterPush = Clock::now();
    const int played = pushed == 0 ? gLab->client->Play() : pushed;
    const auto afterPlay = Clock::now();
    const double seconds = watch.Wait();
    // Where the time goes: the two calls themselves, beside the whole.
    state.counters["push_ms"] = std::chrono::duration<double, std::milli>(afterPush - start).count();
    state.counters["play_ms"] = std::chrono::duration<double, std::milli>(afterPlay - afterPush).count();
    if (played != 0 || seconds < 0) {
      state.SkipWithError(("push failed: " + std::to_string(played)).c_str());
      return;
    }
    state.SetIterationTime(seconds);
  }
}

// The renderer's own start-up: a stopped renderer is given the clip's URL
// and told to play by start; the time until it says PLAYING.
void RendererStartUp(benchmark::State& state, void (*post)(const std::string& action, const std::string& arguments)) {
  if (!gLab->error.empty()) {
    state.SkipWithError(gLab->error.c_str());
    return;
  }
  for (auto _ : state) {
    gLab->Reset();
    PlayingWatch watch;
    post("SetAVTransportURI", dlnatest::SetUriArguments(gLab->clipUrl));
    post("Play", "<Speed>1</Speed>");
    const double seconds = watch.Wait();
    if (seconds < 0) {
      state.SkipWithError("the renderer never played");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

// What the push does beside the two actions, each alone: reading the clip's
// media information, and the Stop action it sends first.
void BM_MediaInfoOfTheClip(benchmark::State& state) {
  if (!gLab->error.empty()) {
    state.SkipWithError(gLab->error.c_str());
    return;
  }
  for (auto _ : state) {
    dlna::CVideoInfo info;
    benchmark::DoNotOptimize(info.Open(Utf8ToWide(gLab->clip)));
    info.Close();
  }
}

void BM_StopAction(benchmark::State& state) {
  if (!gLab->error.empty()) {
    state.SkipWithError(gLab->error.c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Soap("Stop"));
}

void BM_CurlToPlaying(benchmark::State& state) { RendererStartUp(state, CurlSoap); }
// The same two actions posted in-process.
void BM_SoapToPlaying(benchmark::State& state) {
  RendererStartUp(state, [](const std::string& action, const std::string& arguments) { Soap(action, arguments); });
}

BENCHMARK(BM_PushToPlaying)->UseManualTime()->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlToPlaying)->UseManualTime()->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoapToPlaying)->UseManualTime()->Iterations(1)->Repetitions(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MediaInfoOfTheClip)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopAction)->Iterations(10)->Unit(benchmark::kMillisecond);

// Keeps the medians of the repetitions.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  double Median(const std::string& name) const {
    auto it = medians_.find(name);
    return it == medians_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Lab lab;
  gLab = &lab;
  if (lab.error.empty()) {
    // The reference plays the very file, served by the same server.
    char path[dlna::kPwsUrlPathBuffer] = {0};
    dlna::BuiltInPws().registerW(Utf8ToWide(lab.clip).c_str(), path);
    lab.clipUrl = "http://" + RendererLab::clientAddress() + ":" + std::to_string(dlna::kDefaultMediaPort) + path;
  }
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double ours = reporter.Median("BM_PushToPlaying");
  const double reference = reporter.Median("BM_SoapToPlaying");
  gLab = nullptr;
  if (ours <= 0 || reference <= 0) {
    std::fprintf(stderr, "ratio: benchmarks did not run (%s)\n", lab.error.c_str());
    return 1;
  }
  // curl's own start (some 100 ms here) is most of its figure: shown beside,
  // not compared with.
  const double curl = reporter.Median("BM_CurlToPlaying");
  if (curl > 0) std::printf("over curl: %.3f (%.1f ms / %.1f ms)\n", ours / curl, ours, curl);
  std::printf("ratio: %.3f (%.1f ms / %.1f ms)\n", ours / reference, ours, reference);
  return 0;
}

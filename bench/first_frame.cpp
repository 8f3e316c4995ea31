// First frame: from exec of `lumacast -F -IP <receiver>` to the first
// picture the receiver reports, with no instance running (cold) and handed
// to an instance that runs already (warm). Beside each, a reference:
//   cold: qmlscene showing an empty window (exec to its first frame) plus
//         the same log-in and first picture done by a minimal program
//         through the facade API (first_frame_reference, exec to the
//         receiver's report);
//   warm: that program alone.
// The receiver is the first-generation test receiver on the receivers' own
// ports; everything runs in a network namespace of the benchmark's own and
// on an Xvfb of its own; the clock stops when the receiver's line is read.
// Prints the medians of each side and "ratio: X" for both cases (the larger
// last).
//
//   build/release/bench/first_frame [--benchmark_repetitions=N]

#include "program_kit.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace programkit;

constexpr auto kLimit = std::chrono::seconds(60);
const char* const kAddress = "127.0.0.5";
const char* const kImageLine = "\"ev\":\"image\"";
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

struct Lab {
    std::string scratch;
    std::unique_ptr<Display> display;
    std::unique_ptr<Child> receiver;
    std::vector<double> lumacastCold, referenceCold, lumacastWarm, referenceWarm;
};

Lab* lab = nullptr;

// A log file of its own for each child.
std::string logFor(const std::string& name)
{
    static int count = 0;
    return lab->scratch + "/" + name + "-" + std::to_string(++count) + ".log";
}

// The receiver's next image line after this point, on the benchmark's clock.
bool nextImage(std::size_t from, Clock::time_point* when)
{
    std::size_t at = 0;
    if (!lab->receiver->waitFor(kImageLine, from, kLimit, &at))
        return false;
    *when = Clock::now();
    return true;
}

// Waits until the receiver saw the sender's connections close.
void receiverIdle(std::size_t from)
{
    lab->receiver->waitFor("\"ev\":\"closed\"", from, std::chrono::seconds(10));
    // Whatever else the end of the session sends.
    lab->receiver->pump(200);
}

std::map<std::string, std::string> lumacastEnvironment()
{
    auto env = programEnvironment(lab->scratch + "/lumacast", lab->display->name());
    return env;
}

// exec of `lumacast -F -IP` to the receiver's first image line.
double lumacastToImage(const std::vector<std::string>& extra = {})
{
    std::vector<std::string> argv {LUMACAST_PROGRAM, "-F", "-IP", kAddress};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const std::size_t from = lab->receiver->size();
    const Clock::time_point begin = Clock::now();
    Child program(argv, lumacastEnvironment(), logFor("lumacast"));
    Clock::time_point seen;
    if (!nextImage(from, &seen))
        throw std::runtime_error("no image from lumacast: " + program.text().substr(0, 2000));
    program.reap(kLimit);  // a second start ends by itself; a first one is ended below
    return ms(seen - begin);
}

double qmlsceneToFirstFrame()
{
    const std::string qml = lab->scratch + "/empty.qml";
    std::ofstream(qml) << "import QtQuick 2.15\n"
                          "import QtQuick.Window 2.15\n"
                          "Window {\n"
                          "    visible: true; width: 410; height: 640; title: \"empty\"\n"
                          "    property bool drawn: false\n"
                          "    onFrameSwapped: if (!drawn) { drawn = true; console.log(\"first frame\"); Qt.quit() }\n"
                          "}\n";
    const Clock::time_point begin = Clock::now();
    Child scene({"/usr/lib/qt5/bin/qmlscene", qml}, programEnvironment(lab->scratch + "/qmlscene", lab->display->name()),
                logFor("qmlscene"));
    if (!scene.waitFor("first frame", 0, kLimit))
        throw std::runtime_error("no first frame from qmlscene: " + scene.text().substr(0, 2000));
    const double took = ms(Clock::now() - begin);
    scene.reap(kLimit);
    return took;
}

double referenceToImage()
{
    const std::size_t from = lab->receiver->size();
    const Clock::time_point begin = Clock::now();
    Child program({REFERENCE_PROGRAM, kAddress, std::to_string(kWidth), std::to_string(kHeight)},
                  programEnvironment(lab->scratch + "/reference", lab->display->name()), logFor("reference"));
    Clock::time_point seen;
    if (!nextImage(from, &seen))
        throw std::runtime_error("no image from the reference: " + program.text().substr(0, 2000));
    const std::size_t closing = lab->receiver->size();
    program.stop(std::chrono::seconds(10));
    receiverIdle(closing);
    return ms(seen - begin);
}

// Ends a first instance the way a user does and waits until the receiver
// saw it go.
void quitLumacast(Child& program)
{
    const std::size_t closing = lab->receiver->size();
    Child quit({LUMACAST_PROGRAM, "-X"}, lumacastEnvironment(), logFor("quit"));
    quit.reap(kLimit);
    program.reap(kLimit);
    receiverIdle(closing);
}

void BM_LumacastCold(benchmark::State& state)
{
    for (auto _ : state) {
        const std::size_t from = lab->receiver->size();
        const Clock::time_point begin = Clock::now();
        Child program({LUMACAST_PROGRAM, "-F", "-IP", kAddress}, lumacastEnvironment(), logFor("lumacast"));
        Clock::time_point seen;
        if (!nextImage(from, &seen)) {
            state.SkipWithError(("no image from lumacast: " + program.text().substr(0, 2000)).c_str());
            return;
        }
        const double took = ms(seen - begin);
        state.SetIterationTime(took / 1000.0);
        lab->lumacastCold.push_back(took);
        quitLumacast(program);
    }
}

void BM_ReferenceCold(benchmark::State& state)
{
    for (auto _ : state) {
        const double took = qmlsceneToFirstFrame() + referenceToImage();
        state.SetIterationTime(took / 1000.0);
        lab->referenceCold.push_back(took);
    }
}

void BM_LumacastWarm(benchmark::State& state)
{
    // The instance the starts hand their command to: running, idle. Its
    // log on its terminal says when it listens for them.
    Child first({LUMACAST_PROGRAM, "-consolelogging"}, lumacastEnvironment(), logFor("first"));
    if (!first.waitFor("listen ret:1", 0, kLimit)) {
        state.SkipWithError(("lumacast did not start: " + first.text().substr(0, 2000)).c_str());
        return;
    }
    for (auto _ : state) {
        const double took = lumacastToImage();
        state.SetIterationTime(took / 1000.0);
        lab->lumacastWarm.push_back(took);
        // Logged out again for the next round.
        state.PauseTiming();
        const std::size_t closing = lab->receiver->size();
        Child logout({LUMACAST_PROGRAM, "-O"}, lumacastEnvironment(), logFor("logout"));
        logout.reap(kLimit);
        receiverIdle(closing);
        state.ResumeTiming();
    }
    quitLumacast(first);
}

void BM_ReferenceWarm(benchmark::State& state)
{
    for (auto _ : state) {
        const double took = referenceToImage();
        state.SetIterationTime(took / 1000.0);
        lab->referenceWarm.push_back(took);
    }
}

BENCHMARK(BM_LumacastCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReferenceCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LumacastWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReferenceWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (access(LUMACAST_PROGRAM, X_OK) != 0 || access(RECEIVER_PROGRAM, X_OK) != 0 ||
        access(REFERENCE_PROGRAM, X_OK) != 0) {
        std::fprintf(stderr, "first_frame: the program, the receiver or the reference is not built\n");
        return 1;
    }
    std::string why;
    if (!ownNetwork(&why)) {
        std::fprintf(stderr, "first_frame: %s (run it as root)\n", why.c_str());
        return 1;
    }
    try {
        Lab here;
        lab = &here;
        here.scratch = makeScratch("first-frame");
        here.display = std::make_unique<Display>();
        if (!here.display->ready())
            throw std::runtime_error("Xvfb did not start (package xvfb)");
        here.receiver = std::make_unique<Child>(
            std::vector<std::string> {RECEIVER_PROGRAM, "--bind", kAddress, "--command-port", "3268", "--image-port",
                                      "515", "--audio-port", "1688"},
            std::map<std::string, std::string> {}, here.scratch + "/receiver.log");
        if (!here.receiver->waitFor("\"ready\":true", 0, kLimit))
            throw std::runtime_error("the receiver did not start: " + here.receiver->text());

        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();

        const double lumacastCold = median(here.lumacastCold), referenceCold = median(here.referenceCold);
        const double lumacastWarm = median(here.lumacastWarm), referenceWarm = median(here.referenceWarm);
        std::printf("cold: lumacast %.0f ms, reference %.0f ms (median)\n", lumacastCold, referenceCold);
        std::printf("warm: lumacast %.0f ms, reference %.0f ms (median)\n", lumacastWarm, referenceWarm);
        here.receiver->stop(std::chrono::seconds(10));
        here.display.reset();
        removeTree(here.scratch);
        lab = nullptr;
        if (lumacastCold <= 0 || referenceCold <= 0 || lumacastWarm <= 0 || referenceWarm <= 0) {
            std::fprintf(stderr, "ratio: a benchmark did not run\n");
            return 1;
        }
        const double cold = lumacastCold / referenceCold;
        const double warm = lumacastWarm / referenceWarm;
        std::printf("ratio cold: %.3f\nratio warm: %.3f\n", cold, warm);
        std::printf("ratio: %.3f\n", std::max(cold, warm));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "first_frame: %s\n", e.what());
        return 1;
    }
}

// GUI stall: the longest time the window's thread is held while the
// controller works with receivers and a renderer that keep it waiting. The
// controller runs over the real engine (the desktop client container with
// real SDK API objects; the PC's capture and desktop services are the
// tests' stand-ins) on this program's main thread, where a stall probe
// beats every 5 ms. Scenarios, each with a controller of its own:
//   login-silent      a log-in to an address whose receiver ports listen
//                     but never answer (for 2 s of it)
//   login-nothing     a log-in where nothing listens (until it failed)
//   stop-unacked      Stop while mirroring to the first-generation test
//                     receiver once it stopped acknowledging the images
//   disconnect-unacked  the same with Disconnect (the log-out)
//   dlna-silent       a video pushed to a renderer that takes every action
//                     and answers none (until it took the URI, then 1.5 s)
// and the quit in each of those states (until the controller says it is
// done; the destruction that follows is printed beside it). The reference
// is a fixed 50 ms, the longest hold a window may have without feeling
// stuck: ratio = the longest gap of all / 50 ms (target 1.0 or less).
//
//   build/release/bench/gui_stall [--benchmark_repetitions=N]

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "program_kit.h"

#include "app/controller.h"
#include "app/gui_stall_probe.h"
#include "dlna/support/renderer_lab.h"
#include "dlna/support/scratch.h"
#include "engine/client_info.h"
#include "engine/desktop_client.h"
#include "engine/desktop_client_container.h"
#include "facade/api/lumacast2_client_api.h"
#include "support/engine_fakes.h"
#include "support/files.h"
#include "support/peer_process.h"
#include "support/readiness.h"
#include "support/scratch_dir.h"

namespace {

constexpr double kReferenceMs = 50.0;
constexpr int kWaitMs = 30000;

// Sockets on 127.0.0.1: listening and never accepting (silent), or bound
// and not listening (a connect is refused).
class Ports {
public:
    explicit Ports(bool listening)
    {
        ports_.lmc1.command = {open(listening)};
        ports_.lmc1.imageBlock = {};
        ports_.unifiedControl = open(listening);
        ports_.lmc2 = open(listening);
    }
    ~Ports()
    {
        for (int fd : fds_)
            ::close(fd);
    }
    Lumacast2::ReceiverPorts ports() const { return ports_; }

private:
    std::uint16_t open(bool listening)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            (listening && ::listen(fd, 8) != 0) ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::fprintf(stderr, "gui_stall: no loopback socket\n");
            std::exit(1);
        }
        fds_.push_back(fd);
        return ntohs(address.sin_port);
    }

    std::vector<int> fds_;
    Lumacast2::ReceiverPorts ports_;
};

// The first-generation test receiver on kernel-chosen ports of 127.0.0.1.
class Lmc1Receiver {
public:
    explicit Lmc1Receiver(const std::string& folder)
    {
        testsupport::PeerOptions options;
        options.stdinPipe = true;
        options.logPath = folder + "/receiver.log";
        log_ = options.logPath;
        process_ = std::make_unique<testsupport::PeerProcess>(
            std::vector<std::string> {RECEIVER_PROGRAM, "--command-port", "0", "--image-port", "0", "--audio-port",
                                      "0"},
            options);
        if (!testsupport::waitForLine(log_, "\"ready\":true", std::chrono::seconds(30), process_.get()))
            return;
        const std::string text = testsupport::readFile(log_);
        ports_.lmc1.command = {number(text, "\"command\":[")};
        ports_.lmc1.imageBlock = {number(text, "\"image\":[")};
        ports_.lmc1.audio = number(text, "\"audio\":");
        ports_.unifiedControl = refused_.ports().unifiedControl;
        ports_.lmc2 = refused_.ports().lmc2;
        ready_ = ports_.lmc1.command[0] && ports_.lmc1.imageBlock[0];
    }
    bool ready() const { return ready_; }
    Lumacast2::ReceiverPorts ports() const { return ports_; }
    bool waitFor(const std::string& text) const
    {
        return testsupport::waitForLine(log_, text, std::chrono::seconds(30), process_.get());
    }
    void say(const std::string& line) { process_->writeStdin(line + "\n"); }

private:
    static std::uint16_t number(const std::string& text, const std::string& after)
    {
        const size_t at = text.find(after);
        return at == std::string::npos ? 0 : static_cast<std::uint16_t>(std::atoi(text.c_str() + at + after.size()));
    }

    Ports refused_ {false};
    std::string log_;
    std::unique_ptr<testsupport::PeerProcess> process_;
    Lumacast2::ReceiverPorts ports_;
    bool ready_ = false;
};

// A controller over the real engine, whose receivers are at these ports, and
// the probe on this thread.
class Bench {
public:
    Bench(const Lumacast2::ReceiverPorts& ports, const std::string& home)
    {
        ::mkdir(home.c_str(), 0700);
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            setenv(name, home.c_str(), 1);
        auto kits = kits_;
        auto* container = new DesktopClientContainer(nullptr, [ports, kits](const QString&, bool full) {
            auto kit = std::make_shared<enginetest::FakeKit>();
            DesktopClient::Options options = kit->options(Lumacast2::PROTOCOL_TYPE_LMCV1);
            delete options.api;
            kit->api = nullptr;
            auto* api = new Lumacast2::Lumacast2ClientAPI;
            api->SetReceiverPorts(ports);
            options.api = api;
            {
                std::lock_guard<std::mutex> guard(kits->lock);
                kits->all.push_back(kit);
            }
            return new DesktopClient(nullptr, full, std::move(options));
        });
        engine = container;
        ctrl = std::make_unique<Controller>(nullptr, container);
        probe.start();
    }
    ~Bench()
    {
        stopFrames();
        ctrl.reset();
    }

    void startFrames()
    {
        framing_ = true;
        frames_ = std::thread([this] {
            std::uint8_t seed = 0;
            while (framing_.load()) {
                std::vector<std::shared_ptr<enginetest::FakeKit>> all;
                {
                    std::lock_guard<std::mutex> guard(kits_->lock);
                    all = kits_->all;
                }
                for (auto& kit : all)
                    enginetest::Deliver(*kit->screen, 640, 360, seed);
                ++seed;
                std::this_thread::sleep_for(std::chrono::milliseconds(33));
            }
        });
    }
    void stopFrames()
    {
        framing_ = false;
        if (frames_.joinable())
            frames_.join();
    }

    // The quit: the longest gap until the controller is done, and (in
    // *destroyMs) how long its destruction then took.
    double quit(double* destroyMs)
    {
        probe.reset();
        QEventLoop loop;
        QObject::connect(ctrl.get(), &Controller::quitFinished, &loop, [&loop] { loop.quit(); });
        QTimer::singleShot(0, ctrl.get(), [this] { ctrl->quit(); });
        QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        const double gap = static_cast<double>(probe.longestGapMs());
        QElapsedTimer clock;
        clock.start();
        stopFrames();
        ctrl.reset();
        *destroyMs = static_cast<double>(clock.elapsed());
        return gap;
    }

    struct Kits {
        std::mutex lock;
        std::vector<std::shared_ptr<enginetest::FakeKit>> all;
    };
    std::shared_ptr<Kits> kits_ = std::make_shared<Kits>();
    std::atomic<bool> framing_ {false};
    std::thread frames_;
    DesktopClientContainer* engine = nullptr;
    std::unique_ptr<Controller> ctrl;
    GuiStallProbe probe;
};

std::string scratch;
std::map<std::string, std::vector<double>> gaps;
std::map<std::string, std::vector<double>> destructions;

void record(benchmark::State& state, const std::string& name, double gap)
{
    gaps[name].push_back(gap);
    state.SetIterationTime(gap / 1000.0);
}

std::string home(const std::string& name)
{
    static int count = 0;
    return scratch + "/" + name + "-" + std::to_string(++count);
}

void BM_LoginSilent(benchmark::State& state)
{
    for (auto _ : state) {
        Ports silent(true);
        Bench bench(silent.ports(), home("login-silent"));
        bench.ctrl->login("127.0.0.1");
        QTest::qWait(2000);
        record(state, "login-silent", static_cast<double>(bench.probe.longestGapMs()));
        double destroy = 0;
        gaps["quit login-silent"].push_back(bench.quit(&destroy));
        destructions["quit login-silent"].push_back(destroy);
    }
}

void BM_LoginNothing(benchmark::State& state)
{
    for (auto _ : state) {
        Ports refused(false);
        Bench bench(refused.ports(), home("login-nothing"));
        QSignalSpy notes(bench.ctrl.get(), &Controller::notifyEvent);
        bench.ctrl->login("127.0.0.1");
        if (!QTest::qWaitFor([&] { return notes.count() > 0; }, kWaitMs)) {
            state.SkipWithError("the log-in never failed");
            return;
        }
        record(state, "login-nothing", static_cast<double>(bench.probe.longestGapMs()));
        bench.ctrl->login("127.0.0.1");
        double destroy = 0;
        gaps["quit login-nothing"].push_back(bench.quit(&destroy));
        destructions["quit login-nothing"].push_back(destroy);
    }
}

// Mirrors to the first-generation receiver, which then stops
// acknowledging; `logout` chooses Disconnect over Stop.
void stopUnacknowledged(benchmark::State& state, bool logout)
{
    const std::string name = logout ? "disconnect-unacked" : "stop-unacked";
    for (auto _ : state) {
        const std::string folder = home(name);
        ::mkdir(folder.c_str(), 0700);
        Lmc1Receiver receiver(folder);
        if (!receiver.ready()) {
            state.SkipWithError("the first-generation test receiver did not start");
            return;
        }
        Bench bench(receiver.ports(), folder + "/home");
        QSignalSpy success(bench.ctrl.get(), &Controller::loginSuccess);
        bench.ctrl->login("127.0.0.1");
        if (!QTest::qWaitFor([&] { return success.count() > 0; }, kWaitMs)) {
            state.SkipWithError("no log-in");
            return;
        }
        bench.startFrames();
        bench.ctrl->startMirroring("127.0.0.1");
        if (!receiver.waitFor("\"ev\":\"image\"")) {
            state.SkipWithError("no image at the receiver");
            return;
        }
        receiver.say("image-ack hold");
        receiver.say("audio-ack hold");
        QTest::qWait(1500);
        bench.probe.reset();
        DesktopClient* client = bench.engine->clientFor("127.0.0.1");
        ClientInfo* info = client ? client->getClientInfo() : nullptr;
        if (logout)
            bench.ctrl->logout("127.0.0.1");
        else
            bench.ctrl->stopMirroring("127.0.0.1");
        const bool done =
            logout ? QTest::qWaitFor([&] { return bench.engine->clientKeys() == QStringList {"DEFAULT"}; }, kWaitMs)
                   : QTest::qWaitFor([&] { return !info || info->streamState() == ClientInfo::STREAM_STOP; }, kWaitMs);
        if (!done) {
            state.SkipWithError(logout ? "the log-out never ended" : "the stop never ended");
            return;
        }
        record(state, name, static_cast<double>(bench.probe.longestGapMs()));
        if (!logout) {
            // The quit while mirroring to the receiver that stopped acknowledging.
            bench.ctrl->startMirroring("127.0.0.1");
            QTest::qWait(1500);
        }
        double destroy = 0;
        gaps["quit " + name].push_back(bench.quit(&destroy));
        destructions["quit " + name].push_back(destroy);
    }
}

void BM_StopUnacknowledged(benchmark::State& state) { stopUnacknowledged(state, false); }
void BM_DisconnectUnacknowledged(benchmark::State& state) { stopUnacknowledged(state, true); }

// After a first-generation log-in (which starts the search for the
// receiver's renderer, as in the program), in the renderer lab's namespace.
void BM_DlnaSilent(benchmark::State& state)
{
    for (auto _ : state) {
        dlnatest::ScriptedRenderer scripted;
        dlnatest::RendererLab lab(scripted);
        if (!lab.skipReason().empty()) {
            state.SkipWithError(lab.skipReason().c_str());
            return;
        }
        lab.script(R"({"silent": ["SetAVTransportURI", "Play"]})");
        const std::string clip = lab.scratch() + "/clip.mp4";
        if (!dlnatest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "2", "-c:v", "libx264",
                               "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip})) {
            state.SkipWithError("ffmpeg cannot make the clip");
            return;
        }
        const std::string folder = home("dlna");
        ::mkdir(folder.c_str(), 0700);
        Lmc1Receiver receiver(folder);
        if (!receiver.ready()) {
            state.SkipWithError("the first-generation test receiver did not start");
            return;
        }
        Bench bench(receiver.ports(), folder + "/home");
        QSignalSpy success(bench.ctrl.get(), &Controller::loginSuccess);
        bench.ctrl->login("127.0.0.1");
        if (!QTest::qWaitFor([&] { return success.count() > 0; }, kWaitMs)) {
            state.SkipWithError("no log-in");
            return;
        }
        bench.probe.reset();
        const QString renderer = QString::fromStdString(dlnatest::RendererLab::rendererAddress());
        bench.ctrl->setDlnaVideo(renderer, QUrl::fromLocalFile(QString::fromStdString(clip)).toString());
        if (!QTest::qWaitFor([&] { return lab.actionCount("AVTransport SetAVTransportURI") > 0; }, kWaitMs)) {
            state.SkipWithError("the renderer was never reached");
            return;
        }
        QTest::qWait(1500);
        record(state, "dlna-silent", static_cast<double>(bench.probe.longestGapMs()));
        double destroy = 0;
        gaps["quit dlna-silent"].push_back(bench.quit(&destroy));
        destructions["quit dlna-silent"].push_back(destroy);
    }
}

// The media push first: the search for renderers is the process's one, made
// where the first log-in that needs it runs.
BENCHMARK(BM_DlnaSilent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoginSilent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoginNothing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StopUnacknowledged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DisconnectUnacknowledged)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (access(RECEIVER_PROGRAM, X_OK) != 0) {
        std::fprintf(stderr, "gui_stall: %s is not built\n", RECEIVER_PROGRAM);
        return 1;
    }
    // A network namespace of its own: a first-generation log-in searches for
    // renderers, which must not reach the machine's network.
    std::string why;
    if (!programkit::ownNetwork(&why)) {
        std::fprintf(stderr, "gui_stall: %s (run it as root)\n", why.c_str());
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testsupport::ScratchDir folder("gui-stall");
    scratch = folder.path();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Each scenario by its worst run; the ratio by the worst scenario.
    double worst = 0;
    for (const auto& [name, values] : gaps) {
        const double longest = *std::max_element(values.begin(), values.end());
        worst = std::max(worst, longest);
        std::printf("%-24s longest gap %6.0f ms (median %4.0f ms)", name.c_str(), longest, median(values));
        auto destroyed = destructions.find(name);
        if (destroyed != destructions.end())
            std::printf(", then destroyed in %4.0f ms (longest)",
                        *std::max_element(destroyed->second.begin(), destroyed->second.end()));
        std::printf("\n");
    }
    if (gaps.size() < 10) {
        std::fprintf(stderr, "ratio: some scenarios did not run\n");
        return 1;
    }
    std::printf("ratio: %.3f\n", worst / kReferenceMs);
    return 0;
}

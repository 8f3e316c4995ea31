// The real `lumacast` as a new user starts it (default settings) under Xvfb,
// in a network namespace of the test's with a first-generation test
// receiver at 127.0.0.5, and a private PulseAudio server playing a tone on
// the user's default sink ("speakers"):
// - `lumacast -F -IP 127.0.0.5` mirrors, and the receiver gets the tone while
//   the speakers' sink carries none of it (the PC's speakers are muted);
// - `-X` quits, and the default sink, every sink's mute and volume and the
//   stream's sink are as they were;
// - a program killed while it holds the mute leaves it in place; the next
//   start (with the mute setting off) puts the set-up back.

#include "app/support/app_test_support.h"
#include "capture/support/pulse_server.h"
#include "capture/support/pulse_state.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace app_test;
using namespace std::chrono_literals;
using capture_test::Describe;
using capture_test::PulseState;
using testsupport::PeerOptions;
using testsupport::PeerProcess;
using testsupport::readFile;
using testsupport::waitUntil;

// Bounds for what must come, never for how fast: sanitized programs on a
// busy machine.
constexpr auto kStartLimit = 120s;
constexpr auto kEventLimit = 60s;
constexpr char kOurSink[] = "lumacast_speakers_muted";

std::string programPath() { return std::string(LUMACAST_BINARY_DIR) + "/src/app/lumacast"; }
std::string receiverPath() { return std::string(LUMACAST_BINARY_DIR) + "/tests/peers/lmc1_test_receiver"; }

bool SameSetUp(const PulseState& a, const PulseState& b)
{
    return a.read && b.read && a.defaultSink == b.defaultSink && a.sinks == b.sinks && a.placement == b.placement &&
           a.levels == b.levels;
}

class ProgramSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(programPath().c_str(), X_OK) != 0)
            GTEST_SKIP() << "lumacast is not built";
        if (!lab_.skipReason().empty())
            GTEST_SKIP() << lab_.skipReason();
        for (const char* tool : {"sox", "paplay", "parec"})
            if (!testsupport::toolAvailable(tool))
                GTEST_SKIP() << tool << " is not installed";
        pulse_ = std::make_unique<capture_test::PulseServer>(std::vector<std::string>{"speakers"});
        if (!pulse_->running())
            GTEST_SKIP() << pulse_->whyNot();
        xvfb_ = std::make_unique<XvfbServer>("1280x800x24");
        if (xvfb_->display().empty())
            GTEST_SKIP() << xvfb_->whyNot();
    }

    std::map<std::string, std::string> environment() const
    {
        auto env = home_.environment();
        env["DISPLAY"] = xvfb_->display();
        env["QT_QPA_PLATFORM"] = "xcb";
        env["QT_QUICK_BACKEND"] = "software";
        env["LIBGL_ALWAYS_SOFTWARE"] = "1";
        env["LC_ALL"] = "C.UTF-8";
        env["LANG"] = "C.UTF-8";
        env["LSAN_OPTIONS"] = "suppressions=" LUMACAST_SOURCE_DIR "/tests/app/program_lsan.supp:print_suppressions=0";
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + home_.file("no-session-bus");
        env["PULSE_SERVER"] = pulse_->server();
        return env;
    }

    std::vector<std::string> inNamespace(std::vector<std::string> argv) const
    {
        argv.insert(argv.begin(), {"ip", "netns", "exec", lab_.client()});
        return argv;
    }

    std::string log(const std::string& name) const { return home_.file(name + ".log"); }

    std::unique_ptr<PeerProcess> start(const std::string& name, const std::vector<std::string>& arguments = {})
    {
        PeerOptions options;
        options.env = environment();
        options.logPath = log(name);
        std::vector<std::string> argv{programPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return std::make_unique<PeerProcess>(inNamespace(argv), options);
    }

    testsupport::RunResult run(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv{programPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return testsupport::runTool(inNamespace(argv), kStartLimit, environment());
    }

    PulseState state() const { return capture_test::ReadPulseState(pulse_->server()); }

    std::vector<double> recordSpeakers()
    {
        return capture_test::RecordSource(pulse_->server(), "speakers.monitor", 1.0, home_.file("speakers.raw"));
    }

    testsupport::NetnsLab lab_{0};
    ScratchHome home_{"program-sound"};
    std::unique_ptr<capture_test::PulseServer> pulse_;
    std::unique_ptr<XvfbServer> xvfb_;
};

TEST_F(ProgramSoundTest, WithDefaultSettingsTheReceiverGetsTheSoundAndTheSetUpComesBackAfterQuitAndCrash)
{
    // The user's set-up: a tone playing on the default sink, at 80 %.
    const std::string tone = home_.file("tone.wav");
    ASSERT_EQ(testsupport::runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "600", "sine",
                                    "1000", "vol", "0.5"})
                  .exitCode,
              0);
    ASSERT_EQ(testsupport::runTool({"pactl", "set-sink-volume", "speakers", "80%"}, 20s,
                                   {{"PULSE_SERVER", pulse_->server()}})
                  .exitCode,
              0);
    PeerOptions playerOptions;
    playerOptions.env = {{"PULSE_SERVER", pulse_->server()}};
    PeerProcess player({"paplay", tone}, playerOptions);
    ASSERT_TRUE(player.started()) << player.error();
    ASSERT_TRUE(waitUntil([&] { return state().placement.size() == 1; }, kEventLimit));
    const PulseState before = state();

    // Mirroring with the default settings.
    const std::string pcm = home_.file("pcm.raw");
    PeerOptions receiverOptions;
    receiverOptions.stdinPipe = true;
    receiverOptions.logPath = home_.file("receiver.log");
    PeerProcess receiver(inNamespace({receiverPath(), "--bind", "127.0.0.5", "--command-port", "3268", "--image-port",
                                      "515", "--audio-port", "1688", "--pcm-dump", pcm}),
                         receiverOptions);
    ASSERT_TRUE(testsupport::waitForLine(receiverOptions.logPath, "\"ready\":true", kEventLimit, &receiver));
    auto first = start("first", {"-F", "-IP", "127.0.0.5"});
    // Two seconds of sound.
    constexpr size_t kBytes = 2 * 44100 * 4;
    ASSERT_TRUE(waitUntil([&] { return readFile(pcm).size() >= kBytes; }, kStartLimit, first.get()))
        << readFile(receiverOptions.logPath).substr(0, 4000);
    const PulseState during = state();
    EXPECT_EQ(during.defaultSink, kOurSink) << Describe(during);
    EXPECT_EQ(during.placement.begin()->second, kOurSink) << Describe(during);
    EXPECT_EQ(during.levels.at("speakers"), before.levels.at("speakers")) << "the user's sink is never touched";
    const std::vector<double> speakers = recordSpeakers();
    ASSERT_FALSE(speakers.empty());
    EXPECT_EQ(capture_test::Rms(speakers), 0.0) << "the speakers' sink carried the tone";
    const std::string received = readFile(pcm);
    const std::vector<double> last =
        capture_test::FirstChannel(received.substr(received.size() - kBytes / 2), 2);
    EXPECT_TRUE(capture_test::IsToneOf(last, 1000, 44100)) << "the receiver got silence (RMS "
                                                          << capture_test::Rms(last) << ")";

    // Quit: the set-up is back by the time the program has ended.
    const testsupport::RunResult quit = run({"-X"});
    EXPECT_EQ(quit.exitCode, 0) << quit.err;
    EXPECT_EQ(first->wait(kStartLimit), 0) << readFile(log("first")).substr(0, 100000);
    first.reset();
    const PulseState afterQuit = state();
    EXPECT_TRUE(SameSetUp(before, afterQuit)) << "before:\n" << Describe(before) << "after:\n" << Describe(afterQuit);

    // Killed while muted: the next start puts the set-up back.
    auto killed = start("killed");
    ASSERT_TRUE(waitUntil([&] { return state().defaultSink == kOurSink; }, kStartLimit, killed.get()))
        << readFile(log("killed")).substr(0, 100000);
    ASSERT_EQ(kill(killed->pid(), SIGKILL), 0);
    EXPECT_EQ(killed->wait(kEventLimit), 128 + SIGKILL);
    killed.reset();
    EXPECT_EQ(state().defaultSink, kOurSink) << "the killed program left its mute in place";
    {
        QSettings settings(QString::fromStdString(home_.configFolder() + "/Velto/lumacast.conf"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("MUTE_LOCAL_VOLUME"), false);
    }
    auto next = start("next");
    EXPECT_TRUE(waitUntil([&] { return SameSetUp(before, state()); }, kStartLimit, next.get()))
        << "before:\n" << Describe(before) << "now:\n" << Describe(state());
    const testsupport::RunResult quitNext = run({"-X"});
    EXPECT_EQ(quitNext.exitCode, 0) << quitNext.err;
    EXPECT_EQ(next->wait(kStartLimit), 0) << readFile(log("next")).substr(0, 100000);
    EXPECT_TRUE(SameSetUp(before, state()));
}

} // namespace

// The speakers muted on a private PulseAudio server, and on PipeWire's
// PulseAudio service: a tone played into the
// user's default sink reaches the sound capture and not the speakers' sink,
// and the set-up (default sink, every sink's mute and volume, where each
// stream plays) is found back afterwards: after the mute ends, after a
// program holding it is killed (at the next start), and across a sound
// server that goes away and comes back.

#include "platform/linux/pulse/speaker_mute.h"

#include "capture/support/pipewire_server.h"
#include "capture/support/pulse_server.h"
#include "capture/support/pulse_state.h"
#include "support/files.h"
#include "support/readiness.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>
#include <tuple>

namespace {

using namespace capture_test;
using namespace std::chrono_literals;
using lumacast::platform::pulse::kMutedSinkName;
using lumacast::platform::pulse::SpeakerMute;
using testsupport::PeerOptions;
using testsupport::PeerProcess;
using testsupport::runTool;
using testsupport::waitUntil;

// Bounds for what must come, never for how fast: a sanitized build on a
// busy machine.
constexpr auto kSettle = 30s;

bool Pactl(const SoundServer& pulse, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"pactl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runTool(argv, 20s, {{"PULSE_SERVER", pulse.server()}}).exitCode == 0;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The sound servers the layer meets: PulseAudio, and PipeWire's PulseAudio
// service.
constexpr char kPulseAudio[] = "PulseAudio";
constexpr char kPipeWire[] = "PipeWire";

class SpeakerMuteBase : public ::testing::Test {
protected:
    virtual std::string kind() const = 0;

    void SetUp() override
    {
        if (!testsupport::toolAvailable("sox") || !testsupport::toolAvailable("paplay") ||
            !testsupport::toolAvailable("parec"))
            GTEST_SKIP() << "sox/paplay/parec not installed (packages sox, pulseaudio-utils)";
        const std::vector<std::string> sinks{"speakers", "other"};
        if (kind() == kPipeWire)
            pulse_ = std::make_unique<PipeWireServer>(sinks);
        else
            pulse_ = std::make_unique<PulseServer>(sinks);
        if (!pulse_->running())
            GTEST_SKIP() << pulse_->whyNot();
        ASSERT_TRUE(testsupport::runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone(), "synth", "120",
                                          "sine", "1000", "vol", "0.5"})
                        .exitCode == 0);
        // A set-up of the user's own to find back: the speakers at 65 %,
        // the other sink muted.
        ASSERT_TRUE(Pactl(*pulse_, {"set-sink-volume", "speakers", "65%"}));
        ASSERT_TRUE(Pactl(*pulse_, {"set-sink-mute", "other", "1"}));
        ASSERT_EQ(mkdir(stateFolder().c_str(), 0700), 0);
    }

    std::string tone() const { return pulse_->dir().file("tone.wav"); }
    std::string stateFolder() const { return pulse_->dir().file("runtime"); }
    std::string stateFile() const
    {
        return SpeakerMute::StateFile(stateFolder(), pulse_->server());
    }

    SpeakerMute::Options options() const
    {
        SpeakerMute::Options o;
        o.server = pulse_->server();
        o.stateFolder = stateFolder();
        return o;
    }

    // A player of the tone; on the default sink when no sink is named.
    PeerProcess& play(const std::string& sink = std::string())
    {
        PeerOptions o;
        o.env = {{"PULSE_SERVER", pulse_->server()}};
        // Each a program of its own to the server (which may remember a
        // program's sink).
        std::vector<std::string> argv{"paplay", "-n", "tone" + std::to_string(players_.size())};
        if (!sink.empty())
            argv.insert(argv.end(), {"-d", sink});
        argv.push_back(tone());
        const size_t before = ReadPulseState(pulse_->server()).placement.size();
        players_.push_back(std::make_unique<PeerProcess>(argv, o));
        EXPECT_TRUE(players_.back()->started()) << players_.back()->error();
        EXPECT_TRUE(waitUntil([&] { return ReadPulseState(pulse_->server()).placement.size() > before; }, kSettle));
        return *players_.back();
    }

    PulseState state() const { return ReadPulseState(pulse_->server()); }

    // The set-up found back: default sink, every sink's levels, every stream's sink.
    void expectSame(const PulseState& before, const PulseState& after) const
    {
        EXPECT_EQ(after.defaultSink, before.defaultSink);
        EXPECT_EQ(after.sinks, before.sinks);
        EXPECT_EQ(after.levels, before.levels);
        EXPECT_EQ(after.placement, before.placement);
        EXPECT_FALSE(Exists(stateFile())) << "nothing left to put back";
        if (::testing::Test::HasFailure())
            ADD_FAILURE() << "before:\n" << Describe(before) << "after:\n" << Describe(after);
    }

    // Which streams follow the default sink (and which are bound to their
    // sink): the default made "other" for a moment.
    std::set<uint32_t> followers() const
    {
        const PulseState now = state();
        std::set<uint32_t> moving;
        if (!Pactl(*pulse_, {"set-default-sink", "other"}))
            return {UINT32_MAX};  // no answer: never equal to a real set
        for (const auto& [input, sink] : state().placement)
            if (sink == "other" && now.placement.at(input) != "other")
                moving.insert(input);
        Pactl(*pulse_, {"set-default-sink", now.defaultSink});
        return moving;
    }

    std::vector<double> recordSpeakers(double seconds)
    {
        return RecordSource(pulse_->server(), "speakers.monitor", seconds, pulse_->dir().file("speakers.raw"));
    }

    std::unique_ptr<SoundServer> pulse_;
    std::vector<std::unique_ptr<PeerProcess>> players_;
};

class SpeakerMuteTest : public SpeakerMuteBase, public ::testing::WithParamInterface<std::string> {
protected:
    std::string kind() const override { return GetParam(); }
};

TEST_P(SpeakerMuteTest, TheCaptureHearsTheToneTheSpeakersDoNotAndAllIsPutBack)
{
    play();               // on the default sink, the speakers
    play("other");        // on a sink of the user's that is not the default
    const PulseState before = state();
    ASSERT_EQ(before.defaultSink, "speakers");

    SpeakerMute mute(options());
    mute.setMuted(true);
    ASSERT_TRUE(mute.waitSettled(kSettle));
    ASSERT_TRUE(mute.inPlace());
    EXPECT_EQ(mute.speakersMuted(), std::optional<bool>(true));

    const PulseState during = state();
    EXPECT_EQ(during.defaultSink, kMutedSinkName);
    EXPECT_EQ(during.levels.at("speakers"), before.levels.at("speakers")) << "the user's sink is never touched";
    EXPECT_EQ(during.levels.at("other"), before.levels.at("other"));
    for (const auto& [input, sink] : before.placement) {
        EXPECT_EQ(during.placement.at(input), sink == "speakers" ? std::string(kMutedSinkName) : sink)
            << Describe(during);
    }
    EXPECT_NE(testsupport::readFile(stateFile()).find("default speakers"), std::string::npos)
        << "what to put back is written down";

    // The speakers play nothing; the capture hears the tone.
    setenv("PULSE_SERVER", pulse_->server().c_str(), 1);
    {
        Lumacast2::AudioEncoderImp encoder;
        ASSERT_EQ(encoder.Init(100, 44100, 2, 16, 11008), 0);
        ASSERT_EQ(encoder.Start(), 0);
        const std::vector<double> speakers = recordSpeakers(1.0);
        ASSERT_FALSE(speakers.empty());
        EXPECT_EQ(Rms(speakers), 0.0) << "the speakers' sink carries none of the tone";
        const std::vector<double> captured = CapturedSound(encoder, 8);
        ASSERT_FALSE(captured.empty());
        EXPECT_TRUE(IsToneOf(captured, 1000, 44100)) << "RMS " << Rms(captured);
        encoder.Stop();
    }
    unsetenv("PULSE_SERVER");

    mute.setMuted(false);
    ASSERT_TRUE(mute.waitSettled(kSettle));
    EXPECT_FALSE(mute.inPlace());
    EXPECT_EQ(mute.speakersMuted(), std::optional<bool>(false));
    expectSame(before, state());
    // And the speakers play the tone again (so the silence above was ours).
    EXPECT_TRUE(IsToneOf(recordSpeakers(0.5), 1000, 44100));
}

TEST_P(SpeakerMuteTest, StreamsStartingOnTheSpeakersAreMovedWhileTheUsersOwnChoicesStand)
{
    play();
    SpeakerMute mute(options());
    mute.setMuted(true);
    ASSERT_TRUE(mute.waitSettled(kSettle));
    ASSERT_TRUE(mute.inPlace());

    // A stream that names the speakers follows the mute.
    const std::set<uint32_t> earlier = [&] {
        std::set<uint32_t> s;
        for (const auto& [input, sink] : state().placement)
            s.insert(input);
        return s;
    }();
    play("speakers");
    uint32_t named = 0;
    for (const auto& [input, sink] : state().placement)
        if (!earlier.count(input))
            named = input;
    ASSERT_NE(named, 0u);
    EXPECT_TRUE(waitUntil([&] { return state().placement[named] == kMutedSinkName; }, kSettle)) << Describe(state());

    // The user moves it back to the speakers: it stays there.
    ASSERT_TRUE(Pactl(*pulse_, {"move-sink-input", std::to_string(named), "speakers"}));
    // The user picks another default sink: ours stands in again, and the
    // user's choice is what comes back at the end.
    ASSERT_TRUE(Pactl(*pulse_, {"set-default-sink", "other"}));
    EXPECT_TRUE(waitUntil([&] { return state().defaultSink == kMutedSinkName; }, kSettle)) << Describe(state());
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(state().placement[named], "speakers") << "where the user put it";

    mute.setMuted(false);
    ASSERT_TRUE(mute.waitSettled(kSettle));
    const PulseState after = state();
    EXPECT_EQ(after.defaultSink, "other") << Describe(after);
    EXPECT_EQ(after.placement.at(named), "speakers");
    EXPECT_EQ(after.sinks.count(kMutedSinkName), 0u);
    for (const auto& [input, sink] : after.placement) {
        if (input != named) {
            EXPECT_EQ(sink, "other") << "the streams that follow the default sink follow the user's choice";
        }
    }
}

// How the next start finds what a killed program left.
struct KilledCase {
    const char* name;
    bool stateFile;   // the killed program could write its file
    bool muteAgain;   // the next start wants the mute too
};

void PrintTo(const KilledCase& c, std::ostream* os) { *os << c.name; }

class SpeakerMuteKilled : public SpeakerMuteBase,
                          public ::testing::WithParamInterface<std::tuple<std::string, KilledCase>> {
protected:
    std::string kind() const override { return std::get<0>(GetParam()); }
};

TEST_P(SpeakerMuteKilled, TheNextStartPutsTheSetUpBack)
{
    const KilledCase c = std::get<1>(GetParam());
    play();
    play("other");
    // A stream bound to the speakers by the user, while they are the default.
    const uint32_t bound = [&] {
        play("speakers");
        return state().placement.rbegin()->first;
    }();
    ASSERT_TRUE(Pactl(*pulse_, {"set-default-sink", "other"}));
    ASSERT_TRUE(Pactl(*pulse_, {"move-sink-input", std::to_string(bound), "speakers"}));
    ASSERT_TRUE(Pactl(*pulse_, {"set-default-sink", "speakers"}));
    const PulseState before = state();
    const std::set<uint32_t> followedBefore = followers();

    PeerOptions o;
    o.env = {{"PULSE_SERVER", pulse_->server()}};
    o.logPath = pulse_->dir().file("holder.log");
    o.checkEnd = false;
    PeerProcess holder({std::string(LUMACAST_BINARY_DIR) + "/tests/capture/speaker_mute_holder",
                        c.stateFile ? stateFolder() : "-"},
                       o);
    ASSERT_TRUE(holder.started()) << holder.error();
    ASSERT_TRUE(testsupport::waitForLine(o.logPath, "muted", kSettle, &holder)) << testsupport::readFile(o.logPath);
    ASSERT_EQ(kill(holder.pid(), SIGKILL), 0);
    EXPECT_EQ(holder.wait(kSettle), 128 + SIGKILL);
    const PulseState left = state();
    ASSERT_EQ(left.defaultSink, kMutedSinkName) << "the killed program left its mute in place";
    EXPECT_EQ(Exists(stateFile()), c.stateFile);

    {
        SpeakerMute next(options());
        if (c.muteAgain) {
            next.setMuted(true);
            ASSERT_TRUE(next.waitSettled(kSettle));
            EXPECT_TRUE(next.inPlace());
            EXPECT_EQ(state().defaultSink, kMutedSinkName);
            next.setMuted(false);
        }
        ASSERT_TRUE(next.waitSettled(kSettle));
        EXPECT_FALSE(next.inPlace());
        const PulseState after = state();
        if (c.stateFile) {
            expectSame(before, after);
            EXPECT_EQ(followers(), followedBefore) << "each stream follows the default sink as it did, or not";
        } else {
            // Without the file our sink is still recognised and removed;
            // its streams go to whichever sink the server chooses.
            EXPECT_EQ(after.sinks, before.sinks) << Describe(after);
            for (const auto& [input, sink] : after.placement) {
                EXPECT_NE(sink, kMutedSinkName) << "sink input " << input;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, SpeakerMuteKilled,
                         ::testing::Combine(::testing::Values(kPulseAudio, kPipeWire),
                                            ::testing::Values(KilledCase{"WithItsFile", true, false},
                                                              KilledCase{"WithItsFileMutedAgain", true, true},
                                                              KilledCase{"WithoutAFile", false, false})),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, KilledCase>>& info) {
                             return std::get<0>(info.param) + std::get<1>(info.param).name;
                         });

TEST_P(SpeakerMuteTest, TheMuteComesBackWithTheSoundServer)
{
    SpeakerMute mute(options());
    mute.setMuted(true);
    ASSERT_TRUE(mute.waitSettled(kSettle));
    ASSERT_TRUE(mute.inPlace());

    pulse_->kill();
    EXPECT_TRUE(waitUntil([&] { return !mute.speakersMuted().has_value(); }, kSettle)) << "no server, no answer";
    ASSERT_TRUE(pulse_->start()) << pulse_->whyNot();
    EXPECT_TRUE(waitUntil([&] { return mute.inPlace() && state().defaultSink == kMutedSinkName; }, kSettle))
        << Describe(state());
    play();
    EXPECT_TRUE(waitUntil([&] { return state().placement.rbegin()->second == kMutedSinkName; }, kSettle));

    mute.setMuted(false);
    ASSERT_TRUE(mute.waitSettled(kSettle));
    const PulseState after = state();
    EXPECT_EQ(after.defaultSink, "speakers") << Describe(after);
    EXPECT_EQ(after.sinks.count(kMutedSinkName), 0u);
    EXPECT_EQ(after.placement.rbegin()->second, "speakers");
    EXPECT_FALSE(Exists(stateFile()));
}

INSTANTIATE_TEST_SUITE_P(Servers, SpeakerMuteTest, ::testing::Values(kPulseAudio, kPipeWire),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(SpeakerMuteWithoutServer, NothingIsMutedAndNothingWaits)
{
    testsupport::ScratchDir dir("nopulse");
    SpeakerMute::Options o;
    o.server = "unix:" + dir.file("none");
    o.stateFolder = dir.path();
    SpeakerMute mute(o);
    const auto asked = std::chrono::steady_clock::now();
    mute.setMuted(true);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 100ms) << "the call returns at once";
    ASSERT_TRUE(mute.waitSettled(kSettle));
    EXPECT_FALSE(mute.inPlace());
    EXPECT_FALSE(mute.speakersMuted().has_value());
    EXPECT_TRUE(mute.stop(kSettle)) << "nothing was in place";
}

} // namespace

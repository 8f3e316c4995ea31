// The two media connections of a session against the test receiver: a real
// H.264 clip arrives byte-identical and decodes, sox PCM arrives
// byte-identical with its real format, only the first SALSA20 entry's keys
// are used, the announced media port is the one connected to, and a second
// connection whose counters meet the first one's is refused.
#include "upclient/support/receiver_pki.h"
#include "upclient/support/session_kit.h"

#include "support/files.h"
#include "support/peer_process.h"
#include "support/readiness.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

using namespace unifiedprotocol;
using namespace upclienttest;
using namespace std::chrono_literals;

namespace {

// A connected, sharing client of a receiver that dumps what it receives.
class MediaSession : public ::testing::Test {
protected:
    void start(std::vector<std::string> options = {})
    {
        options.insert(options.end(), {"--dump", dump.path()});
        receiver = std::make_unique<TestReceiver>(options);
        ASSERT_TRUE(receiver->started()) << receiver->error();
        client = startClient(*receiver);
        ASSERT_TRUE(client->waitForState(CONNECTED)) << receiver->log();
        ASSERT_TRUE(receiver->waitFor("encrypted", nullptr, 2)) << receiver->log();
        client->startSharing(0, 1920, 1080, 0, 0, false);
        ASSERT_TRUE(client->waitFor([&] { return !client->shareLog.empty(); })) << receiver->log();
        ASSERT_TRUE(client->isSharing());
    }

    std::string dumped(const std::string& medium) const
    {
        return testsupport::readFile(dump.file("session-1-" + medium + ".bin"));
    }

    testsupport::ScratchDir dump{"upclient-dump"};
    std::unique_ptr<TestReceiver> receiver;
    std::unique_ptr<RecordingClient> client;
};

int countFrames(const std::string& path)
{
    const testsupport::RunResult probe =
        testsupport::runTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                              "stream=nb_read_frames", "-of", "csv=p=0", path});
    return probe.exitCode == 0 ? std::atoi(probe.out.c_str()) : -1;
}

} // namespace

TEST_F(MediaSession, H264ClipArrivesByteIdenticalAndDecodes)
{
    const H264Clip& clip = h264Clip();
    if (clip.units.empty())
        GTEST_SKIP() << "ffmpeg or x264 missing";
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(sendClip(*client, clip.units)) << receiver->log();
    ASSERT_TRUE(receiver->waitFor("frame", nullptr, clip.units.size())) << receiver->log();
    const auto frames = receiver->events("frame");
    ASSERT_EQ(frames.size(), clip.units.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i]["frameNumber"].asUInt(), i + 1);
        EXPECT_EQ(frames[i]["frameType"].asInt(), clip.units[i].key ? 0 : 1);
        EXPECT_EQ(frames[i]["width"].asInt(), 1920);
    }
    const std::string out = dump.file("session-1-video.bin");
    ASSERT_TRUE(testsupport::readFile(out) == testsupport::readFile(clip.path));
    EXPECT_EQ(testsupport::runCommand({"cmp", clip.path, out}), 0);
    const testsupport::RunResult decode = testsupport::runTool({"ffmpeg", "-v", "error", "-i", out, "-f", "null", "-"});
    EXPECT_EQ(decode.exitCode, 0);
    EXPECT_EQ(decode.out + decode.err, "");
    EXPECT_EQ(countFrames(out), countFrames(clip.path));
    EXPECT_EQ(countFrames(out), static_cast<int>(clip.units.size()));
    EXPECT_TRUE(receiver->events("mediaViolation").empty()) << receiver->log();
}

TEST_F(MediaSession, ASlowReceiverHoldsFramesToTheSendCredit)
{
    const H264Clip& clip = h264Clip();
    if (clip.units.empty())
        GTEST_SKIP() << "ffmpeg or x264 missing";
    // Each feedback comes 60 ms after its frame: a sender that ran ahead of
    // its two-frame credit would be refused by the receiver.
    ASSERT_NO_FATAL_FAILURE(start({"--feedback-delay", "60"}));
    const std::vector<AccessUnit> some(clip.units.begin(), clip.units.begin() + 12);
    ASSERT_TRUE(sendClip(*client, some)) << receiver->log();
    ASSERT_TRUE(receiver->waitFor("frame", nullptr, some.size())) << receiver->log();
    EXPECT_TRUE(receiver->events("mediaViolation").empty()) << receiver->log();
    EXPECT_TRUE(receiver->events("mediaEnded").empty()) << receiver->log();
}

TEST_F(MediaSession, PcmArrivesByteIdenticalWithItsFormat)
{
    const std::string& tone = pcmTone();
    if (tone.empty())
        GTEST_SKIP() << "sox missing";
    ASSERT_NO_FATAL_FAILURE(start());
    const size_t chunk = 1764; // 10 ms of 44.1 kHz stereo 16-bit
    size_t blocks = 0;
    testing::internal::CaptureStdout();
    for (size_t offset = 0; offset < tone.size(); offset += chunk) {
        AVStreamHandler::SampleRecord sample;
        sample.data = reinterpret_cast<const uint8_t*>(tone.data()) + offset;
        sample.size = static_cast<uint32_t>(std::min(chunk, tone.size() - offset));
        sample.sampleRate = 44100;
        sample.channels = 2;
        sample.bitsPerSample = 16;
        sample.timestamp = offset / 4;
        client->sendAudio(sample);
        ++blocks;
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(receiver->waitFor("audio", nullptr, blocks)) << receiver->log();
    EXPECT_TRUE(dumped("audio") == tone);
    EXPECT_TRUE(receiver->events("mediaViolation").empty()) << receiver->log();
    for (const Json::Value& audio : receiver->events("audio")) {
        EXPECT_EQ(audio["sampleRate"].asUInt(), 44100u);
        EXPECT_EQ(audio["channels"].asUInt(), 2u);
        EXPECT_EQ(audio["bitsPerSample"].asUInt(), 16u);
    }
    // The format is not the receivers' 22050 Hz mono: one warning per
    // process, in the session's log and never on standard output.
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(AVStreamHandler::sampleWarningPrinted());
}

TEST_F(MediaSession, OnlyTheFirstSalsaEntryKeysTheMediaAtTheAnnouncedPort)
{
    const H264Clip& clip = h264Clip();
    if (clip.units.empty())
        GTEST_SKIP() << "ffmpeg or x264 missing";
    ASSERT_NO_FATAL_FAILURE(start({"--decoy-keys"}));
    // The kernel chose the receiver's media port: connecting to it at all
    // means the announced port was used, not 6545.
    EXPECT_NE(receiver->mediaPort(), 6545);
    const std::vector<AccessUnit> some(clip.units.begin(), clip.units.begin() + 5);
    ASSERT_TRUE(sendClip(*client, some)) << receiver->log();
    ASSERT_TRUE(receiver->waitFor("frame", nullptr, some.size())) << receiver->log();
    EXPECT_TRUE(receiver->events("mediaEnded").empty());
    EXPECT_TRUE(receiver->events("mediaRefused").empty());
}

TEST_F(MediaSession, SecondConnectionWithMeetingCountersIsRefused)
{
    receiver = std::make_unique<TestReceiver>(std::vector<std::string>{"--same-counters"});
    ASSERT_TRUE(receiver->started()) << receiver->error();
    client = startClient(*receiver);
    ASSERT_TRUE(client->waitForState(CONNECTED)) << receiver->log();
    // Both connections get the same counters under the session's one key:
    // the sender closes whichever comes second.
    ASSERT_TRUE(receiver->waitFor("mediaEnded")) << receiver->log();
    EXPECT_EQ(receiver->events("mediaEnded").size(), 1u);
    EXPECT_EQ(client->getConnectionState(), CONNECTED);
}

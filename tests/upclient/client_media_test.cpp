// What the send stream's results say about the media connections: a frame
// or block too large for one media message is refused with a code (never a
// silent 0), sound sent right after Start is heard even when the receiver
// is slow to get its audio connection ready, and IsAudioConnected and
// SendAudio tell the audio connection's real state.
#include "upclient/lumacast2_client_up.h"
#include "upclient/my_unified_client.h"
#include "upclient/send_screen_stream_up.h"
#include "upclient/support/receiver_pki.h"
#include "upclient/support/session_kit.h"

#include "sdk/audio_frame.h"
#include "sdk/video_frame.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "unifiedprotocol/dataplane/data_packet_stream.h"

#include <gtest/gtest.h>

using namespace Lumacast2;
using namespace upclienttest;
using namespace std::chrono_literals;
using unifiedprotocoldataplane::DataPacketStream;

namespace {

// A client connected to the receiver, with a send stream opened on it.
struct StreamingClient {
    explicit StreamingClient(const TestReceiver& receiver)
    {
        receiverPki();
        client = std::make_unique<Lumacast2ClientUP>();
        client->SetControlPort(receiver.port());
        connected = client->Connect("127.0.0.1", 0, 5) == 0 && client->OpenStream(&stream, 1, true, true) == 0;
    }
    ~StreamingClient() { client->Disconnect(); }

    std::unique_ptr<Lumacast2ClientUP> client;
    SendScreenStreamUP stream;
    bool connected = false;
};

VideoFrame h264Of(const std::string& bytes, bool key)
{
    VideoFrame frame;
    frame.SetData(bytes.data());
    frame.SetSize(static_cast<std::uint32_t>(bytes.size()));
    frame.SetCodec(kVideoCodecH264);
    frame.SetType(key ? 0 : 1);
    frame.SetWidth(1920);
    frame.SetHeight(1080);
    return frame;
}

AudioFrame pcmOf(const std::string& bytes)
{
    AudioFrame frame;
    frame.SetData(bytes.data());
    frame.SetSize(static_cast<std::uint32_t>(bytes.size()));
    frame.SetCodec(kAudioCodecPcm);
    return frame;
}

// 22050 Hz mono, 16 bits: the receivers' own format.
ScreenParamType receiverFormat()
{
    ScreenParamType param = DefaultScreenParam();
    param.AudioParam = AudioParamType(kAudioCodecPcm, 22050, 1, 16);
    return param;
}

} // namespace

TEST(SendStreamMedia, OversizedFramesAndBlocksAreRefusedWithACodeAndUseNoCredit)
{
    const H264Clip& clip = h264Clip();
    if (clip.units.empty())
        GTEST_SKIP() << "ffmpeg or x264 missing";
    TestReceiver receiver;
    ASSERT_TRUE(receiver.started()) << receiver.error();
    StreamingClient sender(receiver);
    ASSERT_TRUE(sender.connected) << receiver.log();
    ScreenParamType param = receiverFormat();
    ASSERT_EQ(sender.stream.Start(&param, LAYOUT_ACTION_AUTO), 0) << receiver.log();

    // One byte more than one media message carries.
    const std::string tooLarge(DataPacketStream::kMaxFrameDataLength + 1, '\x01');
    VideoFrame big = h264Of(tooLarge, true);
    EXPECT_EQ(sender.stream.SendVideo(&big, 3, 1000), -6527014);
    const std::string tooMuchSound(DataPacketStream::kMaxMessage100DataLength + 2, '\x02');
    AudioFrame loud = pcmOf(tooMuchSound);
    EXPECT_EQ(sender.stream.SendAudio(&loud), -6527014);

    // Nothing went, and no credit was spent: the clip's first frames still go.
    for (size_t i = 0; i < 3 && i < clip.units.size(); ++i) {
        VideoFrame frame = h264Of(clip.units[i].bytes, clip.units[i].key);
        ASSERT_EQ(sender.stream.SendVideo(&frame, 3, 10000), 0) << receiver.log();
    }
    ASSERT_TRUE(receiver.waitFor("frame", nullptr, std::min<size_t>(3, clip.units.size()))) << receiver.log();
    EXPECT_TRUE(receiver.events("audio").empty());
    EXPECT_TRUE(receiver.events("mediaViolation").empty()) << receiver.log();
}

TEST(SendStreamMedia, SoundRightAfterStartIsHeardWhenTheAudioConnectionIsSlowToBeReady)
{
    testsupport::ScratchDir dump("upclient-media");
    // The receiver starts the audio connection's encryption 1.5 s after its
    // preamble: until then nothing sent on it could be heard.
    TestReceiver receiver({"--encryption-delay", "audio:1500", "--dump", dump.path()});
    ASSERT_TRUE(receiver.started()) << receiver.error();
    StreamingClient sender(receiver);
    ASSERT_TRUE(sender.connected) << receiver.log();
    ScreenParamType param = receiverFormat();
    ASSERT_EQ(sender.stream.Start(&param, LAYOUT_ACTION_AUTO), 0) << receiver.log();
    EXPECT_TRUE(sender.stream.IsAudioConnected());

    // Four 20 ms blocks at once: each is either heard or refused, never lost.
    std::string sound;
    for (int block = 0; block < 4; ++block) {
        const std::string samples(882, static_cast<char>('a' + block));
        AudioFrame frame = pcmOf(samples);
        ASSERT_EQ(sender.stream.SendAudio(&frame), 0) << "block " << block;
        sound += samples;
    }
    ASSERT_TRUE(receiver.waitFor("audio", nullptr, 4)) << receiver.log();
    EXPECT_TRUE(testsupport::readFile(dump.file("session-1-audio.bin")) == sound);
}

TEST(SendStreamMedia, AudioStateAndSendAudioTellTheAudioConnectionsRealState)
{
    // An audio connection whose encryption never starts within the test.
    TestReceiver receiver({"--encryption-delay", "audio:600000"});
    ASSERT_TRUE(receiver.started()) << receiver.error();
    StreamingClient sender(receiver);
    ASSERT_TRUE(sender.connected) << receiver.log();
    // A stream without sound starts on the video connection alone.
    ScreenParamType param = receiverFormat();
    param.bAudio = false;
    ASSERT_EQ(sender.stream.Start(&param, LAYOUT_ACTION_AUTO), 0) << receiver.log();
    ASSERT_TRUE(receiver.waitFor("media", [](const Json::Value& e) { return e["medium"] == "audio"; }))
        << receiver.log();

    // Shown, but the audio connection cannot carry data: it says so, and
    // sound sent now is refused instead of vanishing.
    EXPECT_FALSE(sender.stream.IsAudioConnected());
    const std::string samples(882, 's');
    AudioFrame frame = pcmOf(samples);
    EXPECT_EQ(sender.stream.SendAudio(&frame), -6527004);
    EXPECT_NE(sender.stream.GetErrorTextUtf8().find("Audio Channel not connected"), std::string::npos)
        << sender.stream.GetErrorTextUtf8();
    EXPECT_TRUE(sender.stream.IsVideoConnected());
    EXPECT_TRUE(receiver.events("audio").empty());
}

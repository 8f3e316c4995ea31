// The unified-protocol generation client and its send stream end to end
// against the test receiver (its own process, TLS, PIN): Connect, Login,
// OpenStream, Start, SendVideo and SendAudio, Stop, Disconnect; the JPEG
// path; frames held to their send credit and dropped once the source is off;
// the receiver's own description; a second Login that reconnects; a
// client destroyed from its own connection-loss callback.
#include "upclient/lumacast2_client_up.h"
#include "upclient/c_base_platform.h"
#include "upclient/my_unified_client.h"
#include "upclient/send_screen_stream_up.h"
#include "upclient/support/receiver_pki.h"
#include "upclient/support/session_kit.h"

#include "sdk/audio_frame.h"
#include "sdk/video_frame.h"
#include "support/files.h"
#include "support/peer_process.h"
#include "support/readiness.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace Lumacast2;
using namespace upclienttest;
using namespace std::chrono_literals;

namespace {

// The client comes back with its port set but not connected, so each test makes its own Connect.
// receiverPki() is called for its effect alone and has to come before the client is used.
std::unique_ptr<Lumacast2ClientUP> clientFor(const TestReceiver& receiver)
{
    receiverPki();
    auto client = std::make_unique<Lumacast2ClientUP>();
    client->SetControlPort(receiver.port());
    return client;
}

// The frame gets a pointer and a length from the string, so callers keep the bytes alive until
// SendVideo has returned. Callers pass type 0 for a key unit and 1 for the others.
VideoFrame frameOf(const std::string& bytes, std::int32_t codec, std::int32_t type, int width, int height)
{
    VideoFrame frame;
    frame.SetData(bytes.data());
    frame.SetSize(static_cast<std::uint32_t>(bytes.size()));
    frame.SetCodec(codec);
    frame.SetType(type);
    frame.SetWidth(width);
    frame.SetHeight(height);
    return frame;
}

// No sample rate or channel count is set on the frame; the format is the one the stream was
// started with.
AudioFrame audioOf(const char* data, std::uint32_t size, std::int32_t timestamp)
{
    AudioFrame frame;
    frame.SetData(data);
    frame.SetSize(size);
    frame.SetCodec(kAudioCodecPcm);
    frame.SetTimestamp(timestamp);
    return frame;
}

// Sends PCM in 10 ms blocks of the stream's format; the blocks refused.
int sendPcm(SendScreenStreamUP& stream, const std::string& pcm, std::uint32_t block)
{
    int refused = 0;
    // The last block may be shorter: 1000 bytes in blocks of 441 go as 441, 441 and 118. A block
    // of 0 would never advance the offset.
    for (size_t offset = 0; offset < pcm.size(); offset += block) {
        const auto size = static_cast<std::uint32_t>(std::min<size_t>(block, pcm.size() - offset));
        // The timestamp is the byte offset, which grows with each block but is not a time in
        // milliseconds.
        AudioFrame frame = audioOf(pcm.data() + offset, size, static_cast<std::int32_t>(offset));
        // A refusal is counted and the loop goes on, so the result tells how many blocks failed,
        // not where the first one did.
        refused += stream.SendAudio(&frame) != 0;
    }
    return refused;
}

} // namespace

TEST(GenerationClient, PinSessionStreamsTheClipAndSoundByteIdentical)
{
    const H264Clip& clip = h264Clip();
    const std::string& tone = pcmTone();
    if (clip.units.empty() || tone.empty())
        GTEST_SKIP() << "ffmpeg, x264 or sox missing";
    // Declared before the receiver and so destroyed after it: the directory is still there for as
    // long as the receiver may write its dump.
    testsupport::ScratchDir dump("upclient-e2e");
    TestReceiver receiver({"--pin", "1234", "--dump", dump.path()});
    ASSERT_TRUE(receiver.started()) << receiver.error();
    auto client = clientFor(receiver);
    SenderProperty sender;
    sender.UserName = "Presenter";
    ASSERT_EQ(client->SetSenderProperty(&sender), 0);

    // With a PIN set, Connect succeeds before any code was given. The properties read next tell
    // the caller what Login will need: a code is wanted, and it has 4 places.
    ASSERT_EQ(client->Connect("127.0.0.1", 1234, 5), 0) << receiver.log();
    EXPECT_TRUE(client->IsConnected());
    BaseStationProperty property;
    ASSERT_EQ(client->GetBaseStationProperty(&property), 0);
    EXPECT_EQ(property.RequestLoginCode, 1);
    EXPECT_EQ(property.LoginCodeLen, 4);
    EXPECT_EQ(property.LoginCodeAlph, 0);
    EXPECT_EQ(property.ProtocolType, PROTOCOL_TYPE_UP);
    // A fixed value is expected here, whatever port clientFor set on the client.
    EXPECT_EQ(property.usPort, 6542);
    BaseStationCapability capability;
    ASSERT_EQ(client->GetBaseStationCapability(&capability), 0);
    EXPECT_EQ(capability.usWidth, 1920);
    EXPECT_EQ(capability.Features, (std::array<std::uint8_t, 5>{1, 0, 1, 0, 1}));

    ASSERT_EQ(client->Login("Presenter", "1234"), 0) << receiver.log();
    // This has to be an ASSERT: front() on the next line needs at least one event in the list.
    ASSERT_TRUE(receiver.waitFor("connected"));
    EXPECT_EQ(receiver.events("connected").front()["user"].asString(), "Presenter");
    // The receiver's own description, from its connect reply (never this
    // sender's "Velto"/"Vantaboard").
    ASSERT_EQ(client->GetBaseStationProperty(&property), 0);
    EXPECT_EQ(property.VendorName, "Receiver vendor");
    EXPECT_EQ(property.ProductRange, "Receiver");

    SendScreenStreamUP stream;
    // The 3 here is the stream's id, and GetStreamIDs must give back just that one. The 3 passed
    // to SendVideo is not this id: tests that open stream 1 pass 3 there as well.
    ASSERT_EQ(client->OpenStream(&stream, 3, true, true), 0);
    std::vector<std::int32_t> ids;
    ASSERT_EQ(client->GetStreamIDs(ids), 0);
    EXPECT_EQ(ids, std::vector<std::int32_t>{3});
    ScreenParamType param = DefaultScreenParam();
    // Set before Start, so the mono blocks sent further down are in the format the stream was
    // started with.
    param.AudioParam = AudioParamType(kAudioCodecPcm, 22050, 1, 16);
    ASSERT_EQ(stream.Start(&param, LAYOUT_ACTION_FULL_SCREEN), 0) << receiver.log();
    EXPECT_EQ(param.VideoParam.usWidth, 1920);
    ASSERT_TRUE(receiver.waitFor("shareSource"));
    EXPECT_EQ(receiver.events("shareSource").front()["layout"].asString(), "full");

    for (const AccessUnit& unit : clip.units) {
        VideoFrame frame = frameOf(unit.bytes, kVideoCodecH264, unit.key ? 0 : 1, 1920, 1080);
        ASSERT_EQ(stream.SendVideo(&frame, 3, 10000), 0) << receiver.log();
    }
    // SendVideo can return before the receiver has taken the frame in, so the dump is read only
    // after as many frame events as there are units.
    ASSERT_TRUE(receiver.waitFor("frame", nullptr, clip.units.size())) << receiver.log();
    const std::string video = dump.file("session-1-video.bin");
    ASSERT_TRUE(testsupport::readFile(video) == testsupport::readFile(clip.path));
    // With "-v error" ffmpeg prints nothing but errors. The empty output is checked along with the
    // exit code because ffmpeg can report damaged frames and still exit with 0.
    const testsupport::RunResult decode =
        testsupport::runTool({"ffmpeg", "-v", "error", "-i", video, "-f", "null", "-"});
    EXPECT_EQ(decode.exitCode, 0);
    EXPECT_EQ(decode.out + decode.err, "");

    // The receivers' own format (22050 Hz mono) goes without a warning.
    const std::string mono = tone.substr(0, 44100);
    testing::internal::CaptureStdout();
    // 22050 samples of 2 bytes make 44100 bytes a second, so 441 bytes are 10 ms and the one
    // second of sound goes as 100 blocks. The result is kept in a variable so that it is checked
    // after the capture has ended.
    const int refusedMono = sendPcm(stream, mono, 441);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(refusedMono, 0);
    ASSERT_TRUE(receiver.waitFor("audio", nullptr, (mono.size() + 440) / 441)) << receiver.log();
    EXPECT_EQ(receiver.events("audio").front()["sampleRate"].asUInt(), 22050u);
    EXPECT_TRUE(testsupport::readFile(dump.file("session-1-audio.bin")) == mono);
    // A null frame has to come back as an error code while the stream is still running.
    EXPECT_NE(stream.SendVideo(nullptr, 3, 100), 0);
    client->Disconnect();
    EXPECT_FALSE(client->IsConnected());
}

TEST(GenerationClient, StereoSoundWarnsOnceAndArrivesByteIdentical)
{
    const std::string& tone = pcmTone();
    if (tone.empty())
        GTEST_SKIP() << "sox missing";
    testsupport::ScratchDir dump("upclient-e2e");
    TestReceiver receiver({"--dump", dump.path()});
    ASSERT_TRUE(receiver.started()) << receiver.error();
    auto client = clientFor(receiver);
    // The session's log, before its threads run.
    std::mutex loggedLock;
    std::string logged;
    client->GetSessionClient()->platform()->setLogSink([&](int32_t level, const std::string& text) {
        // The sink may run on the session's threads while the test reads the text, hence the lock.
        // The prefixes must match the logged lines letter for letter, or those lines are left out
        // and the comparison below fails. The closing "End" line is caught by the first prefix.
        std::lock_guard<std::mutex> lock(loggedLock);
        // The lines of the sample-format warning, whatever else is logged.
        for (const char* start : {"=========", "            WARINING", "sample rate", "# channels"})
            if (level == unifiedprotocol::LOG_WARNING && text.rfind(start, 0) == 0)
                logged += text + "\n";
    });
    ASSERT_EQ(client->Connect("127.0.0.1", 0, 5), 0) << receiver.log();
    // This receiver was started without a PIN, so a log-in with neither name nor code is accepted.
    ASSERT_EQ(client->Login(nullptr, nullptr), 0);
    // No sender property given: the session's own default user name.
    ASSERT_TRUE(receiver.waitFor("connected"));
    EXPECT_EQ(receiver.events("connected").front()["user"].asString(), "Vantaboard App User");
    SendScreenStreamUP stream;
    ASSERT_EQ(client->OpenStream(&stream, 1, true, true), 0);
    ScreenParamType param = DefaultScreenParam();
    ASSERT_EQ(stream.Start(&param, LAYOUT_ACTION_AUTO), 0) << receiver.log();
    // The flag belongs to the process, not to this stream: an earlier test may have used up the
    // one warning. It is read before the sound is sent, since sending may set it.
    const bool warnedBefore = unifiedprotocol::AVStreamHandler::sampleWarningPrinted();
    testing::internal::CaptureStdout();
    // 441 stereo samples of 2 bytes per channel are 1764 bytes, which is 10 ms at 44100 Hz.
    const int refused = sendPcm(stream, tone, 1764);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(refused, 0);
    // Rounds up to count a short last block: 2000 bytes give 3763 / 1764 = 2 blocks.
    const size_t blocks = (tone.size() + 1763) / 1764;
    ASSERT_TRUE(receiver.waitFor("audio", nullptr, blocks)) << receiver.log();
    EXPECT_TRUE(testsupport::readFile(dump.file("session-1-audio.bin")) == tone);
    // The warning of this process comes here (the first other format sent),
    // exactly once and in the session's log.
    if (!warnedBefore) {
        std::lock_guard<std::mutex> lock(loggedLock);
        // Comparing the whole text also proves the "once": a second warning would append the same
        // lines again.
        EXPECT_EQ(logged, "========= Sending Sample =========\n"
                          "            WARINING!!            \n"
                          "sample rate   : 44100 != 22050\n"
                          "# channels    : 2 != 1\n"
                          "=========      End       =========\n");
    }
    client->Disconnect();
}

TEST(GenerationClient, JpegStreamUploadsEachImageThenShowsIt)
{
    const std::vector<std::string>& images = jpegImages();
    if (images.empty())
        GTEST_SKIP() << "ffmpeg or cjpeg missing";
    for (bool baseUnit : {false, true}) {
        SCOPED_TRACE(baseUnit ? "base unit" : "receiver");
        std::vector<std::string> options{"--version", "1.1"};
        if (baseUnit)
            options.push_back("--base-unit");
        TestReceiver receiver(options);
        ASSERT_TRUE(receiver.started()) << receiver.error();
        auto client = clientFor(receiver);
        // No Login follows in this test: without a PIN, Connect alone is enough to open and start
        // a stream.
        ASSERT_EQ(client->Connect("127.0.0.1", 0, 5), 0) << receiver.log();
        SendScreenStreamUP stream;
        ASSERT_EQ(client->OpenStream(&stream, 1, false, true), 0);
        ScreenParamType param = DefaultScreenParam();
        // The codec is chosen before Start; frames with another codec are then refused, as the end
        // of this test shows.
        param.VideoParam.VideoCodec = kVideoCodecJpeg;
        param.VideoParam.usWidth = 640;
        param.VideoParam.usHeight = 360;
        ASSERT_EQ(stream.Start(&param, LAYOUT_ACTION_AUTO), 0) << receiver.log();
        for (size_t i = 0; i < images.size(); ++i) {
            VideoFrame frame = frameOf(images[i], kVideoCodecJpeg, 0, 640, 360);
            ASSERT_EQ(stream.SendVideo(&frame, 3, 10000), 0);
            // Each image must be shown before the next is sent, so for image i the count waited
            // for is i + 1.
            ASSERT_TRUE(receiver.waitFor("showResource", nullptr, i + 1)) << receiver.log();
        }
        const auto resources = receiver.events("resourceReceived");
        ASSERT_EQ(resources.size(), images.size());
        for (size_t i = 0; i < images.size(); ++i) {
            // Each upload goes under the same resource id, so only the order of the events and the
            // hash tell the images apart.
            EXPECT_EQ(resources[i]["resourceID"].asString(), "0");
            EXPECT_EQ(resources[i]["sha256"].asString(), sha256Hex(images[i]));
        }
        for (const Json::Value& show : receiver.events("showResource"))
            EXPECT_EQ(show["sourceID"].asString() + "/" + show["resourceID"].asString(), "2/0");
        // An H.264 frame on a JPEG stream is refused.
        VideoFrame wrong = frameOf(images[0], kVideoCodecH264, 0, 640, 360);
        // The bytes are still a valid JPEG; the codec set on the frame is what gets it refused.
        EXPECT_EQ(stream.SendVideo(&wrong, 3, 100), -6527004);
        EXPECT_NE(stream.GetErrorTextUtf8().find("Codec not match."), std::string::npos);
        client->Disconnect();
    }
}

TEST(GenerationClient, FramesWaitForTheirCreditAndAreDroppedOnceTheSourceIsOff)
{
    const H264Clip& clip = h264Clip();
    // Units 0 to 3 are used: two that go at once, one that has to wait, and one for after the
    // Stop.
    if (clip.units.size() < 4)
        GTEST_SKIP() << "ffmpeg or x264 missing";
    // Each frame's feedback comes 400 ms after it: two frames go at once,
    // the third has no credit until the first feedback.
    TestReceiver receiver({"--feedback-delay", "400"});
    ASSERT_TRUE(receiver.started()) << receiver.error();
    auto client = clientFor(receiver);
    ASSERT_EQ(client->Connect("127.0.0.1", 0, 5), 0) << receiver.log();
    SendScreenStreamUP stream;
    ASSERT_EQ(client->OpenStream(&stream, 1, true, true), 0);
    ScreenParamType param = DefaultScreenParam();
    ASSERT_EQ(stream.Start(&param, LAYOUT_ACTION_AUTO), 0) << receiver.log();
    // Builds a new frame on each call and returns SendVideo's own result, so the same unit can be
    // offered again after a refusal.
    auto send = [&](size_t index, std::int32_t waitMs) {
        const AccessUnit& unit = clip.units[index];
        VideoFrame frame = frameOf(unit.bytes, kVideoCodecH264, unit.key ? 0 : 1, 1920, 1080);
        return stream.SendVideo(&frame, 3, waitMs);
    };
    ASSERT_EQ(send(0, 10000), 0) << receiver.log();
    ASSERT_EQ(send(1, 10000), 0) << receiver.log();
    // No credit within the caller's time-out: refused, and nothing sent.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(send(2, 100), -6527012);
    // Only the lower bound is checked: the refusal must come from waiting out the 100 ms, not from
    // an early exit.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    // With time enough, the feedback opens the window.
    ASSERT_EQ(send(2, 10000), 0) << receiver.log();
    // Exactly the refused unit was sent again, so the receiver should now have units 0, 1 and 2 in
    // order, with no violation reported.
    ASSERT_TRUE(receiver.waitFor("frame", nullptr, 3)) << receiver.log();
    EXPECT_TRUE(receiver.events("mediaViolation").empty()) << receiver.log();

    // The source taken off: a frame is dropped (0) instead of waiting.
    stream.Stop(0);
    ASSERT_TRUE(receiver.waitFor("unshareSource")) << receiver.log();
    // The receiver's event alone is not enough: the client must also have left its sharing state
    // before the next send can count as one with the source off.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !client->GetSessionClient()->isSharing(); }, 5s));
    ASSERT_TRUE(receiver.waitFor("frame", nullptr, 3)) << receiver.log();
    // 0 therefore does not prove that a frame was delivered; the wait below, which must run out
    // without a fourth frame, shows that it was dropped.
    EXPECT_EQ(send(3, 10000), 0);
    EXPECT_FALSE(receiver.waitFor("frame", nullptr, 4, 500ms)) << receiver.log();
    client->Disconnect();
}

TEST(GenerationClient, SecondLoginAfterSuccessConnectsAgain)
{
    TestReceiver receiver({"--pin", "1234"});
    ASSERT_TRUE(receiver.started()) << receiver.error();
    auto client = clientFor(receiver);
    ASSERT_EQ(client->Connect("127.0.0.1", 0, 5), 0) << receiver.log();
    ASSERT_EQ(client->Login("u", "1234"), 0) << receiver.log();
    // Kept to show below that the second Login replaced the session inside the same client object.
    const auto first = client->GetSessionClient();
    // Past the code already: a fresh session connects (with the caller's
    // time-out), and the next Login gives it the code.
    EXPECT_EQ(client->Login("u", "1234"), -6527010);
    EXPECT_NE(client->GetSessionClient(), first);
    ASSERT_TRUE(receiver.waitFor("session", nullptr, 2)) << receiver.log();
    ASSERT_EQ(client->Login("u", "1234"), 0) << receiver.log();
    // The receiver reports a connect after answering it.
    EXPECT_TRUE(receiver.waitFor("connected", nullptr, 2, std::chrono::seconds(2))) << receiver.log();
    // Three Login calls but two connects: the middle one only set up the new session and gave it
    // no code.
    EXPECT_EQ(receiver.events("connected").size(), 2u);
    client->Disconnect();
}

namespace {

// A facade-like client that drops itself when the connection goes.
class SelfDroppingClient : public Lumacast2ClientUP {
public:
    // Neither pointer is owned. The holder is the very unique_ptr that owns this object, and both
    // targets must outlive it.
    SelfDroppingClient(std::unique_ptr<SelfDroppingClient>* holder, std::atomic<bool>* gone)
        : holder_(holder), gone_(gone)
    {
    }
    ~SelfDroppingClient() override
    {
        // Called here, while the object is still a SelfDroppingClient, and before the flag is set:
        // once the test sees true, Shutdown has returned.
        Shutdown();
        *gone_ = true;
    }
    // The object is gone when reset() returns, so nothing may touch a member after it. reset()
    // empties the holder before deleting, so a repeated call during the destruction would find
    // nothing left to delete.
    void OnConnectClose() override
    {
        // Destroys this client (and its session) on the session's own event
        // thread.
        holder_->reset();
    }

private:
    std::unique_ptr<SelfDroppingClient>* holder_;
    std::atomic<bool>* gone_;
};

} // namespace

TEST(GenerationClient, ClientDestroyedFromItsConnectionLossCallback)
{
    // Held by pointer so that the test can end the receiver while the client is still connected.
    auto receiver = std::make_unique<TestReceiver>();
    ASSERT_TRUE(receiver->started()) << receiver->error();
    receiverPki();
    // Declared before the client and so destroyed after it, since the client's destructor writes
    // to it.
    std::atomic<bool> gone{false};
    std::unique_ptr<SelfDroppingClient> client;
    // The address of the holder is passed while it is still empty; it owns the client by the time
    // Connect can lead to a callback. Moving the client to another unique_ptr would leave holder_
    // pointing at the wrong one.
    client = std::make_unique<SelfDroppingClient>(&client, &gone);
    client->SetControlPort(receiver->port());
    ASSERT_EQ(client->Connect("127.0.0.1", 0, 5), 0);
    receiver.reset(); // the receiver goes away: connection lost
    // Only the atomic is polled: the client pointer itself is being reset on the session's event
    // thread.
    ASSERT_TRUE(testsupport::waitUntil([&] { return gone.load(); }, 30s));
}

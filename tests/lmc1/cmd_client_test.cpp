// The command set against the test receiver: the request table as the
// receiver reads it, the play-state rules, and the receiver's events with
// their acknowledgements (including hostile sizes).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "lmc1/support/capturing_log.h"
#include "lmc1/support/receiver_process.h"
#include "lmc1/support/recording_cmd_client.h"
#include "support/readiness.h"

namespace {

using lmc1test::CapturingLog;
using lmc1test::ReceiverProcess;
using lmc1test::RecordingCmdClient;
using Clock = std::chrono::steady_clock;

class CmdClientTest : public ::testing::Test {
 protected:
  // The steps depend on each other: the port is known once the receiver is ready, the log is
  // attached before connecting so that it covers the connection, and the device handshake and
  // capability query come before any test request. The function returns void because gtest's
  // ASSERT macros need a plain return.
  void Start(const std::string& version, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--command-port", "0", "--version", version};
    // The extra options follow the defaults, so a test can add receiver settings without repeating
    // the port and version.
    args.insert(args.end(), extra.begin(), extra.end());
    receiver = std::make_unique<ReceiverProcess>(args);
    ASSERT_TRUE(receiver->ready());
    client.SetLog(&log);
    ASSERT_EQ(client.ConnectByHost("127.0.0.1", {receiver->port("command")}, 5), 0);
    Lmc1DeviceRecord record;
    ASSERT_EQ(client.ConnectToDeviceThruIP(record), 0);
    Lmc1DeviceCapability capability;
    ASSERT_EQ(client.GetDeviceCap(capability), 0);
  }

  // Members are destroyed in reverse order: the client goes first, while the receiver process and
  // the log it points to still exist. Moving the log below the client would break that.
  CapturingLog log;
  std::unique_ptr<ReceiverProcess> receiver;
  RecordingCmdClient client;
};

TEST_F(CmdClientTest, RequestsCarryTheirFieldsAndAnswersComeBack) {
  // Flag 0x08: the receiver takes frame-buffer requests.
  Start("302", {"--sender-key", "a1b2c3d4", "--cap-size", "1280", "720", "--codecs", "7,8,4", "--fbf", "8"});
  EXPECT_EQ(client.GetDeviceVersion(), 302);

  std::uint8_t key[4] = {};
  EXPECT_EQ(client.GetKey(key), 0);
  // The receiver was given the key as hex text, a1b2c3d4, and the client must hand back the four
  // raw bytes.
  EXPECT_EQ(std::memcmp(key, "\xa1\xb2\xc3\xd4", 4), 0);
  // This position and the duration below are the test receiver's own answers when no "answer"
  // command has replaced them.
  EXPECT_EQ(client.GetVideoPos(), 1234);
  EXPECT_EQ(client.GetVideoDuration(), 5678);
  EXPECT_EQ(client.GetSenderCount(), 1);
  EXPECT_EQ(client.TestPort(515), 1);
  EXPECT_EQ(receiver->waitForRequest("TestPort")["port"].asInt64(), 515);
  EXPECT_EQ(client.HideScreen(3), 1);
  EXPECT_EQ(receiver->waitForRequest("HideScreen")["value"].asInt64(), 3);
  EXPECT_EQ(client.ClearScreen(4, 2), 1);
  EXPECT_EQ(receiver->waitForRequest("ClearScreen")["value"].asInt64(), 4);
  // Both arrays have the full field width of 32 bytes, and the literals leave the rest zero.
  std::uint8_t name[32] = "volume", value[32] = "11";
  EXPECT_EQ(client.ChangeValue(name, value, 2), 1);
  std::string got;
  EXPECT_EQ(client.GetValue(name, got, 2), 0);
  EXPECT_EQ(got.substr(0, 5), "value");
  // The value comes back at its whole field width and is not cut at the end of the text, so
  // callers have to trim it. That is why only the first five characters are compared above.
  EXPECT_EQ(got.size(), 32u);
  const std::uint8_t colour[3] = {1, 2, 3};
  EXPECT_EQ(client.SetPenAttribute(colour, 9), 1);
  EXPECT_EQ(receiver->waitForRequest("SetPenAttribute")["width"].asInt64(), 9);
  EXPECT_EQ(client.SupervisorLogin("secret-password"), 1);
  const Json::Value supervisor = receiver->waitForRequest("SupervisorLogin");
  // The password must not be repeated by the receiver's record of the request nor reach the
  // client's log.
  EXPECT_FALSE(supervisor.isMember("password"));
  EXPECT_FALSE(log.contains("secret-password"));

  // Receivers from version 302 on may get more than 1920 x 1080.
  std::uint16_t w = 3840, h = 2160;
  std::uint8_t abpp = 32, cs = 2, cd = 7;
  // Width, height and the format values are passed as variables because the call can write the
  // receiver's answer back into them.
  EXPECT_EQ(client.SetFrameBuffer(w, h, abpp, cs, 1, cd, 3840, 2160, 0), 0);
  const Json::Value frameBuffer = receiver->waitForRequest("SetFrameBuffer");
  EXPECT_EQ(frameBuffer["w"].asInt64(), 3840);
  EXPECT_EQ(frameBuffer["scl"].asInt64(), 1);
  EXPECT_EQ(frameBuffer["cd"].asInt64(), 7);
  EXPECT_EQ(frameBuffer["adjustedH"].asInt64(), 2160);

  // The keep-alive handshake also counts as the receiver's last sign of life.
  EXPECT_FALSE(receiver->waitForEvent("rock").isNull());
}

TEST_F(CmdClientTest, OldReceiversGetAtMost1920x1080AndNoRemoteInput) {
  Start("297", {"--fbf", "8"});
  std::uint16_t w = 3840, h = 2160;
  std::uint8_t abpp = 32, cs = 2, cd = 0;
  EXPECT_EQ(client.SetFrameBuffer(w, h, abpp, cs, 0, cd, 0, 0, 0), 0);
  const Json::Value frameBuffer = receiver->waitForRequest("SetFrameBuffer");
  EXPECT_EQ(frameBuffer["w"].asInt64(), 1920);
  EXPECT_EQ(frameBuffer["h"].asInt64(), 1080);
  // The caller's own variable has changed from 3840 to 1920, so code that sizes buffers must use
  // the values after the call.
  EXPECT_EQ(w, 1920) << "the answer is copied back";
  // 297 is one below the first version that takes remote input. The client refuses locally with
  // the same code for touch, mouse, input and pen.
  EXPECT_EQ(client.SendTouchEvent(1, 2, 3, 1), -6527005);
  EXPECT_EQ(client.SendMouseEvent(true, false, false, 1, 1, 0), -6527005);
  EXPECT_EQ(client.SendInputEvent(1, 30, 1), -6527005);
  const std::uint8_t colour[3] = {};
  EXPECT_EQ(client.SetPenAttribute(colour, 1), -6527005);
  // A check that nothing arrived uses up its whole waiting time, so it gets a short limit of 200
  // ms.
  EXPECT_TRUE(receiver->waitForEvent("touch", std::chrono::milliseconds(200)).isNull());
}

TEST_F(CmdClientTest, OneWayRemoteInputFromVersion298) {
  Start("298");
  // One-way calls get no answer, and the result is the number of bytes sent. With an 8-byte prefix
  // that is 8 more bytes for touch, 5 for mouse and 9 for input.
  EXPECT_EQ(client.SendTouchEvent(2, 640, 360, 3), 16) << "prefix and 8 bytes";
  EXPECT_EQ(client.SendMouseEvent(true, false, true, -3, 4, -1), 13);
  EXPECT_EQ(client.SendInputEvent(1, 30, -2), 17);
  const Json::Value touch = receiver->waitForEvent("touch");
  EXPECT_EQ(touch["x"].asInt64(), 640);
  EXPECT_EQ(touch["y"].asInt64(), 360);
  EXPECT_EQ(touch["state"].asInt64(), 3);
  const Json::Value mouse = receiver->waitForEvent("mouse");
  // The three button flags become bits: the first gives 1 and the third gives 4, together 5.
  EXPECT_EQ(mouse["buttons"].asInt64(), 5);
  // Movement and wheel are signed and must arrive as -3 and -1, not as large positive numbers.
  EXPECT_EQ(mouse["dx"].asInt64(), -3);
  EXPECT_EQ(mouse["wheel"].asInt64(), -1);
  const Json::Value input = receiver->waitForEvent("input");
  EXPECT_EQ(input["code"].asInt64(), 30);
  EXPECT_EQ(input["value"].asInt64(), -2);
}

TEST_F(CmdClientTest, PlayStateRules) {
  Start("300");
  // Video commands outside video playback: 1, nothing asked.
  const std::uint8_t extra[4] = {};
  // The client is idle here. It answers 1 by itself, so callers cannot tell from the result
  // whether the receiver was asked.
  EXPECT_EQ(client.PauseVideo(0, "clip.mp4"), 1);
  EXPECT_EQ(client.StopVideo(0, "clip.mp4", extra), 1);
  EXPECT_EQ(client.StopPlayImage(128, false), 1);
  EXPECT_TRUE(receiver->waitForRequest("StopVideo", std::chrono::milliseconds(200)).isNull());
  // Image playback.
  EXPECT_EQ(client.StartPlayAckImage(2), 2);
  EXPECT_EQ(client.GetPlayState(), CmdClient::kImagePlaying);
  EXPECT_EQ(client.PausePlayImage(1), 1);
  EXPECT_EQ(client.GetPlayState(), CmdClient::kImagePaused);
  // The same call as in the idle case, but now it ends a paused image playback and brings the
  // state back to idle.
  EXPECT_EQ(client.StopPlayImage(128, false), 1);
  EXPECT_EQ(client.GetPlayState(), CmdClient::kIdle);
  // Conference check: ignored, it is never asked.
  client.SetIgnoreNCC(true);
  EXPECT_EQ(client.CheckNCC(), 1);
  EXPECT_TRUE(receiver->waitForRequest("CheckNCC", std::chrono::milliseconds(200)).isNull());
  // An unchanged pre-buffer time is not sent again unless forced.
  EXPECT_EQ(client.SetPreBufTime(500, false, 1), 1);
  EXPECT_EQ(receiver->waitForRequest("SetPreBufTime")["time"].asInt64(), 500);
  // 0 means that nothing was sent because the time is unchanged; 1 is the receiver's answer.
  EXPECT_EQ(client.SetPreBufTime(500, false, 1), 0);
  EXPECT_EQ(client.SetPreBufTime(500, true, 1), 1);
  // Requests are read in the order they came. Had the unchanged call been sent, its record would
  // stand here in place of the forced one.
  EXPECT_EQ(receiver->waitForRequest("SetPreBufTime")["force"].asInt64(), 1);
  EXPECT_EQ(client.GetPreBufTime(), 500);
  // Integer division: 500 / 33 gives 15 frames.
  EXPECT_EQ(client.GetPreBufFrames(), 500 / 33);
}

TEST_F(CmdClientTest, VideoPathsLongerThanTheirFieldAreRefused) {
  Start("300");
  // The path field has 256 bytes including the closing zero, so 255 characters is the longest path
  // that fits and 256 the first that does not.
  const std::string longest(255, 'p'), tooLong(256, 'p');
  EXPECT_EQ(client.PlayVideo(0, 1, tooLong), -10022);
  // The length check comes before any change of state: a refused start must leave the client idle,
  // with no pre-buffer wait pending.
  EXPECT_EQ(client.GetPlayState(), CmdClient::kIdle);
  EXPECT_TRUE(receiver->waitForRequest("PlayVideo", std::chrono::milliseconds(200)).isNull());
  EXPECT_EQ(client.PlayVideo(0, 1, longest), 1);
  const Json::Value play = receiver->waitForRequest("PlayVideo");
  EXPECT_EQ(play["path"].asString(), longest);
  EXPECT_TRUE(play["nulAfterPath"].asBool());
  EXPECT_EQ(client.GetPlayState(), CmdClient::kVideoPlaying);
  // While pre-buffering is awaited every request is refused; the receiver's
  // notice 0xB6 ends the wait.
  EXPECT_EQ(client.GetSenderCount(), -6527002);
  ASSERT_TRUE(receiver->command("event 9AB6"));
  // The notice is handled separately from this thread, so the test polls until the wait is over. A
  // request sent too early would be refused with -6527002.
  EXPECT_TRUE(testsupport::waitUntil([&] { return !client.IsPending(); }, std::chrono::seconds(5)));
  const std::uint8_t extra[4] = {9, 8, 7, 6};
  // A refused stop leaves the playback state alone. The next call shows this, because it still
  // reaches the receiver instead of being answered locally as when idle.
  EXPECT_EQ(client.StopVideo(0, tooLong, extra), -10022);
  EXPECT_EQ(client.StopVideo(0, "clip.mp4", extra), 1);
  const Json::Value stop = receiver->waitForRequest("StopVideo");
  EXPECT_EQ(stop["path"].asString(), "clip.mp4");
  EXPECT_EQ(stop["extra"].asString(), "09080706");
}

// A video start the receiver never answers: after the request's 35 s the
// sender stops the video again and reports the time-out.
TEST_F(CmdClientTest, PlayVideoWithoutAnAnswerIsStoppedAgain) {
  Start("300");
  // The answer to code a0 is held back for 60 s, well past the 35 s limit, so the client's own
  // time-out has to end the call. This test therefore runs for at least 35 seconds.
  ASSERT_TRUE(receiver->command("delay a0 60000"));
  const auto start = Clock::now();
  EXPECT_EQ(client.PlayVideo(0, 1, "movie.mp4"), -6528101);
  EXPECT_GE(Clock::now() - start, std::chrono::seconds(35));
  EXPECT_NE(client.GetErrorTextUtf8().find("PlayVideo command failed to receive response packet within 35 seconds."),
            std::string::npos)
      << client.GetErrorTextUtf8();
  EXPECT_FALSE(receiver->waitForRequest("PlayVideo").isNull());
  // The stop request is sent by PlayVideo itself, with the same path, so that a receiver which did
  // start the video is not left playing it.
  const Json::Value stop = receiver->waitForRequest("StopVideo");
  ASSERT_FALSE(stop.isNull());
  EXPECT_EQ(stop["value"].asInt64(), 0);
  EXPECT_EQ(stop["path"].asString(), "movie.mp4");
  EXPECT_EQ(stop["extra"].asString(), "01000000");
  EXPECT_EQ(client.GetPlayState(), CmdClient::kIdle);
  // If the wait stayed on, later requests would be refused until a notice came for a video that
  // did not start.
  EXPECT_FALSE(client.IsPending()) << "no pre-buffer wait after a failed start";
}

// Mute is a toggle: outside video playback only the sender's flag flips; in
// playback the receiver is asked (volume 255), and its refusal leaves the
// flag as it was.
TEST_F(CmdClientTest, MuteTogglesOnlyWhenTheReceiverTakesIt) {
  Start("300");
  // The result is the new state, 0 for muted and 1 for sound on, and not a success flag. Errors
  // are negative.
  EXPECT_EQ(client.MuteUnmuteVolume(), 0) << "muted";
  EXPECT_EQ(client.GetMuteState(), 0);
  EXPECT_EQ(client.MuteUnmuteVolume(), 1) << "sound on";
  EXPECT_TRUE(receiver->waitForRequest("SetVideoVol", std::chrono::milliseconds(200)).isNull());

  ASSERT_EQ(client.PlayVideo(0, 1, "movie.mp4"), 1);
  // Without this notice the client would still be waiting for pre-buffering and would refuse the
  // volume requests below.
  ASSERT_TRUE(receiver->command("event 9AB6"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return !client.IsPending(); }, std::chrono::seconds(5)));
  EXPECT_EQ(client.MuteUnmuteVolume(), 0);
  EXPECT_EQ(receiver->waitForRequest("SetVideoVol")["value"].asInt64(), 255);
  // A volume while muted turns the sound on first.
  EXPECT_EQ(client.SetVideoVol(40), 1);
  EXPECT_EQ(receiver->waitForRequest("SetVideoVol")["value"].asInt64(), 255);
  // One SetVideoVol(40) causes two requests in this order: the toggle 255 to undo the mute, then
  // the volume. In the other order the volume would be set while still muted.
  EXPECT_EQ(receiver->waitForRequest("SetVideoVol")["value"].asInt64(), 40);
  EXPECT_EQ(client.GetMuteState(), 1);

  // From here the receiver answers volume requests with 0, its refusal. The flag may change only
  // after a positive answer, or sender and receiver would disagree about the sound.
  ASSERT_TRUE(receiver->command("answer a8 00"));
  EXPECT_EQ(client.MuteUnmuteVolume(), -6528309);
  EXPECT_NE(client.GetErrorTextUtf8().find("Device returned fail on setting video volume."), std::string::npos);
  EXPECT_EQ(client.GetMuteState(), 1) << "the sound stays on";
}

// Negative answers to the position and duration queries are the receiver's
// failures, each with its own code; 0 is a position.
TEST_F(CmdClientTest, NegativePositionAndDurationAreFailures) {
  Start("300");
  // The answer is a signed big-endian 32-bit number: fffffffe is -2. In the next line ffffff9c is
  // -100, followed by 16 zero bytes.
  ASSERT_TRUE(receiver->command("answer ac fffffffe"));
  ASSERT_TRUE(receiver->command("answer b8 ffffff9c" + std::string(32, '0')));
  EXPECT_EQ(client.GetVideoPos(), -6528103);
  EXPECT_NE(client.GetErrorTextUtf8().find("Device returned fail on getting video position."), std::string::npos);
  EXPECT_EQ(client.GetVideoDuration(), -6528105);
  EXPECT_NE(client.GetErrorTextUtf8().find("Device returned fail on getting video duration."), std::string::npos);
  ASSERT_TRUE(receiver->command("answer ac 00000000"));
  // 7fffffff is the largest positive value, so together with the 0 above both ends of the valid
  // range are covered.
  ASSERT_TRUE(receiver->command("answer b8 7fffffff" + std::string(32, '0')));
  EXPECT_EQ(client.GetVideoPos(), 0);
  EXPECT_EQ(client.GetVideoDuration(), 0x7fffffff);
  // A failure reported by the receiver is an ordinary answer. The connection stays open, unlike
  // after a broken stream.
  EXPECT_EQ(client.closes(), 0);
}

TEST_F(CmdClientTest, StopVideoNoticeEndsThePreBufferWaitAtOnce) {
  Start("300");
  EXPECT_EQ(client.PlayVideo(0, 1, "movie.mp4"), 1);
  EXPECT_TRUE(client.IsPending());
  const auto start = Clock::now();
  // 0xA2: byte, path length 0xFFFF (little-endian) claiming more than the
  // 256-byte area, the area, 4 bytes.
  ASSERT_TRUE(receiver->command("event A201FFFF" + std::string(512, '6') + "01020304"));
  // 512 hex digits 6 make 256 bytes of 0x66, the letter f. The claimed length of 65535 is cut to
  // the 256-byte area, so the text ends there and the four bytes after it are not taken for path.
  EXPECT_TRUE(client.waitForCall("OnStopVideo 1 " + std::string(256, 'f') + " 4"));
  EXPECT_TRUE(testsupport::waitUntil([&] { return !client.IsPending(); }, std::chrono::seconds(2)));
  // The time is measured from before the notice, so the wait must end through the notice itself
  // and not by running out.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(client.GetPlayState(), CmdClient::kIdle);
  // The acknowledgement carries the event's code plus one: A2 gives A3, as 70 gives 71 in the
  // events test.
  EXPECT_EQ(receiver->waitForEvent("ack")["code"].asInt64(), 0xA3);
}

TEST_F(CmdClientTest, ForwardMessageWithoutReplyDoesNotWait) {
  Start("300");
  ASSERT_TRUE(receiver->command("delay c0 2000"));
  std::string reply = "unchanged";
  const auto start = Clock::now();
  EXPECT_EQ(client.ForwardMessage(3, 2, "hi", reply, true), 0);
  // The answer is delayed by 2000 ms, so returning within 1500 ms shows that the call did not wait
  // for it.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_EQ(receiver->waitForRequest("ForwardMessage")["dontReply"].asBool(), true);
}

TEST_F(CmdClientTest, EventsAndTheirAcknowledgements) {
  Start("300");
  // A refresh request is acknowledged with 14 payload bytes (24 in all).
  ASSERT_TRUE(receiver->command("event 70" + std::string(30, '0')));
  const Json::Value refresh = receiver->waitForEvent("ack");
  EXPECT_EQ(refresh["code"].asInt64(), 0x71);
  EXPECT_EQ(refresh["result"].asInt64(), 1);
  EXPECT_EQ(refresh["payloadLen"].asInt64(), 14);
  // Handlers that return -1 send nothing: sidebar, touch, string input.
  ASSERT_TRUE(receiver->command("event C305"));
  // The fields are 01, then 000a = 10 and 0014 = 20 in big-endian order, as the handler reports
  // them further down.
  ASSERT_TRUE(receiver->command("event F3" "01000a0014" "0100"));
  // 4 header bytes, 12 zero bytes and the 3 letters ABC make the 19 bytes the handler is given.
  ASSERT_TRUE(receiver->command("event F5" "00010003" + std::string(24, '0') + "414243"));
  // An unknown code is read no further; its bytes are resynchronised.
  ASSERT_TRUE(receiver->command("event 55" "0102030405"));
  // The login notice's text is read within its field.
  ASSERT_TRUE(receiver->command("event 84" + std::string(160, '5')));
  // Name and value are 32-byte fields filled with zeros: 4 + 28 bytes for "name" and 3 + 29 for
  // "val". The handler gets them without the padding.
  ASSERT_TRUE(receiver->command("event 96" "6e616d65" + std::string(56, '0') + "76616c" + std::string(58, '0')));
  EXPECT_TRUE(client.waitForCall("OnChangeValue name val"));
  // Acknowledgements arrive in order. If sidebar, touch or string input had sent one, it would be
  // read here before the login's 0x85.
  const Json::Value next = receiver->waitForEvent("ack");
  EXPECT_EQ(next["code"].asInt64(), 0x85) << "no acknowledgement for the -1 handlers";
  EXPECT_EQ(receiver->waitForEvent("ack")["code"].asInt64(), 0x97);
  EXPECT_TRUE(client.waitForCall("OnSidebar 5"));
  EXPECT_TRUE(client.waitForCall("OnTouchEvent 1 10 20 1"));
  EXPECT_TRUE(client.waitForCall("OnStringInput 19"));
  // 0x55 is the letter U, and the 80 bytes sent hold no closing zero. The text must therefore stop
  // at 28 characters by the field's size alone.
  EXPECT_TRUE(client.waitForCall("OnLogin " + std::string(28, 'U')));
  EXPECT_TRUE(log.contains("got exceptional event 0x55"));
  EXPECT_EQ(client.closes(), 0);
  // A normal request still gets its answer, so the unknown bytes did not leave the stream out of
  // step.
  EXPECT_EQ(client.GetSenderCount(), 1);
}

TEST_F(CmdClientTest, ForwardedMessageIsAnsweredEvenWithAnEmptyReply) {
  Start("300");
  // The header after the code is 32 bytes: two big-endian numbers, one byte and 23 zero bytes. The
  // second number is the size of the text, here 2 for "hi".
  ASSERT_TRUE(receiver->command("event C0" "00000001" "00000002" "00" + std::string(46, '0') + "6869"));
  EXPECT_TRUE(client.waitForCall("OnForwardMessage 1 2 hi"));
  const Json::Value reply = receiver->waitForEvent("forwardReply");
  // The handler gives no text, yet a reply of length 0 must go out, because the other side may be
  // waiting for it.
  EXPECT_EQ(reply["length"].asInt64(), 0);
  EXPECT_TRUE(reply["headerZero"].asBool());
}

TEST_F(CmdClientTest, OversizedForwardedMessageClosesTheConnection) {
  Start("300");
  // A size field of 2 MiB: nothing is allocated for it, the stream is broken.
  ASSERT_TRUE(receiver->command("event C0" "00000001" "00200000" "00" + std::string(46, '0')));
  // The close is reported from outside this thread, so the test waits for the call before reading
  // the connection state and the count of closes.
  ASSERT_TRUE(client.waitForCall("OnConnectClose"));
  EXPECT_TRUE(log.contains("ErrorCode=-10040"));
  EXPECT_FALSE(client.IsConnected());
  // The close must be reported exactly once, even though the error is noticed in the middle of a
  // message.
  EXPECT_EQ(client.closes(), 1);
  EXPECT_FALSE(client.waitForCall("OnForwardMessage", std::chrono::milliseconds(100)));
}

}  // namespace

// Log-in, properties, moderation and stream requests of the generation
// client against the test receiver.
#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "platform/time_services.h"
#include "sdk/lmc2/lumacast2_client_to_v2.h"
#include "sdk/lmc2/recv_screen_stream.h"
#include "sdk/lmc2/screen_stream_upc.h"
#include "sdk/lmc2/sdk_json.h"
#include "support/media_fixtures.h"
#include "support/receiver_process.h"

using namespace Lumacast2;
using lmc2test::ReceiverProcess;

// One receiver configuration, the password the client offers and the result Login should give.
struct LoginCase {
  const char* name;
  std::vector<std::string> options;
  const char* password;
  int expected;
};

TEST(Lmc2Login, VersionGateAndRefusals) {
  const LoginCase cases[] = {
      {"accepted", {"--user", "alice", "--password", "pw"}, "pw", 0},
      {"wrong password", {"--user", "alice", "--password", "pw"}, "nope", -6528301},
      {"old receiver without the method", {"--proto-ver", "0.2.12.5", "--login-error", "-32601"}, "pw", 0},
      {"old receiver refusing", {"--proto-ver", "0.2.12.5", "--login-error", "1000"}, "pw", -6528301},
      {"new receiver without the method", {"--proto-ver", "0.2.13.0", "--login-error", "-32601"}, "pw", -6528301},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiverProcess receiver(c.options);
    ASSERT_TRUE(receiver.ok());
    auto clientOwner = std::make_unique<Lumacast2ClientToV2>();
    auto& client = *clientOwner;
    // Connecting succeeds in each row; only the login that follows can be refused.
    ASSERT_EQ(0, client.Connect("127.0.0.1", receiver.port(), 5));
    EXPECT_EQ(c.expected, client.Login("alice", c.password)) << client.GetErrorTextUtf8();
    // Checked in the refused rows as well: the user name is kept whatever the outcome of the
    // login.
    EXPECT_EQ("alice", client.OwnSenderInfo().UserID);
    EXPECT_EQ(std::string::npos, receiver.output().find(c.password)) << "no password in a report";
  }
}

TEST(Lmc2Login, EndpointTypeDecidesWhatIsAReceiver) {
  // The values sit on both sides of each limit: 100 and 130 are accepted, 99 and 131 are not. A
  // wrong type shows up only in the property request, as the connection itself succeeds.
  for (int endpoint : {99, 100, 130, 131}) {
    SCOPED_TRACE(endpoint);
    ReceiverProcess receiver({"--endpoint", std::to_string(endpoint)});
    ASSERT_TRUE(receiver.ok());
    auto clientOwner = std::make_unique<Lumacast2ClientToV2>();
    auto& client = *clientOwner;
    ASSERT_EQ(0, client.Connect("127.0.0.1", receiver.port(), 5));
    BaseStationProperty property;
    const bool receiverKind = endpoint >= 100 && endpoint <= 130;
    EXPECT_EQ(receiverKind ? 0 : -6527004, client.GetBaseStationProperty(&property));
    if (receiverKind) {
      // These values are the test receiver's own, so matching them shows that the answer was
      // parsed and not left at defaults.
      EXPECT_EQ("lmc2-test-receiver", property.HostName);
      EXPECT_EQ(1, property.ClientModeration);
      EXPECT_EQ(4, property.LoginCodeLen);
      EXPECT_EQ(endpoint, property.EndpointType);
    }
  }
}

TEST(Lmc2Login, PropertiesBothWaysAndFixedCapability) {
  // The key is process-wide state. It is set before the client exists, because the cipher fields
  // checked below depend on it, and cleared at the end so that later tests start without one.
  ASSERT_TRUE(StreamCipher::SetDefaultKey(lmc2test::fixtureKey()));
  ReceiverProcess receiver;
  ASSERT_TRUE(receiver.ok());
  auto clientOwner = std::make_unique<Lumacast2ClientToV2>();
  auto& client = *clientOwner;
  ASSERT_EQ(0, client.Connect("127.0.0.1", receiver.port(), 5));
  ASSERT_EQ(0, client.Login("bob", "pw"));
  EXPECT_EQ(0x00020D00u, client.GetPeerUPVersion());
  BaseStationCapability cap;
  EXPECT_EQ(0, client.GetBaseStationCapability(&cap));
  EXPECT_EQ(1920, cap.usWidth);
  EXPECT_EQ(1080, cap.usHeight);
  EXPECT_EQ((std::array<std::uint8_t, 5>{1, 0, 1, 0, 0}), cap.Features);
  BaseStationStatus status;
  // Status is refused with its own code, unlike the capability above, which answers with fixed
  // values.
  EXPECT_EQ(-6527011, client.GetBaseStationStatus(&status));
  EXPECT_EQ(30, client.GetProtocolType());
  EXPECT_FALSE(client.IsConnecting());
  // Now the other direction: the receiver asks the client for its properties and reports what it
  // got.
  receiver.command("sender-property");
  const auto answer = receiver.waitFor("sender-property");
  ASSERT_EQ(1u, answer.size());
  const Json::Value& common = answer[0]["CommonProperty"];
  EXPECT_EQ(30, common["EndpointType"].asInt());
  EXPECT_EQ("bob", common["UserID"].asString());
  EXPECT_EQ(2, common["SupportedCiphers"].asInt());
  // The first check ties the sent value to the client's own packing, the second pins the number,
  // so a change in the packing cannot pass by altering both sides alike.
  EXPECT_EQ(PackActiveCipherProp(client.OwnSenderInfo().ActiveCipherProp), common["ActiveCipherProp"].asUInt());
  EXPECT_EQ(0x01020100u, common["ActiveCipherProp"].asUInt());
  StreamCipher::ClearDefaultKey();
}

// The client log (kept when "Lumacast2Client.log" exists) never holds a
// password, whatever its level.
TEST(Lmc2Login, NoPasswordInAnyLog) {
  ReceiverProcess receiver({"--moderation-password", "Mod-Secret-9"});
  ASSERT_TRUE(receiver.ok());
  testsupport::ScratchDir dir("lmc2log");
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  // The client finds its log by a relative name, so the working directory moves to the scratch
  // folder and the file is created before the client is. The old directory is restored before the
  // log is read.
  ASSERT_EQ(0, chdir(dir.path().c_str()));
  testsupport::writeFile("Lumacast2Client.log", "");
  {
    // The inner scope destroys the client before the log is read, so that nothing is still being
    // written to it.
    auto clientOwner = std::make_unique<Lumacast2ClientToV2>();
    auto& client = *clientOwner;
    EXPECT_EQ(0, client.Connect("127.0.0.1", receiver.port(), 5));
    EXPECT_EQ(0, client.Login("carol", "Login-Secret-7"));
    // The password matches the receiver's, so the log covers a session that was really started and
    // not just a refused one.
    EXPECT_EQ(0, client.ClientModerationStart("Mod-Secret-9"));
    receiver.waitFor("moderation.startModeration");
  }
  ASSERT_EQ(0, chdir(cwd));
  const std::string log = testsupport::readFile(dir.file("Lumacast2Client.log"));
  // Without this check an empty log would satisfy the searches below and prove nothing.
  EXPECT_NE(std::string::npos, log.find("RequestMethod")) << "the log was written";
  EXPECT_EQ(std::string::npos, log.find("Login-Secret-7"));
  EXPECT_EQ(std::string::npos, log.find("Mod-Secret-9"));
  EXPECT_EQ(std::string::npos, receiver.output().find("Login-Secret-7"));
  EXPECT_EQ(std::string::npos, receiver.output().find("Mod-Secret-9"));
}

namespace {

// Turns each event into one line of text, such as "status 5 199", which the test then waits for.
// Lines are never removed, so waitFor also matches one that came earlier, and a repeated event
// needs a different text to be told apart.
class Listener : public Lumacast2ClientToV2::EventListener {
 public:
  void OnModerationStateChanged(ModerationState state, ModeratorInformation m) override {
    add("state " + std::to_string(state) + " " + std::to_string(m.nType) + " " + m.strName);
  }
  void OnModerationClientLoggedIn(ModerationClientInformation c) override {
    add("login " + std::to_string(c.nClientID) + " " + c.strClientName);
  }
  void OnModerationClientLoggedOut(int id) override { add("logout " + std::to_string(id)); }
  void OnModerationStreamStatusChanged(ModerationStreamStatus s) override {
    add("status " + std::to_string(s.nGlobalStreamID) + " " + std::to_string(s.nProjectionStatus));
  }
  // The bytes are stored before the line is added, so whoever has seen the line finds the picture
  // complete. The inner scope lets go of the lock first, because add takes the same mutex and
  // would deadlock.
  void OnModerationThumbnail(int id, VideoFrame frame) override {
    {
      std::lock_guard<std::mutex> g(lock);
      thumbnail.assign(static_cast<const char*>(frame.GetData()), frame.GetSize());
    }
    add("thumbnail " + std::to_string(id) + " " + std::to_string(frame.GetWidth()));
  }
  void OnModerationStartResult(int code, int client) override {
    add("start " + std::to_string(code) + " " + std::to_string(client));
  }
  void OnModerationStartStreamResult(int code) override { add("start-stream " + std::to_string(code)); }
  void OnModerationStopStreamResult(int code) override { add("stop-stream " + std::to_string(code)); }
  void OnModerationCloseStreamResult(int code) override { add("close-stream " + std::to_string(code)); }

  // Gives up after 5 s and returns false. The whole list is searched at each wake-up, so a line
  // that arrived before the call counts.
  bool waitFor(const std::string& line) {
    std::unique_lock<std::mutex> g(lock);
    return cv.wait_for(g, std::chrono::seconds(5), [&] {
      for (const auto& l : lines)
        if (l == line) return true;
      return false;
    });
  }
  void add(const std::string& line) {
    std::lock_guard<std::mutex> g(lock);
    lines.push_back(line);
    cv.notify_all();
  }
  std::mutex lock;
  std::condition_variable cv;
  std::vector<std::string> lines;
  std::string thumbnail;
};

}  // namespace

TEST(Lmc2Moderation, SessionStreamsAndThumbnail) {
  testsupport::ScratchDir dir("lmc2mod");
  std::string jpeg, why;
  // Skipped, not failed, where the sample picture cannot be made.
  if (!lmc2test::makeJpeg(dir.path(), &jpeg, &why)) GTEST_SKIP() << why;
  // The receiver will answer stop-stream with an error, to show how a refusal reaches the
  // listener.
  ReceiverProcess receiver({"--moderation-password", "m0d", "--stop-stream-error", "-32601"});
  ASSERT_TRUE(receiver.ok());
  auto clientOwner = std::make_unique<Lumacast2ClientToV2>();
  auto& client = *clientOwner;
  Listener listener;
  // Set before connecting, so that no event can arrive without a listener.
  client.SetEventListener(&listener);
  ASSERT_EQ(0, client.Connect("127.0.0.1", receiver.port(), 5));
  EXPECT_EQ(0, client.ClientModerationStop()) << "no session: nothing sent";
  // Without a session, starting a stream is an error, while stopping the session above counts as
  // done.
  EXPECT_EQ(-6527010, client.ClientModerationStartStream(5, 128));
  // The result 0 says only that the request went out; the receiver's decision comes later through
  // OnModerationStartResult.
  ASSERT_EQ(0, client.ClientModerationStart("m0d"));
  ASSERT_TRUE(listener.waitFor("start 0 " + std::to_string(client.GetClientID())));
  EXPECT_EQ(77, client.GetModerationID());
  EXPECT_EQ(-6527004, client.ClientModerationStartStream(5, 128)) << "never announced";
  // The status message is what makes stream 5 known: the same start call failed just before and
  // succeeds after it.
  receiver.command("status 5 199");
  ASSERT_TRUE(listener.waitFor("status 5 199"));
  EXPECT_EQ(0, client.ClientModerationStartStream(5, 128));
  ASSERT_TRUE(listener.waitFor("start-stream 0"));
  // Returns 0 although the receiver refuses; the refusal comes as the event awaited next.
  EXPECT_EQ(0, client.ClientModerationStopStream(5));
  ASSERT_TRUE(listener.waitFor("stop-stream -32601"));
  receiver.command("status 6 200");  // unknown: nothing
  receiver.command("status 5 3");
  ASSERT_TRUE(listener.waitFor("status 5 3"));
  // Status 200 ends the stream, and the close below then fails with the same code as for a stream
  // that was never announced.
  receiver.command("status 5 200");
  ASSERT_TRUE(listener.waitFor("status 5 200"));
  EXPECT_EQ(-6527004, client.ClientModerationCloseStream(5)) << "ended";
  // The words arrive as numbers: ENABLED as state 1 and CLIENT as type 30.
  receiver.command("state ENABLED CLIENT moderator-1");
  ASSERT_TRUE(listener.waitFor("state 1 30 moderator-1"));
  receiver.command("login-notify 12 laptop");
  ASSERT_TRUE(listener.waitFor("login 12 laptop"));
  testsupport::writeFile(dir.file("t.jpg"), jpeg);
  // The receiver reads the picture from this path, so the file must be written before the command
  // is sent.
  receiver.command("thumbnail 5 " + dir.file("t.jpg"));
  ASSERT_TRUE(listener.waitFor("thumbnail 5 160"));
  std::string thumbnail;
  {
    // Copied under the lock, as the handler may write the picture from another thread.
    std::lock_guard<std::mutex> g(listener.lock);
    thumbnail = listener.thumbnail;
  }
  EXPECT_EQ(jpeg, thumbnail);
  testsupport::writeFile(dir.file("back.jpg"), thumbnail);
  // The bytes already match; decoding them also shows that they form a usable picture.
  EXPECT_EQ(0, testsupport::runTool({"djpeg", "-outfile", dir.file("back.ppm"), dir.file("back.jpg")}).exitCode);
  {
    std::lock_guard<std::mutex> g(listener.lock);
    // The absence of the unknown stream is checked this late because later commands have been
    // handled by now, so its line would have come.
    EXPECT_EQ(0, std::count(listener.lines.begin(), listener.lines.end(), "status 6 200"));
  }
  EXPECT_EQ(0, client.ClientModerationStop());
  EXPECT_EQ(-1, client.GetModerationID());
  receiver.waitFor("moderation.stopModeration");
  // The stop request was sent before the session ended, so once that end is reported the count is
  // final.
  EXPECT_EQ(1u, receiver.reports("moderation.stopStream").size());
}

TEST(Lmc2Moderation, RefusedStartLeavesNoSession) {
  ReceiverProcess receiver({"--moderation-password", "right"});
  ASSERT_TRUE(receiver.ok());
  auto clientOwner = std::make_unique<Lumacast2ClientToV2>();
  auto& client = *clientOwner;
  Listener listener;
  client.SetEventListener(&listener);
  ASSERT_EQ(0, client.Connect("127.0.0.1", receiver.port(), 5));
  // Even a wrong password returns 0 here, because the refusal is known only when the receiver
  // answers. It then arrives as code -32000 with client -1, and the moderation id stays -1.
  ASSERT_EQ(0, client.ClientModerationStart("wrong"));
  ASSERT_TRUE(listener.waitFor("start -32000 -1"));
  EXPECT_EQ(-1, client.GetModerationID());
}

// Receiving-stream requests through the carrier: one mute request for two
// identical calls; Resume moves the state only when its request succeeded.
TEST(Lmc2Streams, MuteOnceAndResumeOnlyOnSuccess) {
  ReceiverProcess receiver;
  ASSERT_TRUE(receiver.ok());
  auto clientOwner = std::make_unique<Lumacast2ClientToV2>();
  auto& client = *clientOwner;
  ASSERT_EQ(0, client.Connect("127.0.0.1", receiver.port(), 5));
  auto streamOwner = std::make_unique<RecvScreenStream>();
  auto& stream = *streamOwner;
  // The test receiver takes only sending streams: opening reports the refusal
  // but leaves the stream attached to the client.
  EXPECT_EQ(-6527004, client.OpenStream(&stream, 8, true, true, 5));
  // Three calls make two notifications: the first true is sent, its repeat is dropped as no
  // change, and false is sent again.
  EXPECT_EQ(0, stream.RequestMute(true));
  EXPECT_EQ(0, stream.RequestMute(true));
  EXPECT_EQ(0, stream.RequestMute(false));
  const auto mutes = receiver.waitFor("notification", 2);
  ASSERT_EQ(2u, mutes.size());
  EXPECT_TRUE(mutes[0]["params"]["bMute"].asBool());
  EXPECT_FALSE(mutes[1]["params"]["bMute"].asBool());
  ScreenParamType p = DefaultScreenParam();
  // Called directly because the receiver refused the stream and will not start it; Pause needs a
  // started stream to succeed.
  stream.OnStart(&p, 128);
  ASSERT_EQ(0, stream.Pause());
  EXPECT_EQ(ScreenStream::kPaused, stream.GetState());
  // The carrier switched off: the resume request fails, the link stays up.
  client.SetUserData("{}");
  // The request is tried before the state moves, so a failure leaves the stream paused and Resume
  // can be called again.
  EXPECT_EQ(-6529001, stream.Resume());
  EXPECT_EQ(ScreenStream::kPaused, stream.GetState()) << "a failed resume changes nothing";
}

// A retransmit request that could not be sent reports its failure.
TEST(Lmc2Streams, SetRetransmitReportsAFailedRequest) {
  ReceiverProcess receiver;
  ASSERT_TRUE(receiver.ok());
  auto clientOwner = std::make_unique<Lumacast2ClientToV2>();
  auto& client = *clientOwner;
  ASSERT_EQ(0, client.Connect("127.0.0.1", receiver.port(), 5));
  auto streamOwner = std::make_unique<SendScreenStreamUPC>();
  auto& stream = *streamOwner;
  ASSERT_EQ(0, client.OpenStream(&stream, 2, false, true, 5));
  // This success is the baseline: the identical call below differs only in the carrier being off.
  EXPECT_EQ(0, stream.SetRetransmit(true));
  client.SetUserData("{}");
  // Unlike a repeated mute, the same value is tried again and not dropped, so the failure reaches
  // the caller.
  EXPECT_EQ(-6529001, stream.SetRetransmit(true));
}

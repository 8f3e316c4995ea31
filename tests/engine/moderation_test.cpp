// Moderation through the engine against the second-generation test receiver
// (which speaks the moderation methods of the unified protocol): the
// moderator's log-in and its refusals, the streams the receiver announces
// with the thumbnails the engine asks for, decoded thumbnails as 192 x 108
// images (a cut one is dropped), and the moderator's state.
#include <gtest/gtest.h>

#include <QImage>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "engine/support/engine_kit.h"
#include "sdk/lmc2/support/receiver_process.h"
#include "support/facade_kit.h"
#include "support/support.h"

using namespace enginetest;
using facadetest::ReceiverSet;

namespace {

// The engine's moderation signals as they came (on the SDK's threads).
class ModerationRecorder {
 public:
  // The connections name no context object, so each lambda runs at once on the thread that emits
  // the signal. They also outlive any single test step: this object must stay alive for as long as
  // the engine can still emit moderation signals.
  explicit ModerationRecorder(ClientEngine& engine) {
    QObject::connect(&engine, &ClientEngine::moderationStartResult, [this](int code, int client) {
      add("start " + std::to_string(code) + " " + std::to_string(client));
    });
    // The line puts its values in the order client, stream, name, status, layout. A name may hold
    // spaces: client 5 with stream 8 named "stream 8", status 0 and layout 128 becomes "added 5 8
    // stream 8 0 128".
    QObject::connect(&engine, &ClientEngine::moderationStreamAdded,
                     [this](int client, int stream, QString name, int status, int layout) {
                       add("added " + std::to_string(client) + " " + std::to_string(stream) + " " +
                           name.toStdString() + " " + std::to_string(status) + " " + std::to_string(layout));
                     });
    QObject::connect(&engine, &ClientEngine::moderationStreamStatusChanged, [this](int stream, int status, int layout) {
      add("status " + std::to_string(stream) + " " + std::to_string(status) + " " + std::to_string(layout));
    });
    QObject::connect(&engine, &ClientEngine::moderationStreamRemoved,
                     [this](int stream) { add("removed " + std::to_string(stream)); });
    QObject::connect(&engine, &ClientEngine::moderationThumbnailReceived, [this](int stream, QImage image) {
      // The image is kept before its line wakes a waiting test.
      {
        std::lock_guard<std::mutex> guard(lock_);
        images_.push_back(image);
      }
      add("thumbnail " + std::to_string(stream) + " " + std::to_string(image.width()) + "x" +
          std::to_string(image.height()));
    });
    QObject::connect(&engine, &ClientEngine::moderationClientLoggedIn, [this](int client, int os, int protocol) {
      add("client " + std::to_string(client) + " " + std::to_string(os) + " " + std::to_string(protocol));
    });
    // An empty kind leaves its separators in place, so "state on", no kind and the name Cy give
    // two spaces in a row: "state on  Cy".
    QObject::connect(&engine, &ClientEngine::moderationStateChanged, [this](bool on, QString kind, QString name) {
      add(std::string("state ") + (on ? "on " : "off ") + kind.toStdString() + " " + name.toStdString());
    });
  }

  // Compares whole lines, not beginnings, and looks through everything recorded so far before it
  // sleeps. A line that came before the call therefore counts at once, and since lines are never
  // cleared, a second identical line can't be told from the first.
  bool waitFor(const std::string& line, std::chrono::milliseconds limit = 20s) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, limit, [&] {
      for (const std::string& l : lines_)
        if (l == line) return true;
      return false;
    });
  }
  // Hands out a copy made under the lock, so a test can walk through it while more signals arrive.
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  std::vector<QImage> images() {
    std::lock_guard<std::mutex> guard(lock_);
    return images_;
  }

 private:
  // Takes the lock itself, and the mutex is not recursive: a handler that holds lock_ must let go
  // before calling this, which is why the thumbnail handler stores its image in a block of its
  // own.
  void add(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(line);
    changed_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::vector<QImage> images_;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// A logged-in engine on a second-generation receiver whose moderator
// password is "Secret1".
class Moderation : public ::testing::Test {
 protected:
  // Each test calls this itself rather than through SetUp, because the receiver's options differ
  // from test to test. The password is appended after them, so every receiver of this fixture has
  // it.
  void Start(std::vector<std::string> options = {}) {
    options.insert(options.end(), {"--moderation-password", "Secret1"});
    receivers_ = std::make_unique<ReceiverSet>(30, options);
    ASSERT_TRUE(receivers_->ready()) << receivers_->error();
    engine_.setPorts(receivers_->ports());
    engine_.setUserName(facadetest::UserFor(30));
    OnPoolThread([&] { engine_.loginByIP("127.0.0.1", facadetest::CodeFor(30)); });
    ASSERT_EQ(recorder_.lastLogin().code, LOGIN_SUCCESS) << receivers_->reports();
  }
  // Runs after failed and skipped tests too, where there may be no device to release. The device
  // belongs to the test once the login has handed it over, and it is deleted only after logout has
  // used the pointer.
  void TearDown() override {
    if (Device* device = recorder_.lastLogin().device) {
      engine_.logout(device);
      delete device;
    }
  }
  lmc2test::ReceiverProcess& receiver() { return *receivers_->lmc2(); }

  // The order of these members matters. Both recorders take a reference to the engine and so come
  // after it; on destruction the recorders go first, then the engine, and the receivers last, so
  // the engine never outlives the receivers it talks to.
  std::unique_ptr<ReceiverSet> receivers_;
  TestEngine engine_;
  Recorder recorder_{engine_};
  ModerationRecorder moderation_{engine_};
};

TEST_F(Moderation, ModeratorLogInWithWrongThenRightPassword) {
  Start({"--moderation-refusal", "-6528301"});
  // With no device given, the engine answers for the one it is logged in to; an engine without a
  // login answers false, as the last test shows.
  EXPECT_TRUE(engine_.isModerationSupported(nullptr)) << "second generation with moderation";
  EXPECT_EQ(engine_.startModeration(nullptr, "wrong"), 0) << "the answer comes as a signal";
  ASSERT_TRUE(moderation_.waitFor("start -6528301 -1")) << Joined(moderation_.lines());
  EXPECT_EQ(engine_.startModeration(nullptr, "Secret1"), 0);
  // The receiver reports refused attempts as well as accepted ones, so two reports are expected,
  // in the order of the two calls.
  const auto accepted = receiver().waitFor("moderation.startModeration", 2);
  ASSERT_EQ(accepted.size(), 2u);
  EXPECT_FALSE(accepted[0]["accepted"].asBool());
  EXPECT_TRUE(accepted[1]["accepted"].asBool());
  // The client number in the success line is not known in advance, so waitFor with its whole-line
  // match doesn't fit here; the loop looks for a line that starts with code 0 instead.
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        for (const std::string& l : moderation_.lines())
          if (l.rfind("start 0 ", 0) == 0) return true;
        return false;
      },
      20s))
      << Joined(moderation_.lines());
  EXPECT_EQ(engine_.stopModeration(nullptr), 0);
  EXPECT_EQ(receiver().waitFor("moderation.stopModeration").size(), 1u);
}

// The moderator's stream operations reach the receiver with their stream and
// layout; the SDK's refusal of a stream the receiver never announced comes
// back unchanged.
TEST_F(Moderation, StreamOperationsReachTheReceiver) {
  Start();
  ASSERT_EQ(engine_.startModeration(nullptr, "Secret1"), 0);
  // No stream has been announced yet, so the first line of any kind is taken as the answer to
  // startModeration. The commands below wait for it.
  ASSERT_TRUE(testsupport::waitUntil([&] { return !moderation_.lines().empty(); }, 20s));
  // Status 199 announces a stream, and the engine reports it as added with status 0 and layout
  // 128. Only the line for stream 8 is awaited: stream 7 was commanded before it.
  receiver().command("status 7 199");
  receiver().command("status 8 199");
  ASSERT_TRUE(moderation_.waitFor("added 5 8 stream 8 0 128")) << Joined(moderation_.lines());
  // Here 200 is a layout and arrives as nLayoutAction. It is not the stream status 200, which
  // removes a stream.
  EXPECT_EQ(engine_.startStream(nullptr, 7, 200), 0);
  const auto started = receiver().waitFor("moderation.startStream");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0]["nGlobalStreamID"].asInt(), 7);
  EXPECT_EQ(started[0]["nLayoutAction"].asInt(), 200);
  EXPECT_EQ(engine_.stopStream(nullptr, 7), 0);
  const auto stopped = receiver().waitFor("moderation.stopStream");
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0]["nGlobalStreamID"].asInt(), 7);
  EXPECT_EQ(engine_.closeStream(nullptr, 8), 0);
  const auto closed = receiver().waitFor("moderation.closeStream");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0]["nGlobalStreamID"].asInt(), 8);
  // This refusal is the call's own negative return value, unlike a refused moderator, for whom
  // startModeration returns 0 and a signal brings the code.
  EXPECT_LT(engine_.startStream(nullptr, 9, 128), 0) << "a stream the receiver never announced";
  EXPECT_LT(engine_.closeStream(nullptr, 9), 0);
}

struct RefusalRow {
  int code;  // what the receiver answers a refused moderator
};

class ModerationRefusal : public Moderation, public ::testing::WithParamInterface<RefusalRow> {};

// The moderation window tells a wrong password (-6528301) from a moderator
// already logged in (-6528316): both reach it unchanged, with no client.
TEST_P(ModerationRefusal, CodeReachesTheWindowUnchanged) {
  // The receiver gives the configured code to any password other than its own, so "not it" stands
  // for both cases. For the first row the expected line is "start -6528301 -1", where -1 means no
  // client.
  Start({"--moderation-refusal", std::to_string(GetParam().code)});
  EXPECT_EQ(engine_.startModeration(nullptr, "not it"), 0);
  EXPECT_TRUE(moderation_.waitFor("start " + std::to_string(GetParam().code) + " -1")) << Joined(moderation_.lines());
}

INSTANTIATE_TEST_SUITE_P(Codes, ModerationRefusal, ::testing::Values(RefusalRow{-6528301}, RefusalRow{-6528316}),
                         [](const ::testing::TestParamInfo<RefusalRow>& info) {
                           // Test names may not hold a minus sign, so the codes are turned into
                           // words. Every code but the first gets the second name, and names must
                           // be unique: a third row needs a name of its own here.
                           return info.param.code == -6528301 ? std::string("WrongPassword")
                                                              : std::string("ModeratorPresent");
                         });

TEST_F(Moderation, StreamsTheirThumbnailRequestAndStates) {
  Start();
  ASSERT_EQ(engine_.startModeration(nullptr, "Secret1"), 0);
  ASSERT_EQ(receiver().waitFor("moderation.startModeration").size(), 1u);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !moderation_.lines().empty(); }, 20s));

  receiver().command("status 7 199");
  ASSERT_TRUE(moderation_.waitFor("added 5 7 stream 7 0 128")) << Joined(moderation_.lines());
  // One thumbnail request for the new stream: 192 x 108 JPEG, one a second.
  const auto requests = receiver().waitFor("notification", 1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"].asString(), "moderation.startThumbnail");
  const Json::Value& video = requests[0]["params"]["VideoParam"];
  EXPECT_EQ(requests[0]["params"]["nGlobalStreamID"].asInt(), 7);
  EXPECT_EQ(video["usWidth"].asInt(), 192) << video.toStyledString();
  EXPECT_EQ(video["usHeight"].asInt(), 108);
  EXPECT_EQ(video["VideoCodec"].asInt(), 4);
  EXPECT_EQ(video["ucFpsNum"].asInt(), 1);
  EXPECT_EQ(video["ucFpsDen"].asInt(), 1);

  // A plain status change keeps the layout from the announcement, hence the 128 at the end of the
  // line.
  receiver().command("status 7 2");
  ASSERT_TRUE(moderation_.waitFor("status 7 2 128"));
  receiver().command("status 7 5");  // no state of a stream: nothing
  receiver().command("status 7 1");
  ASSERT_TRUE(moderation_.waitFor("status 7 1 128"));
  // Status 200 comes out as a removal, not as a status line.
  receiver().command("status 7 200");
  ASSERT_TRUE(moderation_.waitFor("removed 7"));
  // The absence is checked only now because later commands have already shown their effect; a line
  // for status 5 would have come before them.
  for (const std::string& line : moderation_.lines()) EXPECT_EQ(line.find("status 7 5"), std::string::npos);

  // The command gives only the client number and a name. The 10 and 30 in the expected line are
  // the system and protocol values the receiver adds, and the signal carries no name.
  receiver().command("login-notify 12 Ada");
  EXPECT_TRUE(moderation_.waitFor("client 12 10 30")) << Joined(moderation_.lines());
  receiver().command("state ENABLED WEB Ada");
  EXPECT_TRUE(moderation_.waitFor("state on Web Ada"));
  receiver().command("state DISABLED WEB Ada");
  EXPECT_TRUE(moderation_.waitFor("state off Web Ada"));
  receiver().command("state ENABLED CLIENT Bo");
  EXPECT_TRUE(moderation_.waitFor("state on Client Bo"));
  receiver().command("state ENABLED NOBODY Cy");
  EXPECT_TRUE(moderation_.waitFor("state on  Cy")) << "an unknown kind has no text";
}

TEST_F(Moderation, ThumbnailsDecodeAndACutOneIsDropped) {
  if (!testsupport::toolAvailable("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  testsupport::ScratchDir dir("moderation");
  const std::string whole = dir.file("thumb.jpg");
  ASSERT_EQ(testsupport::runCommand({"convert", "-size", "192x108", "gradient:red-blue", "-quality", "80", whole}), 0);
  const std::string bytes = testsupport::readFile(whole);
  ASSERT_GT(bytes.size(), 200u);
  const std::string cut = dir.file("cut.jpg");
  // The first half still begins like a real JPEG, so it can only be turned down while decoding,
  // whereas the noise has no JPEG header at all.
  testsupport::writeFile(cut, bytes.substr(0, bytes.size() / 2));
  const std::string noise = dir.file("noise.jpg");
  testsupport::writeFile(noise, std::string(300, 'x'));

  Start();
  ASSERT_EQ(engine_.startModeration(nullptr, "Secret1"), 0);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !moderation_.lines().empty(); }, 20s));
  // Bad pictures go to stream 3 and the good one to stream 4, so the stream number in a line tells
  // which of them got through.
  receiver().command("status 3 199");
  receiver().command("status 4 199");
  ASSERT_TRUE(moderation_.waitFor("added 5 4 stream 4 0 128"));
  // In order: the cut and the noise never become images; the whole one does.
  receiver().command("thumbnail 3 " + cut);
  receiver().command("thumbnail 3 " + noise);
  // Sent last so that it serves as a marker: once its line is there, the two bad pictures have had
  // their turn.
  receiver().command("thumbnail 4 " + whole);
  ASSERT_TRUE(moderation_.waitFor("thumbnail 4 192x108")) << Joined(moderation_.lines());
  for (const std::string& line : moderation_.lines())
    EXPECT_EQ(line.rfind("thumbnail 3", 0), std::string::npos) << "a thumbnail that does not decode is dropped";
  const std::vector<QImage> images = moderation_.images();
  ASSERT_EQ(images.size(), 1u);
  // The gradient runs from red at the top to blue at the bottom.
  EXPECT_GT(qRed(images[0].pixel(96, 2)), 200);
  // Rows 2 and 105 lie just inside the 108 rows, where the gradient is still about 250 of 255 in
  // its main colour; the bound of 200 leaves room for JPEG loss.
  EXPECT_GT(qBlue(images[0].pixel(96, 105)), 200);
}

// Stands outside the fixture, whose receiver is always second generation, and so does its own
// login, logout and deletion of the device.
TEST(ModerationWithout, AFirstGenerationReceiverIsNeverModerated) {
  ReceiverSet receivers(10);
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  TestEngine engine;
  engine.setPorts(receivers.ports());
  engine.setUserName(facadetest::UserFor(10));
  Recorder recorder(engine);
  OnPoolThread([&] { engine.loginByIP("127.0.0.1", facadetest::CodeFor(10)); });
  ASSERT_EQ(recorder.lastLogin().code, LOGIN_SUCCESS);
  EXPECT_FALSE(engine.isModerationSupported(nullptr));
  // The refusal is returned directly, with no signal to wait for.
  EXPECT_EQ(engine.startModeration(nullptr, "pw"), -6529001) << "the generation has no moderation";
  engine.logout(recorder.lastLogin().device);
  delete recorder.lastLogin().device;
  TestEngine idle;
  EXPECT_FALSE(idle.isModerationSupported(nullptr));
}

}  // namespace

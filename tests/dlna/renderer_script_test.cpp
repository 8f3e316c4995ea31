// The controller against a renderer whose answers the test scripts, for what
// a real renderer cannot be made to show: a renderer without volume or mute,
// actions answered late (a second action meanwhile is busy) or never (the
// progress refresher's time-outs and its volume probe), and positions that
// move the client's counter forward only by more than two seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "dlna/kt_controller.h"
#include "dlna/media_tables.h"
#include "dlna/pseudo_web_server.h"
#include "dlna/session_media_server.h"
#include "dlna/support/end_recorder.h"
#include "dlna/support/renderer_lab.h"
#include "dlna/support/scratch.h"
#include "foundation/wide_text.h"
#include "support/files.h"
#include "support/peer_process.h"
#include "support/readiness.h"

namespace dlna {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using dlnatest::RendererLab;

// "H:MM:SS" as renderers write positions.
std::string UpnpTime(long long seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
  return text;
}

class ScriptedPush : public ::testing::Test {
 protected:
  // Starts the renderer and connects to it.
  void Start(dlnatest::ScriptedRenderer renderer = {}) {
    lab_ = std::make_unique<RendererLab>(renderer);
    if (!lab_->skipReason().empty()) GTEST_SKIP() << lab_->skipReason();
    dlnaLog_ = dir_.file("DLNA SDK.log");
    testsupport::writeFile(dlnaLog_, "");
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
    client_ = std::make_unique<dlnatest::EndRecorder>();
    client_->DeviceDiscover(RendererLab::rendererAddress());
    ASSERT_EQ(client_->ConnectOpen(RendererLab::rendererAddress()), 0) << lab_->rendererLog();
  }
  void TearDown() override {
    client_.reset();
    if (HasFailure() && !dlnaLog_.empty()) {
      const std::vector<std::string> lines = testsupport::readLines(dlnaLog_);
      std::printf("---- last lines of the DLNA log ----\n");
      for (std::size_t i = lines.size() > 120 ? lines.size() - 120 : 0; i < lines.size(); ++i)
        std::printf("%s\n", lines[i].c_str());
      if (lab_) std::printf("---- renderer ----\n%s\n", lab_->rendererLog().c_str());
    }
  }

  // Publishes a clip of a minute; with play, plays it (the renderer only says so).
  void Push(bool play) {
    const std::string clip = dir_.file("clip.mp4");
    ASSERT_TRUE(dlnatest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=5", "-t", "60", "-c:v", "libx264",
                                  "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip}));
    ASSERT_EQ(client_->MediaSourceByLocalFile(Utf8ToWide(clip), RendererLab::clientAddress(), kDefaultMediaPort,
                                              kMediaVideo),
              0);
    if (!play) return;
    ASSERT_EQ(client_->Play(), 0);
    EXPECT_EQ(client_->GetPlayState(), kPlaying);
  }

  bool DlnaLogSays(const std::string& text) { return testsupport::readFile(dlnaLog_).find(text) != std::string::npos; }
  int DlnaLogCount(const std::string& text) {
    const std::string log = testsupport::readFile(dlnaLog_);
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
    return n;
  }

  // A clip of seconds at path (its size follows its length).
  static bool MakeClip(const std::string& path, int seconds) {
    return dlnatest::ffmpeg({"-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=5", "-t", std::to_string(seconds),
                             "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path});
  }
  int PushFile(const std::string& path) {
    return client_->MediaSourceByLocalFile(Utf8ToWide(path), RendererLab::clientAddress(), kDefaultMediaPort,
                                           kMediaVideo);
  }
  // The HTTP status our server answers a GET of url with (from this
  // namespace, as the renderer would fetch it).
  static std::string Fetch(const std::string& url) {
    return testsupport::runTool({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "5", url},
                                std::chrono::seconds(10))
        .out;
  }

  // Returns once the renderer has answered `polls` further position
  // requests: the answer to the first has then surely been handled, as the
  // refresher asks again only after it.
  bool WaitForPolls(int polls, std::chrono::milliseconds limit) {
    const int target = lab_->actionCount("AVTransport GetPositionInfo") + polls;
    return testsupport::waitUntil([&] { return lab_->actionCount("AVTransport GetPositionInfo") >= target; }, limit);
  }

  dlnatest::ScratchDir dir_;
  std::string dlnaLog_;
  std::unique_ptr<RendererLab> lab_;
  std::unique_ptr<dlnatest::EndRecorder> client_;
};

TEST_F(ScriptedPush, StopBeforeAnyPlaySendsNothing) {
  Start();
  EXPECT_EQ(client_->Stop(), 0);
  EXPECT_EQ(client_->PauseResume(), kActionFailed);  // no media: nothing to pause or resume
  EXPECT_EQ(lab_->actionCount("AVTransport Stop"), 0);
  EXPECT_EQ(lab_->actionCount("AVTransport Pause"), 0);
  EXPECT_EQ(lab_->actionCount("AVTransport Play"), 0);
}

// While an action waits for its answer, a second one is refused at once.
TEST_F(ScriptedPush, ASecondActionWhileOneWaitsIsBusy) {
  Start();
  Push(false);
  lab_->script(R"({"delayMs": {"Play": 4000}})");
  int played = -1;
  std::thread player([&] { played = client_->Play(); });
  ASSERT_TRUE(testsupport::waitUntil([&] { return lab_->actionCount("AVTransport Play") == 1; }, 10s));
  const auto start = Clock::now();
  EXPECT_EQ(client_->SetVolLevel(20), kDeviceBusy);
  EXPECT_EQ(client_->SeekMediaFile(5), kDeviceBusy);
  EXPECT_EQ(client_->SetMuteState(), kDeviceBusy);
  const auto refused = Clock::now() - start;
  player.join();
  EXPECT_EQ(played, 0);
  // Refused without waiting for the renderer.
  EXPECT_LT(refused, 3s);
  EXPECT_EQ(lab_->actionCount("RenderingControl SetVolume"), 0);
  EXPECT_EQ(lab_->actionCount("AVTransport Seek"), 0);
  // Free again once the answer came.
  EXPECT_EQ(client_->SetVolLevel(20), 0);
  EXPECT_EQ(client_->GetVolLevel(), 20);
}

// A client whose connect hook takes its time: the controller is connected
// well before it reads the renderer's state.
class SlowConnectHook : public dlnatest::EndRecorder {
 public:
  void OnConnected() override { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
};

TEST_F(ScriptedPush, ConnectOpenReturnsOnceTheRenderersAbilitiesAreKnown) {
  for (const bool volume : {false, true}) {
    SCOPED_TRACE(volume ? "with volume" : "without volume");
    dlnatest::ScriptedRenderer renderer;
    renderer.volume = volume;
    renderer.mute = volume;
    client_.reset();
    lab_.reset();
    lab_ = std::make_unique<RendererLab>(renderer);
    if (!lab_->skipReason().empty()) GTEST_SKIP() << lab_->skipReason();
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
    client_ = std::make_unique<SlowConnectHook>();
    client_->DeviceDiscover(RendererLab::rendererAddress());
    ASSERT_EQ(client_->ConnectOpen(RendererLab::rendererAddress()), 0) << lab_->rendererLog();
    // Not the placeholder of a renderer whose abilities were not read yet.
    if (volume) {
      EXPECT_GE(client_->GetVolLevel(), 0);
      EXPECT_TRUE(client_->GetMuteState() == 0 || client_->GetMuteState() == 1);
    } else {
      EXPECT_EQ(client_->GetVolLevel(), kNotSupported);
      EXPECT_EQ(client_->GetMuteState(), kNotSupported);
    }
  }
}

TEST_F(ScriptedPush, RendererWithoutVolumeOrMuteIsNeverAskedForThem) {
  dlnatest::ScriptedRenderer renderer;
  renderer.volume = false;
  renderer.mute = false;
  Start(renderer);
  EXPECT_EQ(client_->GetVolLevel(), kNotSupported);
  EXPECT_EQ(client_->SetVolLevel(30), kNotSupported);
  EXPECT_EQ(client_->SetMuteState(), kNotSupported);
  EXPECT_EQ(client_->GetMuteState(), kNotSupported);
  for (const char* action : {"RenderingControl GetVolume", "RenderingControl SetVolume", "RenderingControl GetMute",
                             "RenderingControl SetMute"})
    EXPECT_EQ(lab_->actionCount(action), 0) << action;
}

// The renderer's position moves the client's counter only when it is more
// than two seconds ahead, and never back. Paused, the counter stands still
// on its own, so each answer's effect shows alone.
TEST_F(ScriptedPush, PositionsCorrectTheCounterOnlyWhenMoreThanTwoSecondsAhead) {
  Start();
  lab_->script(R"({"relTime": "0:00:10"})");
  Push(true);
  ASSERT_TRUE(testsupport::waitUntil([&] { return client_->GetMediaProgress() >= 10; }, 20s));
  ASSERT_EQ(client_->PauseResume(), 0);
  ASSERT_EQ(client_->GetPlayState(), kPaused);
  const long long held = client_->GetMediaProgress();
  struct Step {
    long long reported;
    long long expected;
  };
  const Step steps[] = {
      {held + 2, held},      // two ahead: left as it is
      {held + 3, held + 3},  // three ahead: taken
      {held - 5, held + 3},  // behind: never taken
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.reported);
    lab_->script(R"({"relTime": ")" + UpnpTime(s.reported) + R"("})");
    ASSERT_TRUE(WaitForPolls(2, 30s));
    EXPECT_EQ(client_->GetMediaProgress(), s.expected);
  }
  EXPECT_TRUE(client_->IsConnected());
}

// Four position requests without an answer start the second stage: a volume
// probe. A renderer without volume fails it, and the session ends as gone.
TEST_F(ScriptedPush, FourUnansweredPositionsAndAFailedProbeEndTheSession) {
  dlnatest::ScriptedRenderer renderer;
  renderer.volume = false;
  Start(renderer);
  lab_->script(R"({"relTime": "0:00:20"})");
  Push(true);
  ASSERT_TRUE(testsupport::waitUntil([&] { return client_->GetMediaProgress() >= 20; }, 20s));
  lab_->script(R"({"relTime": "0:00:20", "silent": ["GetPositionInfo"]})");
  const auto silent = Clock::now();
  bool disconnected = false;
  EXPECT_EQ(client_->WaitForEnd(120s, &disconnected), kReasonRendererGone);
  EXPECT_TRUE(disconnected);
  // Four waits of 8 s for the position, one after the other.
  EXPECT_GE(Clock::now() - silent, 32s);
  EXPECT_TRUE(DlnaLogSays("Start second stage timeout check"));
  EXPECT_TRUE(DlnaLogSays("The device may be closed or DMR crashed"));
  EXPECT_EQ(lab_->actionCount("RenderingControl SetVolume"), 0);
  EXPECT_FALSE(client_->IsConnected());
}

// A renderer that answers the volume probe is only busy: the session goes on.
TEST_F(ScriptedPush, ARendererThatAnswersTheProbeStaysConnected) {
  Start();
  lab_->script(R"({"relTime": "0:00:20"})");
  Push(true);
  ASSERT_TRUE(testsupport::waitUntil([&] { return client_->GetMediaProgress() >= 20; }, 20s));
  lab_->script(R"({"relTime": "0:00:20", "silent": ["GetPositionInfo"]})");
  ASSERT_TRUE(testsupport::waitUntil([&] { return lab_->actionCount("RenderingControl SetVolume") == 1; }, 120s));
  lab_->script(R"({"relTime": "0:00:40"})");
  ASSERT_TRUE(testsupport::waitUntil([&] { return client_->GetMediaProgress() >= 40; }, 30s));
  EXPECT_TRUE(DlnaLogSays("Although the polling function is satify the timeout condition, the second stage is not"));
  EXPECT_EQ(client_->WaitForEnd(3s), 0);
  EXPECT_TRUE(client_->IsConnected());
}

// The session's media server starts as the session opens and serves every
// push of the session (no push starts one), each file in place of the one
// before; the session's end takes it down.
TEST_F(ScriptedPush, TheSessionKeepsItsServerBetweenPushesAndStopsItAtItsEnd) {
  const int startsBefore = SessionMediaServer::Starts();
  Start();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return SessionMediaServer::Starts() == startsBefore + 1 && PwsListeningPort() == kDefaultMediaPort; }, 10s))
      << "the server did not start with the session";
  const int starts = SessionMediaServer::Starts();
  const std::string first = dir_.file("first.mp4"), second = dir_.file("second.mp4");
  ASSERT_TRUE(MakeClip(first, 30));
  ASSERT_TRUE(MakeClip(second, 40));
  ASSERT_EQ(PushFile(first), 0);
  const std::string firstUrl = client_->CurrentUri();
  EXPECT_EQ(Fetch(firstUrl), "200");
  ASSERT_EQ(PushFile(second), 0);
  const std::string secondUrl = client_->CurrentUri();
  EXPECT_EQ(Fetch(secondUrl), "200");
  EXPECT_EQ(Fetch(firstUrl), "404") << "the first file stayed published";
  ASSERT_EQ(PushFile(first), 0);
  EXPECT_EQ(Fetch(client_->CurrentUri()), "200");
  EXPECT_EQ(SessionMediaServer::Starts(), starts) << "a push started a server of its own";
  EXPECT_EQ(PwsListeningPort(), kDefaultMediaPort);

  // Stopped after it played, the session ends, and its server with it.
  ASSERT_EQ(client_->Play(), 0);
  ASSERT_EQ(client_->Stop(), 0);
  EXPECT_EQ(client_->WaitForEnd(30s), kReasonStopped);
  EXPECT_TRUE(testsupport::waitUntil([] { return PwsListeningPort() == 0; }, 10s)) << "the server outlived the session";

  // A new session starts a server of its own again, and its end (here the
  // controller's) takes it down as well.
  ASSERT_EQ(client_->ConnectOpen(RendererLab::rendererAddress()), 0);
  ASSERT_EQ(PushFile(second), 0);
  EXPECT_EQ(Fetch(client_->CurrentUri()), "200");
  EXPECT_EQ(SessionMediaServer::Starts(), starts + 1);
  client_.reset();
  EXPECT_EQ(PwsListeningPort(), 0);
}

// The media check of a file is kept while the file is unchanged; a file
// written again is checked again.
TEST_F(ScriptedPush, AFileIsCheckedAgainOnlyWhenItChanged) {
  Start();
  const std::string clip = dir_.file("clip.mp4");
  ASSERT_TRUE(MakeClip(clip, 10));
  const std::string checked = "Support MEDIAINFO Library";
  ASSERT_EQ(PushFile(clip), 0);
  EXPECT_EQ(client_->GetMediaDuration(), 10);
  EXPECT_EQ(DlnaLogCount(checked), 1);
  ASSERT_EQ(PushFile(clip), 0);
  EXPECT_EQ(client_->GetMediaDuration(), 10);
  EXPECT_EQ(DlnaLogCount(checked), 1) << "an unchanged file was read through again";
  EXPECT_TRUE(DlnaLogSays("The media check of the unchanged file is kept"));
  ASSERT_TRUE(MakeClip(clip, 20));
  ASSERT_EQ(PushFile(clip), 0);
  EXPECT_EQ(DlnaLogCount(checked), 2);
  EXPECT_EQ(client_->GetMediaDuration(), 20);
  // A file that can no longer be read is refused, not taken from before.
  ASSERT_EQ(std::remove(clip.c_str()), 0);
  EXPECT_NE(PushFile(clip), 0);
}

// While the renderer plays, a new push still sends Stop before
// SetAVTransportURI and waits for its answer; the file is checked and
// published meanwhile.
TEST_F(ScriptedPush, TheStopBeforeANewFileIsAnsweredBeforeSetAVTransportURI) {
  Start();
  Push(true);
  ASSERT_TRUE(lab_->waitForState("PLAYING", 5s));
  const std::string other = dir_.file("other.mp4");
  ASSERT_TRUE(MakeClip(other, 20));
  const int stops = lab_->actionCount("AVTransport Stop");
  const int described = DlnaLogCount("MetaData:");
  lab_->script(R"({"delayMs": {"Stop": 3000}})");
  std::atomic<bool> done{false};
  int pushed = -1;
  const auto start = Clock::now();
  std::thread pusher([&] {
    pushed = PushFile(other);
    done = true;
  });
  ASSERT_TRUE(testsupport::waitUntil([&] { return lab_->actionCount("AVTransport Stop") == stops + 1; }, 10s));
  // Checked and described while the Stop waits for its answer.
  EXPECT_TRUE(testsupport::waitUntil([&] { return DlnaLogCount("MetaData:") == described + 1 || done; }, 10s));
  EXPECT_FALSE(done.load()) << "the file was published only after the Stop's answer";
  pusher.join();
  EXPECT_EQ(pushed, 0);
  EXPECT_GE(Clock::now() - start, 3s) << "SetAVTransportURI did not wait for the Stop's answer";
  const std::vector<std::string> actions = lab_->actions();
  std::vector<std::string> transport;
  for (const std::string& a : actions)
    if (a == "AVTransport Stop" || a == "AVTransport SetAVTransportURI") transport.push_back(a);
  ASSERT_GE(transport.size(), 2u);
  EXPECT_EQ(transport[transport.size() - 2], "AVTransport Stop");
  EXPECT_EQ(transport.back(), "AVTransport SetAVTransportURI");
}

}  // namespace
}  // namespace dlna

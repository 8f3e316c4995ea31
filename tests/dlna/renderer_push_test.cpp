// Pushing a clip to a real renderer (gmediarender) in a network namespace:
// connect, publish, play, volume, seek, and the ends of a session as the
// watchers report them (end of media, another source, renderer gone).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "dlna/kt_controller.h"
#include "dlna/media_tables.h"
#include "dlna/pseudo_web_server.h"
#include "dlna/support/end_recorder.h"
#include "dlna/support/renderer_lab.h"
#include "dlna/support/scratch.h"
#include "foundation/wide_text.h"
#include "support/files.h"
#include "support/readiness.h"

namespace dlna {
namespace {

using namespace std::chrono_literals;
using dlnatest::RendererLab;

class RendererPush : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!lab_.skipReason().empty()) GTEST_SKIP() << lab_.skipReason();
    // The controller writes its log only to a file that exists where it
    // looks (this process is the test's own, started by ctest).
    dlnaLog_ = dir_.file("DLNA SDK.log");
    testsupport::writeFile(dlnaLog_, "");
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
    SetPwsRequestObserver([this](const std::string& line) {
      std::lock_guard<std::mutex> guard(requestsLock_);
      requests_.push_back(line);
    });
    client_ = std::make_unique<dlnatest::EndRecorder>();
    client_->DeviceDiscover(RendererLab::rendererAddress());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(client_->ConnectOpen(RendererLab::rendererAddress()), 0) << lab_.rendererLog();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(client_->IsConnected());
  }
  void TearDown() override {
    client_.reset();
    SetPwsRequestObserver(nullptr);
    if (HasFailure() && !dlnaLog_.empty()) {
      const std::vector<std::string> lines = testsupport::readLines(dlnaLog_);
      std::printf("---- last lines of the DLNA log ----\n");
      for (std::size_t i = lines.size() > 120 ? lines.size() - 120 : 0; i < lines.size(); ++i)
        std::printf("%s\n", lines[i].c_str());
    }
  }

  // Makes a clip of seconds, publishes it and plays it; the renderer itself
  // must say PLAYING. Sessions that end otherwise than by the end of the
  // media play a longer clip, so that its end never comes first.
  void PushAndPlay(int seconds) {
    clip_ = dir_.file("clip \xc3\xa9t\xc3\xa9.mp4");
    // Small and slow, so that a renderer on a busy machine still plays it in
    // real time.
    ASSERT_TRUE(dlnatest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=22050", "-t", std::to_string(seconds), "-c:v",
                                  "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", clip_}));
    ASSERT_EQ(client_->MediaSourceByLocalFile(Utf8ToWide(clip_), RendererLab::clientAddress(), kDefaultMediaPort,
                                              kMediaVideo),
              0);
    EXPECT_EQ(client_->GetMediaDuration(), seconds);
    ASSERT_EQ(client_->Play(), 0);
    ASSERT_TRUE(lab_.waitForState("PLAYING", 5s)) << lab_.transportState();
    EXPECT_EQ(client_->GetPlayState(), kPlaying);
  }

  bool RendererFetched() {
    std::lock_guard<std::mutex> guard(requestsLock_);
    for (const std::string& line : requests_)
      if (line.rfind("GET /media/", 0) == 0 && line.find(" " + RendererLab::rendererAddress()) != std::string::npos)
        return true;
    return false;
  }

  dlnatest::ScratchDir dir_;
  std::string dlnaLog_;
  RendererLab lab_;
  std::string clip_;
  std::mutex requestsLock_;
  std::vector<std::string> requests_;
  std::unique_ptr<dlnatest::EndRecorder> client_;
};

TEST_F(RendererPush, PlaysControlsAndEndsWithTheMedia) {
  PushAndPlay(10);
  EXPECT_TRUE(testsupport::waitUntil([&] { return RendererFetched(); }, 5s)) << "the renderer never fetched the clip";
  // The position advances on the renderer and in the client.
  ASSERT_TRUE(testsupport::waitUntil([&] { return lab_.relativeSeconds() >= 2; }, 12s)) << lab_.rendererLog();
  EXPECT_GE(client_->GetMediaProgress(), 1);

  ASSERT_EQ(client_->SetVolLevel(30), 0);
  EXPECT_EQ(client_->GetVolLevel(), 30);
  EXPECT_EQ(RendererLab::value(lab_.soap("RenderingControl", "GetVolume", "<Channel>Master</Channel>"),
                               "CurrentVolume"),
            "30");
  ASSERT_EQ(client_->SetMuteState(), 0);
  EXPECT_EQ(client_->GetMuteState(), 0);  // 0: muted
  EXPECT_EQ(RendererLab::value(lab_.soap("RenderingControl", "GetMute", "<Channel>Master</Channel>"), "CurrentMute"),
            "1");

  ASSERT_EQ(client_->SeekMediaFile(5), 0);
  EXPECT_GE(client_->GetMediaProgress(), 5);
  EXPECT_TRUE(testsupport::waitUntil([&] { return lab_.relativeSeconds() >= 5; }, 3s));

  bool disconnected = true;
  EXPECT_EQ(client_->WaitForEnd(15s, &disconnected), kReasonEnd);
  EXPECT_FALSE(disconnected);
  EXPECT_EQ(client_->Ends(), 1u);
  EXPECT_FALSE(client_->IsConnected());
}

TEST_F(RendererPush, PausesResumesAndStops) {
  // Nothing to pause or resume before there is media.
  EXPECT_EQ(client_->PauseResume(), kActionFailed);
  PushAndPlay(60);
  ASSERT_EQ(client_->PauseResume(), 0);
  EXPECT_EQ(client_->GetPlayState(), kPaused);
  EXPECT_TRUE(lab_.waitForState("PAUSED_PLAYBACK", 5s)) << lab_.transportState();
  ASSERT_EQ(client_->PauseResume(), 0);
  EXPECT_EQ(client_->GetPlayState(), kPlaying);
  EXPECT_TRUE(lab_.waitForState("PLAYING", 5s)) << lab_.transportState();
  ASSERT_EQ(client_->Stop(), 0);
  EXPECT_TRUE(lab_.waitForState("STOPPED", 5s)) << lab_.transportState();
  // Stopped before its end: the session ends as stopped.
  bool disconnected = true;
  EXPECT_EQ(client_->WaitForEnd(15s, &disconnected), kReasonStopped);
  EXPECT_FALSE(disconnected);
}

// With the repeat flag an unchanged file keeps its published address; a
// changed one is published anew.
TEST_F(RendererPush, RepeatReusesThePublishedAddressOfAnUnchangedFile) {
  const std::string clip = dir_.file("repeat.mp4");
  const auto make = [&](int seconds) {
    return dlnatest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", std::to_string(seconds),
                             "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip});
  };
  const auto push = [&] {
    return client_->MediaSourceByLocalFile(Utf8ToWide(clip), RendererLab::clientAddress(), kDefaultMediaPort,
                                           kMediaVideo);
  };
  ASSERT_TRUE(make(20));
  ASSERT_EQ(push(), 0);
  const std::string first = client_->CurrentUri();
  ASSERT_FALSE(first.empty());
  client_->SetRepeatFlag(true);
  ASSERT_EQ(push(), 0);
  EXPECT_EQ(client_->CurrentUri(), first) << "published again";
  ASSERT_TRUE(make(30));
  ASSERT_EQ(push(), 0);
  const std::string second = client_->CurrentUri();
  EXPECT_NE(second, first);
  EXPECT_EQ(client_->GetMediaDuration(), 30);
  ASSERT_EQ(push(), 0);
  EXPECT_EQ(client_->CurrentUri(), second);
  // The renderer plays what the address names.
  ASSERT_EQ(client_->Play(), 0);
  ASSERT_TRUE(lab_.waitForState("PLAYING", 5s)) << lab_.transportState();
  EXPECT_TRUE(testsupport::waitUntil([&] { return RendererFetched(); }, 5s));
}

// Nobody renders at the address: the controller gives up after its ten
// one-second waits and leaves nothing running that would connect later.
TEST_F(RendererPush, ConnectOpenWithoutARendererThereFailsAfterTenSeconds) {
  dlnatest::EndRecorder other;
  other.DeviceDiscover(RendererLab::clientAddress());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(other.ConnectOpen(RendererLab::clientAddress()), -1);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 10s);
  EXPECT_LT(took, 40s);
  EXPECT_FALSE(other.IsConnected());
  EXPECT_EQ(other.ConnectOpen(RendererLab::rendererAddress()), 0);
  EXPECT_TRUE(other.IsConnected());
}

TEST_F(RendererPush, AnotherSourceTakingTheRendererEndsThePush) {
  PushAndPlay(60);
  // A second clip on our server stands for another sender's media.
  const std::string other = dir_.file("other.mp4");
  ASSERT_TRUE(dlnatest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "10", "-c:v", "libx264",
                                "-preset", "ultrafast", "-pix_fmt", "yuv420p", other}));
  char path[kPwsUrlPathBuffer] = {0};
  ASSERT_TRUE(BuiltInPws().registerW(Utf8ToWide(other).c_str(), path));
  const std::string foreign = "http://" + RendererLab::clientAddress() + ":" + std::to_string(kDefaultMediaPort) + path;
  ASSERT_NE(lab_.soap("AVTransport", "SetAVTransportURI", dlnatest::SetUriArguments(foreign)), "");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client_->WaitForEnd(15s), kReasonCovered);
  // Reported on the sixth mismatching pass, about a second apart.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 4s);
  EXPECT_EQ(client_->Ends(), 1u);
  BuiltInPws().deregisterByURL(path);
}

TEST_F(RendererPush, CrashedRendererEndsThePushAsGone) {
  PushAndPlay(60);
  lab_.killRenderer(SIGKILL);
  bool disconnected = false;
  EXPECT_EQ(client_->WaitForEnd(40s, &disconnected), kReasonRendererGone);
  EXPECT_TRUE(disconnected);
  EXPECT_EQ(client_->Ends(), 1u);
}

TEST_F(RendererPush, RendererThatSaysGoodbyeEndsThePushAsGone) {
  PushAndPlay(60);
  lab_.killRenderer(SIGTERM);
  bool disconnected = false;
  EXPECT_EQ(client_->WaitForEnd(40s, &disconnected), kReasonRendererGone);
  EXPECT_TRUE(disconnected);
}

}  // namespace
}  // namespace dlna

// Media push through the engine to a real renderer (gmediarender) in a
// network namespace: the clip's duration as the answer, play read back by a
// SOAP request of its own, the progress thread, volume and seek on the
// renderer, the end of the media and a renderer that dies both ending the
// engine's stream; which receivers are offered the push.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QUrl>

#include "dlna/dlna_client.h"
#include "dlna/support/renderer_lab.h"
#include "dlna/support/scratch.h"
#include "engine/support/engine_kit.h"
#include "support/facade_kit.h"
#include "support/support.h"

using namespace enginetest;
using dlnatest::RendererLab;
using facadetest::ReceiverSet;

namespace {

// The engine as a first-generation login leaves it: the DLNA client looking
// for the receiver's renderer.
class PushEngine : public TestEngine {
 public:
  void discover(const std::string& address) { mDLNAClient->DeviceDiscover(address); }
};

class DlnaPush : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!lab_.skipReason().empty()) GTEST_SKIP() << lab_.skipReason();
    engine_.discover(RendererLab::rendererAddress());
  }

  // A clip of `seconds` whose name is not Latin-1, as the QML hands it over:
  // a file URL.
  QString Clip(int seconds) {
    const std::string path = dir_.file("clip \xc3\xa9t\xc3\xa9 \xe6\x98\xa0\xe5\x83\x8f.mp4");
    EXPECT_TRUE(dlnatest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=22050", "-t", std::to_string(seconds), "-c:v",
                                  "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", path}));
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString();
  }

  void PushAndPlay(int seconds) {
    const QString renderer = QString::fromStdString(RendererLab::rendererAddress());
    ASSERT_EQ(engine_.setDlnaVideo(renderer, Clip(seconds)), seconds) << "the answer is the clip's duration";
    ASSERT_EQ(engine_.setDlnaPlayingState(ClientInfo::STREAM_START), 0);
    EXPECT_EQ(info()->sharingType(), ClientInfo::VIDEO_STREAM);
    EXPECT_EQ(info()->streamState(), ClientInfo::STREAM_START);
    ASSERT_TRUE(lab_.waitForState("PLAYING", 15s)) << lab_.transportState() << lab_.rendererLog();
  }

  ClientInfo* info() { return engine_.getClientInfo(); }

  bool StreamStops(std::chrono::milliseconds limit) {
    return testsupport::waitUntil([&] { return info()->streamState() == ClientInfo::STREAM_STOP; }, limit);
  }

  dlnatest::ScratchDir dir_;
  RendererLab lab_;
  PushEngine engine_;
};

TEST_F(DlnaPush, PlaysAndControlsTheRendererUntilTheMediaEnds) {
  PushAndPlay(10);
  // The progress thread follows the renderer's position.
  ASSERT_TRUE(testsupport::waitUntil([&] { return info()->videoProgress() >= 2; }, 12s)) << lab_.rendererLog();
  // The engine counts on its own between the renderer's answers; the renderer
  // (slower to start on a loaded machine) catches up.
  EXPECT_TRUE(testsupport::waitUntil([&] { return lab_.relativeSeconds() >= 1; }, 10s)) << lab_.rendererLog();

  ASSERT_EQ(engine_.setDlnaVolume(30), 0);
  EXPECT_EQ(RendererLab::value(lab_.soap("RenderingControl", "GetVolume", "<Channel>Master</Channel>"),
                               "CurrentVolume"),
            "30");
  EXPECT_EQ(engine_.getDlnaVolume(), 30);
  EXPECT_LE(engine_.getDlnaMinVolume(), 0);
  EXPECT_GE(engine_.getDlnaMaxVolume(), 100);

  ASSERT_EQ(engine_.seekDlnaVideo(5), 0);
  EXPECT_GE(info()->videoProgress(), 5);
  EXPECT_TRUE(testsupport::waitUntil([&] { return lab_.relativeSeconds() >= 5; }, 10s));

  // Pause and resume through the state, as the control panel does.
  ASSERT_EQ(engine_.setDlnaPlayingState(ClientInfo::STREAM_PAUSE), 0);
  EXPECT_TRUE(lab_.waitForState("PAUSED_PLAYBACK", 15s)) << lab_.transportState();
  EXPECT_EQ(engine_.setDlnaPlayingState(ClientInfo::STREAM_PAUSE), 0) << "the state it has: nothing to do";
  ASSERT_EQ(engine_.setDlnaPlayingState(ClientInfo::STREAM_START), 0);
  EXPECT_TRUE(lab_.waitForState("PLAYING", 15s));

  // The end of the media reaches the engine as a stopped stream.
  ASSERT_TRUE(StreamStops(40s)) << lab_.transportState();
  EXPECT_EQ(info()->sharingType(), ClientInfo::SHARE_NONE);
  EXPECT_EQ(info()->videoProgress(), 0);
}

TEST_F(DlnaPush, StoppedByTheUserEndsOnTheRenderer) {
  PushAndPlay(60);
  ASSERT_EQ(engine_.setDlnaPlayingState(ClientInfo::STREAM_STOP), 0);
  EXPECT_EQ(info()->streamState(), ClientInfo::STREAM_STOP);
  EXPECT_EQ(info()->sharingType(), ClientInfo::SHARE_NONE);
  EXPECT_EQ(info()->videoProgress(), 0);
  EXPECT_TRUE(lab_.waitForState("STOPPED", 15s)) << lab_.transportState();
}

TEST_F(DlnaPush, ARendererThatDiesStopsTheStream) {
  PushAndPlay(60);
  lab_.killRenderer(SIGKILL);
  EXPECT_TRUE(StreamStops(45s)) << "a renderer gone is reported as the end of the stream";
  EXPECT_EQ(info()->sharingType(), ClientInfo::SHARE_NONE);
}

TEST_F(DlnaPush, MissingFilesAndRefusedRenderersAnswerFailure) {
  EXPECT_EQ(engine_.setDlnaVideo(QString::fromStdString(RendererLab::rendererAddress()),
                                 QUrl::fromLocalFile(QString::fromStdString(dir_.file("none.mp4"))).toString()),
            -1);
  // A file the renderer cannot be given: not a media file.
  const std::string text = dir_.file("notes.txt");
  testsupport::writeFile(text, "no media here\n");
  EXPECT_LT(engine_.setDlnaVideo(QString::fromStdString(RendererLab::rendererAddress()), QString::fromStdString(text)),
            0);
  EXPECT_EQ(info()->sharingType(), ClientInfo::SHARE_NONE);
  // No renderer at that address: ConnectOpen gives up.
  EXPECT_EQ(engine_.setDlnaVideo("10.200.1.77", QString::fromStdString(text)), -1);
}

// A first-generation receiver in the PC's own /24 network is offered the
// push; the same receiver on loopback, or no login at all, is not.
TEST(DlnaOffer, FirstGenerationReceiverInThePcsSubnet) {
  RendererLab lab;  // only for its namespaces: the PC is 10.200.1.2/24 there
  if (!lab.skipReason().empty()) GTEST_SKIP() << lab.skipReason();
  ReceiverSet receivers(10, {"--bind", RendererLab::clientAddress(), "--login-code", "1234"});
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  PushEngine engine;
  engine.setPorts(receivers.ports());
  engine.setUserName(facadetest::UserFor(10));
  Recorder recorder(engine);
  EXPECT_FALSE(engine.isDlnaSupported(nullptr)) << "not connected";
  // Connected to the receiver (its generation known) but refused: no
  // receiver to compare with yet.
  const QString address = QString::fromStdString(RendererLab::clientAddress());
  OnPoolThread([&] { engine.loginByIP(address, "9999"); });
  ASSERT_EQ(recorder.lastLogin().code, LOGIN_FAILED);
  EXPECT_TRUE(engine.isConnectWithLMCv1(nullptr));
  EXPECT_FALSE(engine.isDlnaSupported(recorder.lastLogin().device));
  delete recorder.lastLogin().device;
  OnPoolThread([&] { engine.loginByIP(address, "1234"); });
  ASSERT_EQ(recorder.lastLogin().code, LOGIN_SUCCESS);
  EXPECT_TRUE(engine.isDlnaSupported(recorder.lastLogin().device));
  engine.logout(recorder.lastLogin().device);
  delete recorder.lastLogin().device;
}

TEST(DlnaOffer, NotOnLoopbackNorOnOtherGenerations) {
  for (int generation : {10, 30}) {
    ReceiverSet receivers(generation);
    ASSERT_TRUE(receivers.ready()) << receivers.error();
    TestEngine engine;
    engine.setPorts(receivers.ports());
    engine.setUserName(facadetest::UserFor(generation));
    Recorder recorder(engine);
    OnPoolThread([&] { engine.loginByIP("127.0.0.1", facadetest::CodeFor(generation)); });
    ASSERT_EQ(recorder.lastLogin().code, LOGIN_SUCCESS) << generation;
    EXPECT_FALSE(engine.isDlnaSupported(recorder.lastLogin().device)) << generation;
    engine.logout(recorder.lastLogin().device);
    delete recorder.lastLogin().device;
  }
}

// The receiver SDK's log goes into the program's private log folder (the one
// the log collection tool packs), opened once.
TEST(SdkLog, InThePrivateLogFolderOnce) {
  testsupport::ScratchDir cache("cache");
  const QByteArray previous = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(cache.path()));
  {
    TestEngine engine;
    const std::string folder = cache.path() + "/Velto/lumacast/log";
    EXPECT_EQ(engine.sdkLogPath().toStdString(), folder + "/LumacastSDK_.log") << "no renderer: nothing between _ and .";
    engine.setLog();
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(testsupport::waitForFile(folder + "/LumacastSDK_.log", 5s));
    engine.setLog();
    EXPECT_EQ(testsupport::runTool({"ls", folder}).out, "LumacastSDK_.log\n") << "one log, opened once";
  }
  qputenv("XDG_CACHE_HOME", previous);
}

struct SubnetRow {
  const char* address;
  const char* local;
  bool same;
};

TEST(DlnaOffer, SubnetTable) {
  const SubnetRow rows[] = {
      {"192.168.1.20", "192.168.1.5", true},  {"192.168.2.20", "192.168.1.5", false},
      {"192.168.1.255", "192.168.1.5", true}, {"192.168.1.0", "192.168.1.5", true},
      {"10.0.0.1", "192.168.1.5", false},     {"not an address", "192.168.1.5", false},
      {"192.168.1", "0.0.0.7", true},  // a malformed address counts as 0.0.0.0
  };
  for (const SubnetRow& row : rows)
    EXPECT_EQ(ClientEngineBase::isInSameSubnet(row.address, row.local, "255.255.255.0"), row.same)
        << row.address << " / " << row.local;
}

}  // namespace

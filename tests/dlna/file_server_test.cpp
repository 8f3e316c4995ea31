// The media file server and its publisher, checked with curl and ffprobe.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "dlna/kt_controller.h"
#include "dlna/pseudo_web_server.h"
#include "dlna/support/scratch.h"
#include "dlna/video_file_stream.h"
#include "foundation/wide_text.h"
#include "support/files.h"

namespace dlna {
namespace {

using dlnatest::run;

class FileServer : public ::testing::Test {
 protected:
  // One clip for the whole suite.
  static void SetUpTestSuite() {
    dir_ = new dlnatest::ScratchDir;
    clip_ = dir_->file("cl\xc3\xadp & <x>.mp4");
    clipMade_ = dlnatest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=8000", "-t", "2", "-c:v", "libx264", "-preset",
                                  "ultrafast", "-c:a", "aac", clip_});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!dlnatest::haveTool("curl")) GTEST_SKIP() << "curl missing";
    ASSERT_TRUE(clipMade_);
    // Port 0: the kernel picks one, so parallel suites never collide.
    ASSERT_EQ(publisher_.Initialize(0, false), 0);
    ASSERT_EQ(publisher_.Start(Utf8ToWide(clip_), &urlPath_), 0);
    base_ = "http://127.0.0.1:" + std::to_string(PwsListeningPort());
  }

  std::string curl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"curl", "-s", "--max-time", "10"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    run(argv, &out);
    return out;
  }

  static dlnatest::ScratchDir* dir_;
  static std::string clip_;
  static bool clipMade_;
  VideoFileStream publisher_;
  std::string urlPath_;
  std::string base_;
};

dlnatest::ScratchDir* FileServer::dir_ = nullptr;
std::string FileServer::clip_;
bool FileServer::clipMade_ = false;

TEST_F(FileServer, RangeHeadAndWholeFile) {
  EXPECT_EQ(urlPath_.rfind("/media/", 0), 0u);
  EXPECT_EQ(urlPath_.size(), 7 + 32 + 4) << urlPath_;  // token and ".mp4": no name in the URL
  const std::string whole = dlnatest::readFile(clip_);
  const std::string part = dir_->file("part-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  EXPECT_EQ(curl({"-o", part, "-w", "%{http_code}", "-r", "100-199", base_ + urlPath_}), "206");
  EXPECT_EQ(dlnatest::readFile(part), whole.substr(100, 100));
  EXPECT_EQ(curl({"-o", part, "-w", "%{http_code}", base_ + urlPath_}), "200");
  EXPECT_EQ(dlnatest::readFile(part), whole);
  EXPECT_EQ(curl({"-o", "/dev/null", "-w", "%{http_code}", "-r", "999999999-", base_ + urlPath_}), "416");

  const std::string head = curl({"-I", base_ + urlPath_});
  EXPECT_NE(head.find("HTTP/1.1 200"), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Type: video/mp4"), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Length: " + std::to_string(whole.size())), std::string::npos) << head;
  EXPECT_NE(head.find("transferMode.dlna.org: Streaming"), std::string::npos) << head;
  EXPECT_NE(head.find("contentFeatures.dlna.org: DLNA.ORG_PN=MPEG4_P2_MP4_SP_AAC"), std::string::npos) << head;
  EXPECT_NE(head.find("Accept-Ranges: bytes"), std::string::npos) << head;
}

TEST_F(FileServer, FfprobeReadsTheDurationOverHttp) {
  if (!dlnatest::haveTool("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  std::string out;
  ASSERT_EQ(run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", base_ + urlPath_},
                &out),
            0)
      << out;
  EXPECT_NEAR(std::stod(out), 2.0, 0.2);
}

TEST_F(FileServer, ServesNothingElse) {
  const std::string code = "%{http_code}";
  EXPECT_EQ(curl({"-o", "/dev/null", "-w", code, base_ + "/media/0123456789abcdef0123456789abcdef.mp4"}), "404");
  EXPECT_EQ(curl({"-o", "/dev/null", "-w", code, "--path-as-is", base_ + urlPath_ + "/../../etc/passwd"}), "404");
  EXPECT_EQ(curl({"-o", "/dev/null", "-w", code, "--path-as-is", base_ + "/../../../etc/hostname"}), "404");
  EXPECT_EQ(curl({"-o", "/dev/null", "-w", code, "-X", "PUT", base_ + urlPath_}), "405");
  // Withdrawn on stop: the same URL is gone.
  ASSERT_EQ(publisher_.Stop(Utf8ToWide(clip_)), 0);
  EXPECT_EQ(curl({"-o", "/dev/null", "-w", code, base_ + urlPath_}), "404");
}

// The facade's error codes stay reachable with a missing or failing library.
const PwsFunctions* MissingLibrary() { return nullptr; }
int QuitAtOnce(int) { return -1; }
bool RegisterFails(const wchar_t*, char*) { return false; }
bool Fine(const wchar_t*) { return true; }
bool FineUrl(const char*) { return true; }
bool FineShutdown() { return true; }
const PwsFunctions kDead = {QuitAtOnce, RegisterFails, Fine, FineUrl, FineShutdown};
const PwsFunctions kIncomplete = {QuitAtOnce, nullptr, Fine, FineUrl, FineShutdown};
const PwsFunctions* DeadLibrary() { return &kDead; }
const PwsFunctions* IncompleteLibrary() { return &kIncomplete; }

TEST(Publisher, CodesOfAMissingOrFailingServer) {
  SetPwsLoader(MissingLibrary);
  {
    VideoFileStream p;
    EXPECT_EQ(p.Initialize(1041, false), kPwsLoadFailure);
    std::string url;
    EXPECT_EQ(p.Start(L"/nonexistent", &url), kPwsNotRunning);
  }
  SetPwsLoader(IncompleteLibrary);
  {
    VideoFileStream p;
    EXPECT_EQ(p.Initialize(1041, false), kPwsLoadFailure);
  }
  SetPwsLoader(DeadLibrary);
  {
    // The server never listens and its thread has ended: nothing will answer.
    VideoFileStream p;
    EXPECT_EQ(p.Initialize(1, false), kPwsInitFailed);
  }
  SetPwsLoader(nullptr);
  {
    VideoFileStream p;
    EXPECT_EQ(p.Initialize(0, true), kPwstNotEnabled);
    ASSERT_EQ(p.Initialize(0, false), 0);
    std::string url;
    EXPECT_EQ(p.Start(L"/nonexistent/file.mp4", &url), kPwsRegisterFailed);
    // A second server on the port finds it taken and ends at once; the
    // probe reaches the running one, so publishing still works.
    VideoFileStream second;
    EXPECT_EQ(second.Initialize(static_cast<std::uint16_t>(PwsListeningPort()), false), 0);
    EXPECT_EQ(VideoFileStream::ReferenceCount(), 2);
  }
  EXPECT_EQ(VideoFileStream::ReferenceCount(), 0);
  EXPECT_EQ(PwsListeningPort(), 0);
  SetPwsLoader(nullptr);
}

}  // namespace
}  // namespace dlna

namespace dlna {
namespace {

// A TCP listener of another program on all local addresses, on a port the
// kernel picks.
class ForeignListener {
 public:
  ForeignListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    socklen_t length = sizeof any;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&any), &length) != 0)
      return;
    port_ = ntohs(any.sin_port);
  }
  ~ForeignListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// The probe of the port reaches whatever listens there: a port that another
// program holds is not our server, and the renderer's request for the
// file's secret path must never be sent to it.
TEST(Publisher, APortHeldByAnotherProgramIsNoServerOfOurs) {
  SetPwsLoader(nullptr);
  ASSERT_EQ(PwsListeningPort(), 0) << "an earlier case left the server running";
  ForeignListener other;
  ASSERT_NE(other.port(), 0);
  {
    VideoFileStream p;
    EXPECT_EQ(p.Initialize(other.port(), false), kPwsInitFailed);
    EXPECT_FALSE(p.Initialized());
    EXPECT_EQ(VideoFileStream::ReferenceCount(), 0);
  }
  {
    dlnatest::ScratchDir dir;
    const std::string file = dir.file("still.jpg");
    testsupport::writeFile(file, "not really a picture");
    struct Client : iDLNA {
      ~Client() override { EndThreads(); }
    } client;
    std::string url;
    EXPECT_EQ(client.GenerateMediaURI(Utf8ToWide(file), &url, "127.0.0.1", other.port()), kPwsInitFailed);
    EXPECT_EQ(url, "");
  }
  EXPECT_EQ(PwsListeningPort(), 0);
}

}  // namespace
}  // namespace dlna

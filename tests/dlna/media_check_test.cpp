// Media checks through the real MediaInfo library on fixtures that ffmpeg
// makes (side by side, once for the suite; a frame or a second of each is all
// a check reads).
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "dlna/kt_controller.h"
#include "dlna/media_tables.h"
#include "dlna/support/scratch.h"
#include "dlna/video_info.h"
#include "foundation/wide_text.h"

namespace dlna {
namespace {

// Arguments for a black clip of one second at one frame a second with a sine tone, so even the
// largest size costs little to encode. The codec options follow both inputs because ffmpeg applies
// options to the next file named.
std::vector<std::string> Video(const std::string& size, const std::vector<std::string>& codecs) {
  std::vector<std::string> args = {"-f", "lavfi", "-i", "color=c=black:size=" + size + ":rate=1", "-f", "lavfi",
                                   "-i", "sine=frequency=300:sample_rate=8000", "-t", "1"};
  args.insert(args.end(), codecs.begin(), codecs.end());
  return args;
}

const std::vector<std::string> kH264 = {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"};

// The fixtures are static and shared by the suite, while each test gets a fresh controller_.
class MediaCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new dlnatest::ScratchDir;
    std::vector<dlnatest::Fixture> fixtures = {
        {"full-hd \xc3\xa9.mp4", Video("1920x1080", kH264)},
        {"tall.mp4", Video("1920x1088", kH264)},
        {"uhd.mp4", Video("3840x2160", kH264)},
        {"divx.avi", Video("320x240", {"-c:v", "mpeg4", "-vtag", "DIVX", "-c:a", "ac3"})},
        {"ac3.mp4", Video("320x240", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "ac3"})},
        {"tone.mp3", {"-f", "lavfi", "-i", "sine=frequency=440", "-t", "10", "-b:a", "128k"}},
    };
    // Grey BMPs (a byte a pixel, odd widths kept) stay small.
    for (const char* image : {"ok.bmp:2560x2048", "big.bmp:2561x2048"}) {
      const char* size = std::strchr(image, ':') + 1;
      // size - 1 points at the colon, so the range ends before it: "ok.bmp:2560x2048" gives the
      // name "ok.bmp" and the size "2560x2048".
      fixtures.push_back({std::string(image, size - 1),
                          {"-f", "lavfi", "-i", std::string("color=c=black:size=") + size + ",format=gray",
                           "-frames:v", "1"}});
    }
    fixtures.push_back({"huge.png", {"-f", "lavfi", "-i", "color=c=red:size=3000x2000", "-frames:v", "1"}});
    made_ = dlnatest::makeFixtures(*dir_, fixtures);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!CVideoInfo().LibraryLoaded()) GTEST_SKIP() << "MediaInfo library missing";
  }
  int check(const std::string& name) {
    // A fixture that could not be made is reported as such, not just as an odd result code. The
    // expectation is non-fatal, so the check still runs; missing.mp4 is exempt because it is
    // absent on purpose.
    EXPECT_TRUE(name == "missing.mp4" || made_.count(name)) << name << " was not made";
    return controller_.CheckMediaFile(Utf8ToWide(dir_->file(name)), 0);
  }

  static dlnatest::ScratchDir* dir_;
  static std::set<std::string> made_;
  KTDController controller_;
};

dlnatest::ScratchDir* MediaCheck::dir_ = nullptr;
std::set<std::string> MediaCheck::made_;

TEST_F(MediaCheck, VideoLimitsAndRefusedCodecs) {
  EXPECT_EQ(check("full-hd \xc3\xa9.mp4"), 0);  // a non-ASCII name too
  // Media() is read before the next check, since the same controller_ serves every file in the
  // test.
  EXPECT_EQ(controller_.Media().mediaClass, kMediaVideo);
  EXPECT_EQ(controller_.Media().resolution, "1920x1080");
  EXPECT_EQ(controller_.Media().duration, 1);
  // Eight lines more than the 1080 accepted above are enough to be refused.
  EXPECT_EQ(check("tall.mp4"), kResolutionTooLarge);
  EXPECT_EQ(check("uhd.mp4"), kResolutionTooLarge);
  EXPECT_EQ(check("divx.avi"), kVideoUnsupported);
  EXPECT_EQ(check("ac3.mp4"), kAudioUnsupported);
  // A file that does not exist gives the same code as a refused video codec.
  EXPECT_EQ(check("missing.mp4"), kVideoUnsupported);
}

TEST_F(MediaCheck, ImagesAndAudio) {
  EXPECT_EQ(check("ok.bmp"), 0);
  EXPECT_EQ(controller_.Media().mediaClass, kMediaImage);
  EXPECT_EQ(controller_.Media().resolution, "2560x2048");
  // One column wider than ok.bmp, which pins the limit exactly.
  EXPECT_EQ(check("big.bmp"), kResolutionTooLarge);
  // Wider than the refused BMP and with more pixels, yet accepted: the limit that stops big.bmp
  // does not stop this PNG.
  EXPECT_EQ(check("huge.png"), 0);
  EXPECT_EQ(check("tone.mp3"), 0);
  EXPECT_EQ(controller_.Media().mediaClass, kMediaAudio);
  EXPECT_EQ(controller_.Media().duration, 10);
  // ffmpeg's 128k means 128000 bits a second, not 131072.
  EXPECT_EQ(controller_.Media().bitRate, 128000u);
}

}  // namespace
}  // namespace dlna

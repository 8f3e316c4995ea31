// Media checks through the real MediaInfo library on fixtures that ffmpeg and
// ImageMagick make.
#include <gtest/gtest.h>

#include "dlna/kt_controller.h"
#include "dlna/media_tables.h"
#include "dlna/support/scratch.h"
#include "dlna/video_info.h"
#include "foundation/wide_text.h"

namespace dlna {
namespace {

class MediaCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CVideoInfo().LibraryLoaded()) GTEST_SKIP() << "MediaInfo library missing";
  }
  std::string video(const std::string& name, const std::string& size, const std::vector<std::string>& codecs) {
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=5", "-f", "lavfi", "-i",
                                     "sine=frequency=300", "-t", "1"};
    args.insert(args.end(), codecs.begin(), codecs.end());
    args.push_back(dir_.file(name));
    EXPECT_TRUE(dlnatest::ffmpeg(args)) << name;
    return dir_.file(name);
  }
  int check(const std::string& path) { return controller_.CheckMediaFile(Utf8ToWide(path), 0); }

  dlnatest::ScratchDir dir_;
  KTDController controller_;
};

TEST_F(MediaCheck, VideoLimitsAndRefusedCodecs) {
  const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"};
  EXPECT_EQ(check(video("full-hd \xc3\xa9.mp4", "1920x1080", h264)), 0);  // a non-ASCII name too
  EXPECT_EQ(controller_.Media().mediaClass, kMediaVideo);
  EXPECT_EQ(controller_.Media().resolution, "1920x1080");
  EXPECT_EQ(controller_.Media().duration, 1);
  EXPECT_EQ(check(video("tall.mp4", "1920x1088", h264)), kResolutionTooLarge);
  EXPECT_EQ(check(video("uhd.mp4", "3840x2160", h264)), kResolutionTooLarge);
  EXPECT_EQ(check(video("divx.avi", "320x240", {"-c:v", "mpeg4", "-vtag", "DIVX", "-c:a", "ac3"})), kVideoUnsupported);
  EXPECT_EQ(check(video("ac3.mp4", "320x240", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "ac3"})),
            kAudioUnsupported);
  EXPECT_EQ(check(dir_.file("missing.mp4")), kVideoUnsupported);
}

TEST_F(MediaCheck, ImagesAndAudio) {
  if (!dlnatest::haveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  auto image = [&](const std::string& name, const std::string& size) {
    EXPECT_EQ(dlnatest::run({"convert", "-size", size, "xc:red", dir_.file(name)}), 0);
    return dir_.file(name);
  };
  EXPECT_EQ(check(image("ok.bmp", "2560x2048")), 0);
  EXPECT_EQ(controller_.Media().mediaClass, kMediaImage);
  EXPECT_EQ(check(image("big.bmp", "2561x2048")), kResolutionTooLarge);
  EXPECT_EQ(check(image("huge.png", "3000x2000")), 0);
  ASSERT_TRUE(dlnatest::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440", "-t", "10", "-b:a", "128k",
                                dir_.file("tone.mp3")}));
  EXPECT_EQ(check(dir_.file("tone.mp3")), 0);
  EXPECT_EQ(controller_.Media().mediaClass, kMediaAudio);
  EXPECT_EQ(controller_.Media().duration, 10);
  EXPECT_EQ(controller_.Media().bitRate, 128000u);
}

}  // namespace
}  // namespace dlna

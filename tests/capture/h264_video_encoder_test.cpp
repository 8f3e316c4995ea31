/*
 * Feeds synthetic desktop frames to the H.264 encoder and has its output judged from outside:
 * ffprobe reads the stream header and picture types, ffmpeg decodes the pixels, and libx264 driven
 * directly gives the bytes to match. Scrolling makes the frames, and Encode passes them through
 * one encoder and joins the results into a single stream, which goes to a scratch file where a
 * tool has to read it. An encoder keeps its codec open between Encode calls, and several tests
 * rely on that to tell a running stream from a new one. Tests that need the tools use the fixture,
 * which skips without them.
 */
#include "capture/h264_video_encoder.h"

#include "capture/convert_bgra_to_i420.h"
#include "capture/support/bare_x264.h"
#include "capture/support/test_frames.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace capture_test;
using namespace testsupport;

// kinds and sizes hold one entry per frame in input order, and the sizes add up to the length of
// stream. The kinds are those the encoder reported, not those asked for.
struct Encoded {
    std::vector<uint8_t> stream;  // Annex B, all frames
    std::vector<int32_t> kinds;
    std::vector<size_t> sizes;
};

// Desktop frames scrolling by 3 rows each.
std::vector<std::vector<uint8_t>> Scrolling(int width, int height, int frames)
{
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < frames; ++i)
        out.push_back(DesktopFrame(width, height, 3 * i));
    return out;
}

// Encodes the frames; those in `keys` ask for a key frame.
Encoded Encode(H264VideoEncoder& encoder, int width, int height,
               const std::vector<std::vector<uint8_t>>& frames, const std::vector<int>& keys = {})
{
    Encoded out;
    std::vector<uint8_t> destination(static_cast<size_t>(width) * height * 4);
    for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
        const auto& frame = frames[static_cast<size_t>(i)];
        // size, w, h and kind are set anew for each frame because mpEncode takes them by
        // reference. size goes in as the source's byte count and comes back as the coded length;
        // kind goes in as 1 to ask for a key frame, else 0, and comes back as the kind produced.
        int32_t size = static_cast<int32_t>(frame.size());
        int32_t w = width, h = height;
        int32_t kind = std::find(keys.begin(), keys.end(), i) != keys.end() ? 1 : 0;
        // EXPECT, since ASSERT works only in functions that return void. A refused frame comes
        // back with size 0 and so adds nothing to the stream.
        EXPECT_TRUE(encoder.mpEncode(frame.data(), destination.data(), size, w, h, kind)) << "frame " << i;
        EXPECT_GT(size, 0);
        out.stream.insert(out.stream.end(), destination.begin(), destination.begin() + size);
        out.kinds.push_back(kind);
        out.sizes.push_back(static_cast<size_t>(size));
    }
    return out;
}

Encoded EncodeDesktop(H264VideoEncoder& encoder, int width, int height, int frames,
                      const std::vector<int>& keys = {})
{
    return Encode(encoder, width, height, Scrolling(width, height, frames), keys);
}

// Returns one "name=value" line per entry for the first video stream, so callers search for text
// such as "width=640".
std::string Probe(const std::string& file, const std::string& entries)
{
    const RunResult r = runTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                             entries, "-of", "default=nw=1", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// Per frame "key_frame,pict_type" as ffprobe reads them.
std::vector<std::string> ProbeFrames(const std::string& file)
{
    const RunResult r = runTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                             "frame=key_frame,pict_type", "-of", "csv=p=0", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> frames;
    std::istringstream lines(r.out);
    // Trailing commas, blanks and carriage returns are cut off, so "1,I," is compared as "1,I".
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            frames.push_back(line.substr(0, line.find_last_not_of(",\r ") + 1));
    return frames;
}

class H264VideoEncoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!toolAvailable("ffprobe") || !toolAvailable("ffmpeg"))
            GTEST_SKIP() << "ffprobe/ffmpeg not installed (package ffmpeg)";
    }
    ScratchDir dir_{"capture"};
};

TEST_F(H264VideoEncoderTest, StreamReadsAsConstrainedBaselineWithKeyFramesWhereAsked)
{
    H264VideoEncoder encoder;
    const Encoded e = EncodeDesktop(encoder, 640, 360, 30, {12});
    const std::string file = dir_.file("out.264");
    writeFile(file, e.stream.data(), e.stream.size());

    const std::string stream = Probe(file, "stream=codec_name,profile,width,height,pix_fmt");
    EXPECT_NE(stream.find("codec_name=h264"), std::string::npos) << stream;
    EXPECT_NE(stream.find("profile=Constrained Baseline"), std::string::npos) << stream;
    EXPECT_NE(stream.find("width=640"), std::string::npos) << stream;
    EXPECT_NE(stream.find("height=360"), std::string::npos) << stream;
    EXPECT_NE(stream.find("pix_fmt=yuv420p"), std::string::npos) << stream;

    const auto frames = ProbeFrames(file);
    ASSERT_EQ(frames.size(), 30u);
    for (size_t i = 0; i < frames.size(); ++i) {
        // Frame 0 is a key frame without being asked for, since a stream has to start with one.
        // ffprobe's reading and the encoder's own report must agree at each index, which also
        // shows that frames come out in the order they went in.
        const bool key = i == 0 || i == 12;
        EXPECT_EQ(frames[i], key ? "1,I" : "0,P") << "frame " << i;
        EXPECT_EQ(e.kinds[i], key ? VideoEncoder::kKindKey : VideoEncoder::kKindP) << "frame " << i;
    }
}

TEST_F(H264VideoEncoderTest, DecodesCloseToTheSource)
{
    const int width = 1280, height = 720, frames = 10;
    H264VideoEncoder encoder;
    const auto source = Scrolling(width, height, frames);
    const Encoded e = Encode(encoder, width, height, source);
    const std::string file = dir_.file("out.264"), decoded = dir_.file("out.yuv");
    writeFile(file, e.stream.data(), e.stream.size());
    const RunResult r = runTool({"ffmpeg", "-v", "error", "-y", "-i", file, "-f", "rawvideo", "-pix_fmt",
                             "yuv420p", decoded});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string yuv = readFile(decoded);
    // I420 holds a full luma plane and two chroma planes of a quarter each: 1280 * 720 * 3 / 2 =
    // 1,382,400 bytes. The exact file size then proves that all ten frames were decoded.
    const size_t frameBytes = static_cast<size_t>(width) * height * 3 / 2;
    ASSERT_EQ(yuv.size(), frameBytes * frames);

    std::vector<uint8_t> y(static_cast<size_t>(width) * height), u(y.size() / 4), v(y.size() / 4);
    uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    const int32_t steps[3] = {width, width / 2, width / 2};
    for (int i = 0; i < frames; ++i) {
        // The source goes through the conversion as well, so the PSNR measures the loss from
        // coding and not the change of colour format.
        ConvertBgraToI420(source[static_cast<size_t>(i)].data(), 4 * width, planes, steps, width, height);
        // Frames lie back to back in the file, each with its luma first and the U plane directly
        // after it.
        const auto* out = reinterpret_cast<const uint8_t*>(yuv.data()) + i * frameBytes;
        EXPECT_GE(Psnr(y.data(), out, y.size()), 35.0) << "luma, frame " << i;
        EXPECT_GE(Psnr(u.data(), out + y.size(), u.size()), 35.0) << "chroma, frame " << i;
    }
    // Within the VBV cap of 10000 kbit/s at the preset's 25 frames per second.
    size_t total = 0;
    for (size_t s : e.sizes)
        total += s;
    // The average bit rate may exceed the cap by a fifth: 10,000,000 * 6 / 5 = 12,000,000 bits per
    // second, which is 600,000 bytes for the ten frames.
    EXPECT_LE(total * 8 * 25 / frames, 10000u * 1000u * 6 / 5);
}

TEST_F(H264VideoEncoderTest, OddSizesAreCodedEven)
{
    H264VideoEncoder encoder;
    // 4:2:0 chroma halves both sides, so odd sizes are rounded down to even ones and 641 x 361
    // becomes 640 x 360.
    const Encoded e = EncodeDesktop(encoder, 641, 361, 3);
    const std::string file = dir_.file("odd.264");
    writeFile(file, e.stream.data(), e.stream.size());
    const std::string stream = Probe(file, "stream=width,height");
    EXPECT_NE(stream.find("width=640"), std::string::npos) << stream;
    EXPECT_NE(stream.find("height=360"), std::string::npos) << stream;
    EXPECT_EQ(ProbeFrames(file).size(), 3u);
}

TEST_F(H264VideoEncoderTest, SizeChangeReopensTheCodec)
{
    H264VideoEncoder encoder;
    // Leaves the codec open at 320 x 240, so the next run meets an encoder set up for another
    // size.
    EncodeDesktop(encoder, 320, 240, 2);
    ASSERT_TRUE(encoder.isInitialized());
    const Encoded second = EncodeDesktop(encoder, 480, 270, 2);
    EXPECT_EQ(second.kinds[0], VideoEncoder::kKindKey);  // a new stream starts
    const std::string file = dir_.file("second.264");
    // Only the second run is written, so the stream after the change must be readable by itself,
    // with its own headers.
    writeFile(file, second.stream.data(), second.stream.size());
    const std::string stream = Probe(file, "stream=width,height");
    EXPECT_NE(stream.find("width=480"), std::string::npos) << stream;
    EXPECT_NE(stream.find("height=270"), std::string::npos) << stream;
}

TEST(H264VideoEncoder, FadeInMakesFiveIntraFramesOnce)
{
    H264VideoEncoder encoder;
    // Uses up the key frame that opens the stream, so the intra frames counted below come from the
    // fade-in alone.
    EncodeDesktop(encoder, 160, 96, 2);
    encoder.mpSetFadeIn(true);
    Encoded e = EncodeDesktop(encoder, 160, 96, 7);
    const std::vector<int32_t> expected = {1, 1, 1, 1, 1, 3, 3};
    EXPECT_EQ(e.kinds, expected);
    encoder.mpSetFadeIn(false);
    encoder.mpSetFadeIn(true);  // the count is not reset
    e = EncodeDesktop(encoder, 160, 96, 2);
    EXPECT_EQ(e.kinds, (std::vector<int32_t>{3, 3}));
}

TEST(H264VideoEncoder, SwitchesAndBitrate)
{
    H264VideoEncoder encoder;
    EXPECT_FALSE(encoder.isInitialized());
    EXPECT_EQ(encoder.targetBitrate(), 10000);
    // The codec opens with the first frame and not in the constructor, hence the change in
    // isInitialized around this call.
    EncodeDesktop(encoder, 160, 96, 1);
    ASSERT_TRUE(encoder.isInitialized());

    encoder.mpSetTargetBitrate(10000);  // the same: nothing happens
    EXPECT_TRUE(encoder.isInitialized());
    encoder.mpSetTargetBitrate(2000);  // reconfigured in place
    EXPECT_TRUE(encoder.isInitialized());
    EXPECT_EQ(encoder.targetBitrate(), 2000);
    // A reopened codec would start with a key frame, so a P frame here proves that the new bitrate
    // was applied to the running stream.
    EXPECT_EQ(EncodeDesktop(encoder, 160, 96, 1).kinds[0], VideoEncoder::kKindP);

    encoder.mpSetStatistics(true);  // reopens on the next frame
    // The switch closes the codec at once; the next frame opens it again and therefore comes as a
    // key frame.
    EXPECT_FALSE(encoder.isInitialized());
    EXPECT_EQ(EncodeDesktop(encoder, 160, 96, 2).kinds[0], VideoEncoder::kKindKey);
    EXPECT_TRUE(encoder.isInitialized());

    encoder.mpResetEncoder();
    EXPECT_FALSE(encoder.isInitialized());
}

TEST(H264VideoEncoder, AddsNothingToBareX264)
{
    // The wrapper's only work per frame is the conversion and one copy out:
    // with the same settings, libx264 fed the same conversion directly gives
    // the same bytes and the same picture kinds.
    const int width = 320, height = 240;
    const auto frames = Scrolling(width, height, 8);
    H264VideoEncoder encoder;
    const Encoded ours = Encode(encoder, width, height, frames, {5});

    BareX264 bare(width, height);
    ASSERT_TRUE(bare.isOpen());
    x264_picture_t& in = bare.picture();
    std::vector<uint8_t> stream, out(static_cast<size_t>(width) * height * 4);
    std::vector<int32_t> kinds;
    for (size_t i = 0; i < frames.size(); ++i) {
        // The conversion writes straight into x264's own picture, whose rows may be longer than
        // the image is wide, so the strides are taken from the picture.
        uint8_t* planes[3] = {in.img.plane[0], in.img.plane[1], in.img.plane[2]};
        const int32_t steps[3] = {in.img.i_stride[0], in.img.i_stride[1], in.img.i_stride[2]};
        ConvertBgraToI420(frames[i].data(), 4 * width, planes, steps, width, height);
        // The picture is reused, so the type is set every time; otherwise the IDR request of frame
        // 5 would carry over to the frames after it. Index 5 matches the key frame asked of the
        // wrapper above.
        in.i_type = i == 5 ? X264_TYPE_IDR : X264_TYPE_AUTO;
        int type = 0;
        const int n = bare.encode(out.data(), &type);
        // Each input must give its own output in the same call. A negative n would also make the
        // range copied below invalid.
        ASSERT_GT(n, 0) << "frame " << i;
        stream.insert(stream.end(), out.begin(), out.begin() + n);
        kinds.push_back(type == X264_TYPE_IDR || type == X264_TYPE_I ? VideoEncoder::kKindKey : VideoEncoder::kKindP);
    }
    EXPECT_EQ(ours.kinds, kinds);
    EXPECT_EQ(ours.stream.size(), stream.size());
    // Compared inside EXPECT_TRUE so that a failure does not print both streams; the size check
    // before it gives the first hint.
    EXPECT_TRUE(ours.stream == stream) << "the streams differ";
}

TEST(H264VideoEncoder, NothingUsableIsNeverReportedAsAFrame)
{
    H264VideoEncoder encoder;
    // The fill value shows whether a refused call wrote to the buffer: the first byte is checked
    // once all cases have run.
    std::vector<uint8_t> destination(64 * 64 * 4, 0xEE);
    const auto frame = DesktopFrame(64, 64);
    struct Case {
        const char* name;
        int32_t size, width, height;
        const uint8_t* source;
    };
    // Each case breaks one condition and keeps the rest valid. The second, for example, offers
    // 16,383 bytes where a 64 x 64 frame needs 16,384.
    const Case cases[] = {
        {"too small to open", 4, 1, 1, frame.data()},
        {"source shorter than the frame", 64 * 64 * 4 - 1, 64, 64, frame.data()},
        {"no source", 64 * 64 * 4, 64, 64, nullptr},
        {"negative size", 64 * 64 * 4, -64, 64, frame.data()},
    };
    for (const Case& c : cases) {
        int32_t size = c.size, w = c.width, h = c.height, kind = 0;
        EXPECT_FALSE(encoder.mpEncode(c.source, destination.data(), size, w, h, kind)) << c.name;
        EXPECT_EQ(size, 0) << c.name;
    }
    EXPECT_EQ(destination[0], 0xEE);
}

} // namespace

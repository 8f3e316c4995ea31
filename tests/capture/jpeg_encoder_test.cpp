/*
 * Checks the JPEG encoder by decoding its pictures with djpeg and comparing them with the source,
 * and by reading the quantisation table straight from the JPEG bytes. mpInitEncoder gives the size
 * of the source frame; the width and height passed to mpEncode go in as a box to fit and come back
 * as the size of the picture made. Encode wraps that call with a guarded buffer, and ParsePpm
 * turns djpeg's output into pixels. The refusal test needs no decoder and so runs without the
 * fixture.
 */
#include "capture/jpeg_encoder.h"

#include "capture/support/test_frames.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace {

using namespace capture_test;
using namespace testsupport;

struct Ppm {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

Ppm ParsePpm(const std::string& data)
{
    Ppm ppm;
    std::istringstream in(data);
    std::string magic;
    int maxValue = 0;
    in >> magic >> ppm.width >> ppm.height >> maxValue;
    // Exactly one whitespace byte ends the header. Skipping all whitespace would also swallow
    // first pixels whose values happen to be blanks or line ends.
    in.get();
    // Anything but binary RGB with 8 bits a sample gives an empty Ppm, whose zero size then fails
    // the callers' size checks.
    if (magic != "P6" || maxValue != 255)
        return {};
    ppm.rgb.resize(static_cast<size_t>(ppm.width) * ppm.height * 3);
    in.read(reinterpret_cast<char*>(ppm.rgb.data()), static_cast<std::streamsize>(ppm.rgb.size()));
    return ppm;
}

// The luminance quantisation table (DQT id 0) of a JPEG, in zig-zag order.
std::vector<int> LumaTable(const std::vector<uint8_t>& jpeg)
{
    // Starts behind the two-byte start marker. A segment is 0xFF, the marker, and a big-endian
    // length that counts its own two bytes but not the marker, hence the step of 2 + length.
    for (size_t i = 2; i + 4 < jpeg.size();) {
        if (jpeg[i] != 0xFF)
            return {};
        const int marker = jpeg[i + 1];
        const size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
        if (marker == 0xDB) {
            // One segment may hold several tables, each a header byte and 64 values. The header's
            // high half is 0 for 8-bit values and its low half is the table id. A length of 67
            // holds exactly one table: 2 + 65.
            for (size_t p = i + 4; p + 65 <= i + 2 + length; p += 65)
                if ((jpeg[p] & 0x0F) == 0 && (jpeg[p] >> 4) == 0)
                    return std::vector<int>(jpeg.begin() + static_cast<long>(p) + 1,
                                            jpeg.begin() + static_cast<long>(p) + 65);
        }
        // Coded picture data follows the start of scan, without segment lengths to step by.
        if (marker == 0xDA)
            break;
        i += 2 + length;
    }
    return {};
}

// The example luminance table of the JPEG standard scaled to a quality, in
// zig-zag order, as the common quality scale defines it.
std::vector<int> ExpectedLumaTable(int quality)
{
    static const int kNatural[64] = {
        16, 11, 10, 16, 24, 40, 51, 61,    12, 12, 14, 19, 26, 58, 60, 55,
        14, 13, 16, 24, 40, 57, 69, 56,    14, 17, 22, 29, 51, 87, 80, 62,
        18, 22, 37, 56, 68, 109, 103, 77,  24, 35, 55, 64, 81, 104, 113, 92,
        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    // Entry k is the row-by-row index of the k-th value in zig-zag order: k = 2 gives 8, the first
    // value of the second row, 12.
    static const int kZigZag[64] = {
        0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
        41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
        30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    // Quality must be at least 1, as 0 would divide by zero. Quality 80 gives a scale of 40, so
    // the first value becomes (16 * 40 + 50) / 100 = 6. The clamp keeps values at 1 or more, even
    // at quality 100 where the scale is 0, and within one byte.
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::vector<int> table;
    for (int k = 0; k < 64; ++k)
        table.push_back(std::clamp((kNatural[kZigZag[k]] * scale + 50) / 100, 1, 255));
    return table;
}

struct Output {
    bool ok = false;
    int32_t size = 0, width = 0, height = 0, kind = -1;
    std::vector<uint8_t> jpeg;
};

Output Encode(JpegEncoder& encoder, const std::vector<uint8_t>& frame, int32_t boxWidth, int32_t boxHeight)
{
    Output out;
    // The encoder may use 4 bytes per box pixel; the 64 bytes behind them are a guard that must
    // keep its fill value.
    std::vector<uint8_t> destination(static_cast<size_t>(boxWidth) * boxHeight * 4 + 64, 0xEE);
    out.size = static_cast<int32_t>(frame.size());
    out.width = boxWidth;
    out.height = boxHeight;
    out.ok = encoder.mpEncode(frame.data(), destination.data(), out.size, out.width, out.height, out.kind);
    // A refused frame has size 0 and leaves jpeg empty.
    out.jpeg.assign(destination.begin(), destination.begin() + out.size);
    // Nothing beyond the 4 x box bytes the caller sized.
    for (size_t i = destination.size() - 64; i < destination.size(); ++i)
        EXPECT_EQ(destination[i], 0xEE);
    return out;
}

class JpegEncoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!toolAvailable("djpeg"))
            GTEST_SKIP() << "djpeg not installed (package libjpeg-turbo-progs)";
    }
    Ppm Decode(const std::vector<uint8_t>& jpeg)
    {
        const std::string file = dir_.file("frame.jpg");
        writeFile(file, jpeg.data(), jpeg.size());
        const RunResult r = runTool({"djpeg", "-pnm", file});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return ParsePpm(r.out);
    }
    ScratchDir dir_{"capture"};
};

TEST_F(JpegEncoderTest, DecodesAtQuality80AndTheFittedSize)
{
    struct Case {
        int32_t boxWidth, boxHeight, width, height;
    };
    // The box is followed by the size expected back, which keeps the 16:9 shape: a width of 333
    // gives 333 * 720 / 1280 = 187.3, so 187 rows.
    const Case cases[] = {
        {1280, 720, 1280, 720},  // no scaling
        {960, 360, 640, 360},    // wider box: full height, smaller width
        {640, 640, 640, 360},    // taller box: full width
        {333, 200, 333, 187},
    };
    const auto frame = PhotoFrame(1280, 720, 5);
    JpegEncoder encoder;
    encoder.mpInitEncoder(1280, 720);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.boxWidth) + "x" + std::to_string(c.boxHeight));
        const Output out = Encode(encoder, frame, c.boxWidth, c.boxHeight);
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(out.kind, VideoEncoder::kKindJpeg);
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        EXPECT_EQ(LumaTable(out.jpeg), ExpectedLumaTable(80));

        const Ppm ppm = Decode(out.jpeg);
        ASSERT_EQ(ppm.width, c.width);
        ASSERT_EQ(ppm.height, c.height);
        // Against the source sampled at the same points.
        std::vector<uint8_t> expected;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Takes the source pixel at the middle of each output pixel: at width 640, x = 10
                // gives 21 * 1280 / 1280 = 21. The result stays inside the frame, as the last
                // column at full width gives 1279.
                const int sx = (2 * x + 1) * 1280 / (2 * c.width), sy = (2 * y + 1) * 720 / (2 * c.height);
                const uint8_t* p = &frame[(static_cast<size_t>(sy) * 1280 + sx) * 4];
                expected.insert(expected.end(), {p[2], p[1], p[0]});
            }
        EXPECT_GE(Psnr(expected.data(), ppm.rgb.data(), expected.size()), 30.0);
    }
}

TEST_F(JpegEncoderTest, FrameOfAnotherSizeThanTheInitIsReadSafely)
{
    JpegEncoder encoder;
    encoder.mpInitEncoder(640, 360);
    // The capture shrank without a new init: a quarter of the bytes arrive.
    const auto small = DesktopFrame(320, 180);
    // At 640 pixels a row the 230,400 bytes fill only 90 of the 360 rows, so the last pixel lies
    // far beyond the data.
    const Output out = Encode(encoder, small, 640, 360);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.width, 640);
    EXPECT_EQ(out.height, 360);
    const Ppm ppm = Decode(out.jpeg);
    ASSERT_EQ(ppm.width, 640);
    // What is missing reads as black.
    const uint8_t* last = &ppm.rgb[ppm.rgb.size() - 3];
    // A little above zero is allowed, since JPEG need not give back exact black.
    EXPECT_LE(last[0] + last[1] + last[2], 12);
}

TEST(JpegEncoder, RefusesWhatDoesNotFitOrMakesNoSense)
{
    const auto frame = PhotoFrame(64, 64, 1);
    JpegEncoder encoder;
    struct Case {
        const char* name;
        int32_t initWidth, initHeight, boxWidth, boxHeight;
    };
    const Case cases[] = {
        {"jpeg larger than the 4 x box bytes", 64, 64, 4, 4},
        {"no init", 0, 0, 64, 64},
        {"empty box", 64, 64, 0, 64},
        {"box too thin for the aspect", 64, 64, 64, 0},
    };
    for (const Case& c : cases) {
        encoder.mpInitEncoder(c.initWidth, c.initHeight);
        // The helper needs a box of at least 1 x 1 for its buffer, so its result is checked only
        // where the case's own box was used unchanged. The direct call below passes the real
        // values, zeros included.
        const Output out = Encode(encoder, frame, std::max(c.boxWidth, 1), std::max(c.boxHeight, 1));
        if (c.boxWidth > 0 && c.boxHeight > 0) {
            EXPECT_FALSE(out.ok) << c.name;
            EXPECT_EQ(out.size, 0) << c.name;
        }
        int32_t size = static_cast<int32_t>(frame.size()), w = c.boxWidth, h = c.boxHeight, kind = 0;
        // 64 bytes are 4 x 4 x 4, just what the 4 x 4 box of the first case allows.
        std::vector<uint8_t> destination(64);
        EXPECT_FALSE(encoder.mpEncode(frame.data(), destination.data(), size, w, h, kind)) << c.name;
        EXPECT_EQ(size, 0) << c.name;
    }
}

} // namespace

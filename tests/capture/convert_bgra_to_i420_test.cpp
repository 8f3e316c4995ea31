/*
 * Checks the BGRA to I420 conversion sample by sample against a slow reference built from the same
 * formulas. Reference chooses for each column between vector and scalar rounding, as the two can
 * differ on the same colour. Output goes into Planes filled with 0xAA, so ExpectSame can compare
 * the converted area while other checks look for that fill value outside it. ConvertPathTest
 * repeats the comparison with one code path forced at a time. The chosen path outlives a test, so
 * whoever changes it has to put the best one back.
 */
#include "capture/convert_bgra_to_i420.h"

#include "capture/support/test_frames.h"

#include <gtest/gtest.h>
#include <libyuv/convert.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// Test names and failures show the path by name.
static void PrintTo(ConvertPath path, std::ostream* os) { *os << ConvertPathName(path); }

namespace {

using capture_test::DesktopFrame;
using capture_test::PhotoFrame;
using capture_test::RandomFrame;

// ---- Reference, written from the formulas with plain integer arithmetic ----

int64_t FloorDiv(int64_t a, int64_t b)
{
    // Division in C++ cuts toward zero, while the formulas need rounding down. For -5 / 128 the
    // quotient is 0 with remainder -5; the signs differ, so the result becomes -1. Chroma depends
    // on this, because its weighted sums can be negative.
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Which formula set a column falls under: the 8-pixel blocks cover the first
// 16*floor(w/16) columns, the 4-pixel block the next four when bit 2 of the
// width is set; pixel pairs (scalar) follow.
bool UsesVectorFormulas(int column, int width)
{
    // Width 28 gives blocks = 16 and has bit 2 set, so columns 0 to 19 are vector and 20 to 27
    // scalar. Width 24 has that bit clear, so its columns 16 to 23 are all scalar.
    const int blocks = 16 * (width / 16);
    if (column < blocks)
        return true;
    return (width & 4) != 0 && column < blocks + 4;
}

// Keeps the upper part of a 16 by 16 bit product. Each product is rounded down before the sum is
// formed, which is why the vector results can differ from the scalar ones, where the sum is
// rounded once.
int64_t HighHalf(int64_t coefficient, int64_t value) { return FloorDiv(coefficient * value, 65536); }

int RefY(bool vector, int b, int g, int r)
{
    // The 2112 is 16.5 * 128, the black level of 16 plus one half for rounding; 1081344 is the
    // same 16.5 scaled by 65536. White gives 8389 + 16450 + 3199 + 2112 = 30150, and 30150 / 128
    // rounds down to 235.
    if (vector)
        return static_cast<int>(FloorDiv(HighHalf(8422, r * 256) + HighHalf(16515, g * 256) +
                                             HighHalf(3212, b * 256) + 2112,
                                         128));
    return static_cast<int>(FloorDiv(6423 * b + 33030 * g + 16843 * r + 1081344, 65536));
}

int RefU(bool vector, int sb, int sg, int sr)
{
    // The arguments are sums over four pixels, at most 1020, so 32 * 1020 = 32640 still fits a
    // signed 16-bit value. The two subtracted weights add up to 28770, so grey cancels out: 16400
    // / 128 gives 128. Full blue gives (14328 + 16400) / 128, rounded down to 240.
    if (vector)
        return static_cast<int>(FloorDiv(
            HighHalf(28770, 32 * sb) - (HighHalf(9699, 32 * sr) + HighHalf(19071, 32 * sg)) + 16400,
            128));
    // Rounding down must happen before 128 is added. For yellow, with sb = 0 and sg = sr = 1020,
    // the quotient is about -111.8; it becomes -112 and U is 16, where cutting toward zero would
    // give 17.
    return static_cast<int>(FloorDiv(28770LL * sb - 19071LL * sg - 9699LL * sr + 32768, 262144) + 128);
}

int RefV(bool vector, int sb, int sg, int sr)
{
    // Same shape as U with red as the leading colour. Again 24117 + 4653 = 28770, so grey stays at
    // 128.
    if (vector)
        return static_cast<int>(FloorDiv(
            HighHalf(28770, 32 * sr) - (HighHalf(24117, 32 * sg) + HighHalf(4653, 32 * sb)) + 16400,
            128));
    return static_cast<int>(FloorDiv(28770LL * sr - 24117LL * sg - 4653LL * sb + 32768, 262144) + 128);
}

struct Planes {
    int width, height;
    // Steps are row lengths in bytes, padding included. They have to stay declared before the
    // vectors, since members are initialised in declaration order and the vector sizes are
    // computed from them; v likewise takes its size from u.
    int yStep, cStep;
    std::vector<uint8_t> y, u, v;

    Planes(int w, int h, int pad = 0, uint8_t fill = 0xAA)
        : width(w), height(h), yStep(w + pad), cStep((w + 1) / 2 + pad),
          y(static_cast<size_t>(yStep) * h, fill), u(static_cast<size_t>(cStep) * ((h + 1) / 2), fill),
          v(u.size(), fill)
    {
    }
    std::array<uint8_t*, 3> pointers() { return {y.data(), u.data(), v.data()}; }
    std::array<int32_t, 3> steps() const { return {yStep, cStep, cStep}; }
    uint8_t Y(int x, int r) const { return y[static_cast<size_t>(r) * yStep + x]; }
    uint8_t U(int i, int j) const { return u[static_cast<size_t>(j) * cStep + i]; }
    uint8_t V(int i, int j) const { return v[static_cast<size_t>(j) * cStep + i]; }
};

Planes Reference(const uint8_t* src, int srcStep, int width, int height)
{
    // Uses the default fill and no padding. The loops run over whole 2x2 groups, so with an odd
    // size the last column or row keeps 0xAA here as well.
    Planes out(width, height);
    auto px = [&](int x, int y, int c) { return static_cast<int>(src[y * srcStep + 4 * x + c]); };
    for (int j = 0; j < height / 2; ++j)
        for (int i = 0; i < width / 2; ++i) {
            // One decision serves both columns of the pair, because the block borders lie on
            // multiples of four and cannot split it.
            const bool vector = UsesVectorFormulas(2 * i, width);
            int sb = 0, sg = 0, sr = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int x = 2 * i + dx, y = 2 * j + dy;
                    out.y[static_cast<size_t>(y) * out.yStep + x] =
                        static_cast<uint8_t>(RefY(vector, px(x, y, 0), px(x, y, 1), px(x, y, 2)));
                    sb += px(x, y, 0);
                    sg += px(x, y, 1);
                    sr += px(x, y, 2);
                }
            out.u[static_cast<size_t>(j) * out.cStep + i] = static_cast<uint8_t>(RefU(vector, sb, sg, sr));
            out.v[static_cast<size_t>(j) * out.cStep + i] = static_cast<uint8_t>(RefV(vector, sb, sg, sr));
        }
    return out;
}

int32_t Convert(const std::vector<uint8_t>& frame, int width, int height, Planes& out)
{
    // Expects source rows without padding. Tests that need padded source rows call
    // ConvertBgraToI420 directly.
    auto dst = out.pointers();
    auto steps = out.steps();
    return ConvertBgraToI420(frame.data(), 4 * width, dst.data(), steps.data(), width, height);
}

// Compares the converted (even) area only; reports the first sample that differs.
void ExpectSame(const Planes& a, const Planes& b, const char* what)
{
    const int evenWidth = a.width / 2 * 2, evenHeight = a.height / 2 * 2;
    auto compare = [&](const char* plane, int columns, int rows, auto sample) {
        for (int r = 0; r < rows; ++r) {
            // The sample functions return references so that their address can serve as the start
            // of a row. Each side uses its own step, so a padded result can be compared with an
            // unpadded reference.
            const uint8_t* pa = &sample(a, 0, r);
            const uint8_t* pb = &sample(b, 0, r);
            const auto diff = std::mismatch(pa, pa + columns, pb);
            // A failure leaves the lambda alone, so the other planes are still compared and each
            // can report one sample. The text is evaluated on failure only, so a full match does
            // not read past the row's end through diff.first.
            ASSERT_EQ(diff.first, pa + columns)
                << what << ": " << plane << " at " << (diff.first - pa) << "," << r << " is "
                << int{*diff.first} << ", expected " << int{*diff.second};
        }
    };
    compare("Y", evenWidth, evenHeight,
            [](const Planes& p, int x, int r) -> const uint8_t& { return p.y[static_cast<size_t>(r) * p.yStep + x]; });
    compare("U", a.width / 2, a.height / 2,
            [](const Planes& p, int x, int r) -> const uint8_t& { return p.u[static_cast<size_t>(r) * p.cStep + x]; });
    compare("V", a.width / 2, a.height / 2,
            [](const Planes& p, int x, int r) -> const uint8_t& { return p.v[static_cast<size_t>(r) * p.cStep + x]; });
}

std::vector<uint8_t> Solid(int width, int height, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255)
{
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < frame.size(); i += 4) {
        frame[i] = b;
        frame[i + 1] = g;
        frame[i + 2] = r;
        frame[i + 3] = a;
    }
    return frame;
}

// ---- Bit-exact against the formulas ----

TEST(ConvertBgraToI420, MatchesTheFormulasForEveryPhaseLayout)
{
    // Widths 2..70 walk through every combination of 16-blocks, the 4-block and pairs.
    for (int width = 2; width <= 70; ++width)
        for (int height : {2, 3, 4, 7}) {
            const auto frame = RandomFrame(width, height, static_cast<uint32_t>(width * 131 + height));
            Planes ours(width, height);
            const int32_t status = Convert(frame, width, height, ours);
            // An odd size is reported by its own status but the even part is still converted, so
            // the comparison below applies to both outcomes.
            EXPECT_EQ(status, (width | height) & 1 ? kConvertOddSize : kConvertOk);
            const Planes ref = Reference(frame.data(), 4 * width, width, height);
            ExpectSame(ours, ref, ("random " + std::to_string(width) + "x" + std::to_string(height)).c_str());
            // A fatal failure inside ExpectSame ends that helper, not this test. Without this
            // check one broken formula would be reported again for the remaining sizes.
            if (HasFatalFailure())
                return;
        }
}

TEST(ConvertBgraToI420, MatchesTheFormulasOnFullFrames)
{
    struct Case {
        const char* name;
        int width, height;
        std::vector<uint8_t> frame;
    };
    // The odd entries mix the column kinds: 1366 is 85 blocks of 16, then the 4-pixel block and
    // one pair. Width 333 ends with four pairs and an unconverted column.
    const Case cases[] = {
        {"photo 1920x1080", 1920, 1080, PhotoFrame(1920, 1080, 7)},
        {"desktop 1280x720", 1280, 720, DesktopFrame(1280, 720)},
        {"photo 1366x767", 1366, 767, PhotoFrame(1366, 767, 3)},
        {"random 333x211", 333, 211, RandomFrame(333, 211, 5)},
    };
    for (const Case& c : cases) {
        Planes ours(c.width, c.height);
        Convert(c.frame, c.width, c.height, ours);
        ExpectSame(ours, Reference(c.frame.data(), 4 * c.width, c.width, c.height), c.name);
    }
}

TEST(ConvertBgraToI420, EveryComponentValueInBothFormulaSets)
{
    // 256 grey levels and 256 values of each primary, in 16-wide (vector) and
    // 2-wide (scalar) frames.
    for (int channel = -1; channel < 3; ++channel)
        for (int width : {16, 2}) {
            // Each value fills two full rows, so the 2x2 chroma groups have one colour and 256
            // values make the height of 512. Channel -1 sets all three components and gives the
            // greys.
            std::vector<uint8_t> frame;
            for (int value = 0; value < 256; ++value) {
                auto block = Solid(width, 2, channel == 0 || channel < 0 ? value : 0,
                                   channel == 1 || channel < 0 ? value : 0,
                                   channel == 2 || channel < 0 ? value : 0);
                frame.insert(frame.end(), block.begin(), block.end());
            }
            Planes ours(width, 512);
            Convert(frame, width, 512, ours);
            ExpectSame(ours, Reference(frame.data(), 4 * width, width, 512), "levels");
        }
}

// ---- Values the conversion is known for ----

TEST(ConvertBgraToI420, KnownColours)
{
    struct Case {
        const char* name;
        uint8_t b, g, r;
        int y, u, v;  // -1: not checked
    };
    // The -1 entries leave out samples with no expected value here. Blue and red check the upper
    // chroma limit of 240, black and white the luma limits 16 and 235 with neutral chroma.
    const Case cases[] = {
        {"black", 0, 0, 0, 16, 128, 128},
        {"white", 255, 255, 255, 235, 128, 128},
        {"blue", 255, 0, 0, -1, 240, -1},
        {"red", 0, 0, 255, -1, -1, 240},
    };
    for (const Case& c : cases)
        for (int width : {16, 4, 2}) {  // vector block, 4-pixel block, scalar pair
            const auto frame = Solid(width, 2, c.b, c.g, c.r);
            Planes out(width, 2);
            ASSERT_EQ(Convert(frame, width, 2, out), kConvertOk);
            SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(width));
            if (c.y >= 0) {
                EXPECT_EQ(out.Y(0, 0), c.y);
            }
            if (c.u >= 0) {
                EXPECT_EQ(out.U(0, 0), c.u);
            }
            if (c.v >= 0) {
                EXPECT_EQ(out.V(0, 0), c.v);
            }
        }
}

TEST(ConvertBgraToI420, PhaseDecidesTheFormulaSet)
{
    // Find a colour on which the two sets disagree in luma and in chroma.
    int chosen = -1;
    // Tries the pairs of b and g with r tied to b, and stops at the first hit. The chroma
    // arguments are four times the colour because a solid frame has four equal pixels in a group.
    // Without such a colour the checks below could not tell the two formula sets apart.
    for (int value = 0; value < 256 * 256 && chosen < 0; ++value) {
        const int b = value & 0xFF, g = (value >> 8) & 0xFF, r = 255 - b;
        if (RefY(true, b, g, r) != RefY(false, b, g, r) &&
            RefU(true, 4 * b, 4 * g, 4 * r) != RefU(false, 4 * b, 4 * g, 4 * r))
            chosen = value;
    }
    ASSERT_GE(chosen, 0);
    const uint8_t b = chosen & 0xFF, g = (chosen >> 8) & 0xFF, r = 255 - b;
    const int vectorY = RefY(true, b, g, r), scalarY = RefY(false, b, g, r);
    const int vectorU = RefU(true, 4 * b, 4 * g, 4 * r), scalarU = RefU(false, 4 * b, 4 * g, 4 * r);

    struct Case {
        int width;
        int firstColumn, lastColumn;
        bool vector;
    };
    // The first and last column are inclusive and lie within one formula set. Widths 20 and 28
    // have bit 2 set and 24 does not, so columns 16 to 19 change sets between them.
    const Case cases[] = {
        {20, 16, 19, true},   // the 4-pixel block
        {24, 16, 23, false},  // pairs after the 16-blocks
        {28, 16, 19, true},
        {28, 20, 27, false},
        {12, 0, 3, true},
        {12, 4, 11, false},
    };
    for (const Case& c : cases) {
        const auto frame = Solid(c.width, 2, b, g, r);
        Planes out(c.width, 2);
        Convert(frame, c.width, 2, out);
        for (int x = c.firstColumn; x <= c.lastColumn; ++x) {
            EXPECT_EQ(out.Y(x, 0), c.vector ? vectorY : scalarY) << "width " << c.width << " column " << x;
            EXPECT_EQ(out.U(x / 2, 0), c.vector ? vectorU : scalarU) << "width " << c.width << " column " << x;
        }
        EXPECT_EQ(out.Y(0, 0), vectorY);  // every case starts with a block
    }
}

TEST(ConvertBgraToI420, AlphaHasNoEffect)
{
    // Width 70 is four 16-column blocks, the 4-pixel block and one pair, so the alpha bytes pass
    // through all three column kinds.
    auto frame = PhotoFrame(70, 6, 11);
    Planes opaque(70, 6);
    Convert(frame, 70, 6, opaque);
    for (size_t i = 3; i < frame.size(); i += 4)
        frame[i] = static_cast<uint8_t>(i * 37);
    Planes mixed(70, 6);
    Convert(frame, 70, 6, mixed);
    EXPECT_EQ(opaque.y, mixed.y);
    EXPECT_EQ(opaque.u, mixed.u);
    EXPECT_EQ(opaque.v, mixed.v);
}

// ---- Sizes, strides and arguments ----

TEST(ConvertBgraToI420, OddSizesLeaveTheLastColumnAndRowUntouched)
{
    // Covers an odd width, an odd height and both at once. Width 35 leaves column 34 alone after
    // two blocks and one pair.
    for (auto [width, height] : {std::pair{3, 4}, std::pair{4, 3}, std::pair{35, 9}}) {
        const auto frame = RandomFrame(width, height, 9);
        Planes out(width, height);
        ASSERT_EQ(Convert(frame, width, height, out), kConvertOddSize);
        for (int r = 0; r < height; ++r)
            for (int x = 0; x < width; ++x) {
                const bool outside = (x == width - 1 && (width & 1)) || (r == height - 1 && (height & 1));
                if (outside) {
                    EXPECT_EQ(out.Y(x, r), 0xAA) << width << "x" << height;
                }
            }
        // The chroma planes hold floor(w/2) x floor(h/2) samples; the rest stays.
        for (int j = 0; j < (height + 1) / 2; ++j)
            for (int i = 0; i < (width + 1) / 2; ++i)
                if (i == width / 2 || j == height / 2) {
                    // The loop bounds round up, so i reaches width / 2 only for an odd width and j
                    // reaches height / 2 only for an odd height. These are the spare samples
                    // allocated by Planes.
                    EXPECT_EQ(out.U(i, j), 0xAA);
                    EXPECT_EQ(out.V(i, j), 0xAA);
                }
    }
}

TEST(ConvertBgraToI420, WiderStepsAreRespected)
{
    // The 12 extra source bytes per row are filled with 0x5A. If the converter took 4 * width as
    // its step, rows after the first would start too early and the comparison would fail.
    const int width = 37, height = 6, srcStep = 4 * width + 12;
    std::vector<uint8_t> frame(static_cast<size_t>(srcStep) * height, 0x5A);
    const auto tight = PhotoFrame(width, height, 2);
    for (int r = 0; r < height; ++r)
        std::memcpy(&frame[static_cast<size_t>(r) * srcStep], &tight[static_cast<size_t>(r) * 4 * width],
                    4 * width);
    Planes out(width, height, 9);
    auto dst = out.pointers();
    auto steps = out.steps();
    ASSERT_EQ(ConvertBgraToI420(frame.data(), srcStep, dst.data(), steps.data(), width, height),
              kConvertOddSize);
    const Planes ref = Reference(tight.data(), 4 * width, width, height);
    ExpectSame(out, ref, "strided");
    for (int r = 0; r < height; ++r)
        for (int x = width; x < out.yStep; ++x)
            EXPECT_EQ(out.Y(x, r), 0xAA);
}

TEST(ConvertBgraToI420, RefusesBadArguments)
{
    uint8_t pixels[64] = {};
    Planes out(4, 4);
    auto dst = out.pointers();
    auto steps = out.steps();
    // Combined below with width 1, this shows the order of the checks: a null plane is reported
    // before a bad size.
    uint8_t* const missingU[3] = {dst[0], nullptr, dst[2]};
    struct Case {
        const char* name;
        const uint8_t* src;
        uint8_t* const* planes;
        int width, height;
        int32_t status;
    };
    // The source rows are 16 bytes, so 64 bytes hold the full 4x4 image. The one accepted case
    // converts a 2x2 corner of black pixels, which explains the luma value of 16 below.
    const Case cases[] = {
        {"null source", nullptr, dst.data(), 4, 4, kConvertNullPointer},
        {"null plane array", pixels, nullptr, 4, 4, kConvertNullPointer},
        {"null plane, width 1", pixels, missingU, 1, 4, kConvertNullPointer},
        {"width 1", pixels, dst.data(), 1, 4, kConvertBadSize},
        {"height 1", pixels, dst.data(), 4, 1, kConvertBadSize},
        {"negative width", pixels, dst.data(), -4, 4, kConvertBadSize},
        {"2x2", pixels, dst.data(), 2, 2, kConvertOk},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConvertBgraToI420(c.src, 16, c.planes, steps.data(), c.width, c.height), c.status)
            << c.name;
    }
    // The failed calls wrote nothing; the 2x2 one wrote its four samples only.
    EXPECT_EQ(out.Y(2, 0), 0xAA);
    EXPECT_EQ(out.Y(0, 2), 0xAA);
    EXPECT_EQ(out.Y(0, 0), 16);
    EXPECT_EQ(out.U(1, 0), 0xAA);
}

// ---- Against libyuv ----

TEST(ConvertBgraToI420, StaysCloseToLibyuv)
{
    struct Case {
        const char* name;
        int width, height;
        std::vector<uint8_t> frame;
    };
    const Case cases[] = {
        {"photo", 1920, 1080, PhotoFrame(1920, 1080, 1)},
        {"desktop", 1280, 720, DesktopFrame(1280, 720)},
        {"random", 640, 360, RandomFrame(640, 360, 4)},
    };
    for (const Case& c : cases) {
        Planes ours(c.width, c.height);
        Convert(c.frame, c.width, c.height, ours);
        Planes theirs(c.width, c.height);
        // What libyuv calls ARGB lies in memory as B, G, R, A, the same layout our converter
        // reads.
        ASSERT_EQ(libyuv::ARGBToI420(c.frame.data(), 4 * c.width, theirs.y.data(), theirs.yStep,
                                     theirs.u.data(), theirs.cStep, theirs.v.data(), theirs.cStep,
                                     c.width, c.height),
                  0);
        int worst = 0;
        // Whole buffers can be compared because both sides have equal steps, no padding and even
        // sizes. Otherwise unconverted samples would enter the result.
        for (size_t i = 0; i < ours.y.size(); ++i)
            worst = std::max(worst, std::abs(ours.y[i] - theirs.y[i]));
        for (size_t i = 0; i < ours.u.size(); ++i) {
            worst = std::max(worst, std::abs(ours.u[i] - theirs.u[i]));
            worst = std::max(worst, std::abs(ours.v[i] - theirs.v[i]));
        }
        EXPECT_LE(worst, 2) << c.name;
    }
}

// ---- Every code path, forced one at a time ----

class ConvertPathTest : public ::testing::TestWithParam<ConvertPath> {
protected:
    void SetUp() override
    {
        // Skipping here also keeps the test body from running, so a missing path shows up as
        // skipped rather than passed. Reading the path back below proves that the override took
        // hold.
        if (!ConvertPathSupported(GetParam()))
            GTEST_SKIP() << "the " << ConvertPathName(GetParam())
                         << " path is not available on this processor; not tested here";
        ASSERT_TRUE(SetConvertPath(GetParam()));
        ASSERT_EQ(CurrentConvertPath(), GetParam());
    }
    // Runs after a skipped or failed test as well. Later tests count on the best path being
    // active, such as the one that reads CurrentConvertPath before setting anything.
    void TearDown() override { SetConvertPath(BestConvertPath()); }
};

// The reference of a large frame is computed once and shared by the paths.
struct KnownFrame {
    int width, height;
    std::vector<uint8_t> frame;
    Planes reference;
};

KnownFrame Known(int width, int height, std::vector<uint8_t> frame)
{
    // Must be computed before the frame is moved into the result, since it reads the same pixels.
    Planes reference = Reference(frame.data(), 4 * width, width, height);
    return KnownFrame{width, height, std::move(frame), std::move(reference)};
}

const KnownFrame& FrameOfEveryColour()
{
    // 4096 x 4096 pixels, pixel (x, y) of colour 4096 y + x: each of the 2^24
    // colours once, all of them in the 8-pixel blocks.
    static const KnownFrame known = [] {
        const int side = 4096;
        std::vector<uint8_t> frame(static_cast<size_t>(side) * side * 4);
        // The three low bytes of the number become b, g and r, so luma is checked for each colour.
        // A chroma group starting at c sums c, c + 1, c + 4096 and c + 4097. The alpha bytes vary
        // and must have no effect.
        for (uint32_t colour = 0; colour < (1u << 24); ++colour) {
            uint8_t* p = &frame[static_cast<size_t>(colour) * 4];
            p[0] = colour & 0xFF;
            p[1] = (colour >> 8) & 0xFF;
            p[2] = colour >> 16;
            p[3] = static_cast<uint8_t>(colour * 7);
        }
        return Known(side, side, std::move(frame));
    }();
    return known;
}

TEST_P(ConvertPathTest, MatchesTheFormulasOnRandomSizesWithPadding)
{
    // Widths past a few 32-column steps reach every mix of wide steps,
    // leftover 16-column blocks, the 4-pixel block and pairs; source and
    // destination rows carry padding that must stay untouched.
    std::mt19937 rng(2024);
    // The fixed seed makes each run use the same sizes, pads and pixels. Widths go from 2 to 200
    // and heights from 2 to 9. Adding or moving a draw changes the cases that follow.
    for (int i = 0; i < 300; ++i) {
        const int width = 2 + static_cast<int>(rng() % 199);
        const int height = 2 + static_cast<int>(rng() % 8);
        const int srcPad = static_cast<int>(rng() % 41);  // bytes, not a multiple of 4 on purpose
        const int dstPad = static_cast<int>(rng() % 9);
        const auto tight = RandomFrame(width, height, rng());
        const int srcStep = 4 * width + srcPad;
        std::vector<uint8_t> frame(static_cast<size_t>(srcStep) * height, 0x3C);
        for (int r = 0; r < height; ++r)
            std::memcpy(&frame[static_cast<size_t>(r) * srcStep], &tight[static_cast<size_t>(r) * 4 * width],
                        4 * static_cast<size_t>(width));
        Planes out(width, height, dstPad);
        auto dst = out.pointers();
        auto steps = out.steps();
        const std::string what = std::to_string(width) + "x" + std::to_string(height) + " pads " +
                                 std::to_string(srcPad) + "/" + std::to_string(dstPad);
        ASSERT_EQ(ConvertBgraToI420(frame.data(), srcStep, dst.data(), steps.data(), width, height),
                  (width | height) & 1 ? kConvertOddSize : kConvertOk)
            << what;
        ExpectSame(out, Reference(tight.data(), 4 * width, width, height), what.c_str());
        // In converted rows the check starts after the last even column, so it covers an odd
        // column and the padding. An odd last row is checked from column 0. For width 37 and pad 5
        // that means columns 36 to 41.
        for (int r = 0; r < height; ++r)
            for (int x = r < height / 2 * 2 ? width / 2 * 2 : 0; x < out.yStep; ++x)
                ASSERT_EQ(out.Y(x, r), 0xAA) << what << ": Y padding at " << x << "," << r;
        for (int j = 0; j < (height + 1) / 2; ++j)
            for (int x = j < height / 2 ? width / 2 : 0; x < out.cStep; ++x) {
                ASSERT_EQ(out.U(x, j), 0xAA) << what << ": U padding at " << x << "," << j;
                ASSERT_EQ(out.V(x, j), 0xAA) << what << ": V padding at " << x << "," << j;
            }
        if (HasFatalFailure())
            return;
    }
}

TEST_P(ConvertPathTest, MatchesTheFormulasOnFullFrames)
{
    // Being static, the frames and their references are built once, by the first path that runs,
    // and then reused.
    static const KnownFrame frames[] = {Known(1920, 1080, PhotoFrame(1920, 1080, 7)),
                                        Known(3840, 2160, RandomFrame(3840, 2160, 17))};
    for (const KnownFrame& k : frames) {
        Planes out(k.width, k.height);
        ASSERT_EQ(Convert(k.frame, k.width, k.height, out), kConvertOk);
        ExpectSame(out, k.reference, (std::to_string(k.width) + "x" + std::to_string(k.height)).c_str());
    }
}

TEST_P(ConvertPathTest, MatchesTheFormulasOnEveryColour)
{
    const KnownFrame& k = FrameOfEveryColour();
    Planes out(k.width, k.height);
    ASSERT_EQ(Convert(k.frame, k.width, k.height, out), kConvertOk);
    ExpectSame(out, k.reference, "all 2^24 colours");
}

INSTANTIATE_TEST_SUITE_P(Paths, ConvertPathTest, ::testing::ValuesIn(kConvertPaths),
                         [](const ::testing::TestParamInfo<ConvertPath>& info) {
                             // GoogleTest builds the test name from this text, so path names must
                             // be unique and consist of letters, digits and underscores.
                             return std::string(ConvertPathName(info.param));
                         });

TEST(ConvertBgraToI420, ChoosesTheWidestPathAndRefusesMissingOnes)
{
    const ConvertPath best = BestConvertPath();
    EXPECT_TRUE(ConvertPathSupported(best));
    EXPECT_TRUE(ConvertPathSupported(ConvertPath::kSse2));
    // Relies on the enum values growing with the width of the path. Anything above the best one
    // must be both unsupported and refused.
    for (ConvertPath path : kConvertPaths)
        if (static_cast<int>(path) > static_cast<int>(best)) {
            EXPECT_FALSE(ConvertPathSupported(path)) << ConvertPathName(path);
            EXPECT_FALSE(SetConvertPath(path)) << ConvertPathName(path);
        }
    EXPECT_EQ(CurrentConvertPath(), best);  // a refused override changes nothing
    ASSERT_TRUE(SetConvertPath(ConvertPath::kSse2));
    EXPECT_EQ(CurrentConvertPath(), ConvertPath::kSse2);
    // Restores the choice by hand, since this test does not use the fixture and its TearDown.
    ASSERT_TRUE(SetConvertPath(best));
}

} // namespace

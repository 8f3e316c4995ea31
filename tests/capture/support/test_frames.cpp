/*
 * Builds repeatable four-byte-per-pixel test pictures and scores how far two byte buffers differ.
 * Each generator allocates width * height * 4 bytes, rows top to bottom without padding, and fills
 * them from its arguments alone, so a run can be repeated by passing the same values. Psnr works
 * on plain bytes and knows nothing of pixels or rows.
 */
#include "capture/support/test_frames.h"

#include <cmath>
#include <random>

namespace capture_test {

std::vector<uint8_t> PhotoFrame(int width, int height, uint32_t seed)
{
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
    std::mt19937 rng(seed);
    // The standard does not fix the exact draws of this distribution, so bytes may differ between
    // standard libraries even for one seed.
    std::normal_distribution<double> grain(0.0, 6.0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
            // In memory order blue, green, red. The waves span 20 to 220, 38 to 218 and 0 to 220,
            // so grain can push the third below zero.
            const double base[3] = {
                120 + 100 * std::sin(6.0 * fx + 2.0 * fy),
                128 + 90 * std::cos(4.0 * fy - 3.0 * fx),
                110 + 110 * std::sin(9.0 * fx * fy + 1.0),
            };
            uint8_t* p = &frame[(static_cast<size_t>(y) * width + x) * 4];
            // Clamping comes before the cast: -4.2 has to become 0, not wrap to 252.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::lround(std::fmin(255, std::fmax(0, base[c] + grain(rng)))));
            p[3] = 255;
        }
    return frame;
}

std::vector<uint8_t> DesktopFrame(int width, int height, int scroll)
{
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
    // Stores 0xRRGGBB lowest byte first, so 0x2E5C8A becomes 8A 5C 2E FF.
    auto put = [&](int x, int y, uint32_t rgb) {
        uint8_t* p = &frame[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = rgb & 0xFF;
        p[1] = (rgb >> 8) & 0xFF;
        p[2] = (rgb >> 16) & 0xFF;
        p[3] = 255;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t rgb = 0x2E5C8A;                      // wallpaper
            if (y < height / 24)
                rgb = 0x303030;                           // panel
            // The bounds are strict: at 640x480 the window covers x 81 to 559 and y 61 to 419.
            const bool inWindow = x > width / 8 && x < width * 7 / 8 && y > height / 8 &&
                                  y < height * 7 / 8;
            if (inWindow) {
                const int wy = y - height / 8;
                if (wy < 24) {
                    rgb = 0xD6D6D6;                       // title bar
                } else {
                    rgb = 0xFFFFFF;
                    // Lines of "text": 8x16 character cells with one-pixel
                    // strokes chosen per cell, in words with spaces between.
                    const int line = (wy + scroll) / 16, ty = (wy + scroll) % 16;
                    const int tx = x - width / 8, cell = tx / 8, cx = tx % 8;
                    // Depends only on cell and line, so a glyph keeps its shape while scroll moves
                    // it; scroll 16 lifts the text by exactly one line.
                    const unsigned glyph = static_cast<unsigned>(cell * 2654435761u + line * 40503u) >> 7;
                    const bool space = (cell + line) % 6 == 5 || ty < 3 || ty > 12 || cx == 7;
                    const bool stroke = ((glyph & 1) && cx == 1) || ((glyph & 2) && cx == 5) ||
                                        ((glyph & 4) && ty == 4 && cx < 6) ||
                                        ((glyph & 8) && ty == 8 && cx < 6) ||
                                        ((glyph & 16) && ty == 12 && cx < 6) ||
                                        ((glyph & 32) && cx == ty - 5);
                    if (!space && stroke)
                        rgb = 0x202020;
                }
            }
            put(x, y, rgb);
        }
    return frame;
}

std::vector<uint8_t> RandomFrame(int width, int height, uint32_t seed)
{
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
    std::mt19937 rng(seed);
    for (uint8_t& b : frame)
        b = static_cast<uint8_t>(rng());
    return frame;
}

// Equal buffers, and a count of 0, give 99 instead of dividing by zero. If each byte is off by 1
// the mean square is 1 and the result about 48.1 dB.
double Psnr(const uint8_t* a, const uint8_t* b, size_t count)
{
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    if (sum == 0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(count)));
}

} // namespace capture_test

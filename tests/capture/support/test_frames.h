#pragma once
// BGRA test pictures: a photograph-like one (smooth shading with grain) and a
// desktop-like one (flat panels, window bars, text-like strokes).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace capture_test {

std::vector<uint8_t> PhotoFrame(int width, int height, uint32_t seed);
std::vector<uint8_t> DesktopFrame(int width, int height, int scroll = 0);
std::vector<uint8_t> RandomFrame(int width, int height, uint32_t seed);

// Peak signal-to-noise ratio of two 8-bit planes of equal size.
double Psnr(const uint8_t* a, const uint8_t* b, size_t count);

} // namespace capture_test

#pragma once
// One JPEG image (quality 80, 4:2:0) per frame, scaled to fit a box with the
// aspect ratio kept.

#include "capture/video_encoder.h"

#include <vector>

class JpegEncoder : public VideoEncoder {
public:
    static constexpr int kQuality = 80;

    // The source frames' size.
    void mpInitEncoder(int32_t width, int32_t height) override;
    // width, height in: the box; out: the scaled picture's size.
    bool mpEncode(const uint8_t* source, uint8_t* destination, int32_t& size, int32_t& width,
                  int32_t& height, int32_t& kind) override;
    void mpCloseEncoder() override {}
    void mpResetEncoder() override {}
    void mpSetFadeIn(bool) override {}
    void mpSetReserved(int32_t) override {}
    void mpSetStatistics(bool) override {}
    void mpSetOpenCL(bool) override {}
    void mpSetTargetBitrate(int32_t) override {}

    // The size that fits (width, height) into the box with the aspect ratio
    // kept, rounded down; {0, 0} when nothing fits.
    static void FitInside(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight,
                          int32_t* outWidth, int32_t* outHeight);

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<uint8_t> padded_;  // a short source filled up to the init size
    std::vector<uint8_t> scaled_;
};

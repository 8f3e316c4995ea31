#pragma once
// H.264 elementary stream (Annex B) through libx264: preset "ultrafast", tune
// "zerolatency", periodic intra refresh, VBV capped at the target bit rate.

#include "capture/video_encoder.h"

#include <chrono>
#include <memory>

class H264VideoEncoder : public VideoEncoder {
public:
    // The target bit rate (kbit/s) an encoder starts with.
    static constexpr int32_t kDefaultTargetBitrate = 10000;

    H264VideoEncoder();
    ~H264VideoEncoder() override;
    H264VideoEncoder(const H264VideoEncoder&) = delete;
    H264VideoEncoder& operator=(const H264VideoEncoder&) = delete;

    void mpInitEncoder(int32_t width, int32_t height) override;
    bool mpEncode(const uint8_t* source, uint8_t* destination, int32_t& size, int32_t& width,
                  int32_t& height, int32_t& kind) override;
    void mpCloseEncoder() override;
    void mpResetEncoder() override;
    void mpSetFadeIn(bool on) override;
    void mpSetReserved(int32_t) override {}
    void mpSetStatistics(bool on) override;
    void mpSetOpenCL(bool on) override;
    void mpSetTargetBitrate(int32_t kbitPerSecond) override;

    bool isInitialized() const { return initialized_; }
    int32_t targetBitrate() const { return targetBitrate_; }

private:
    struct Codec;  // the library's parameter set, handle and pictures
    std::unique_ptr<Codec> codec_;
    bool initialized_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t targetBitrate_ = kDefaultTargetBitrate;
    bool fadeIn_ = false;
    bool statistics_ = false;
    bool openCL_ = false;
    bool psnrMode_ = true;
    int32_t fadeInCount_ = 0;
    int64_t nextPts_ = 0;
    std::chrono::steady_clock::time_point intervalStart_;
    int32_t intervalFrames_ = 0;
    double intervalPsnrSum_ = 0.0;
};

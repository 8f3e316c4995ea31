// H.264 encoding of 1080p desktop frames (a scrolling window of text): our
// encoder (conversion, encode, copy out) against bare libx264 with the same
// settings fed by libyuv's conversion.

#include "capture/h264_video_encoder.h"

#include "capture/support/test_frames.h"
#include "ratio_main.h"

#include <libyuv/convert.h>

#include <cstring>
#include <vector>

extern "C" {
#include <x264.h>
}

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 30;

const std::vector<std::vector<uint8_t>>& Frames()
{
    static const std::vector<std::vector<uint8_t>> frames = [] {
        std::vector<std::vector<uint8_t>> f;
        for (int i = 0; i < kFrames; ++i)
            f.push_back(capture_test::DesktopFrame(kWidth, kHeight, 4 * i));
        return f;
    }();
    return frames;
}

void BM_Ours(benchmark::State& state)
{
    const auto& frames = Frames();
    H264VideoEncoder encoder;
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
    size_t i = 0, bytes = 0;
    for (auto _ : state) {
        int32_t size = kWidth * kHeight * 4, w = kWidth, h = kHeight, kind = 0;
        encoder.mpEncode(frames[i++ % kFrames].data(), out.data(), size, w, h, kind);
        bytes += static_cast<size_t>(size);
    }
    state.counters["kB/frame"] = static_cast<double>(bytes) / 1000.0 / static_cast<double>(state.iterations());
}

void LogNothing(void*, int, const char*, va_list) {}

void BM_BareX264(benchmark::State& state)
{
    const auto& frames = Frames();
    x264_param_t p;
    x264_param_default(&p);
    x264_param_default_preset(&p, "ultrafast", "zerolatency");
    p.i_width = kWidth;
    p.i_height = kHeight;
    p.b_intra_refresh = 1;
    p.rc.i_vbv_max_bitrate = 10000;
    p.rc.i_vbv_buffer_size = 10000;
    p.i_log_level = X264_LOG_WARNING;
    p.pf_log = &LogNothing;
    x264_t* encoder = x264_encoder_open(&p);
    x264_picture_t in, pictureOut;
    x264_picture_alloc(&in, X264_CSP_I420, kWidth, kHeight);
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
    size_t i = 0, bytes = 0;
    for (auto _ : state) {
        libyuv::ARGBToI420(frames[i % kFrames].data(), 4 * kWidth, in.img.plane[0], in.img.i_stride[0],
                           in.img.plane[1], in.img.i_stride[1], in.img.plane[2], in.img.i_stride[2],
                           kWidth, kHeight);
        in.i_pts = static_cast<int64_t>(i++);
        x264_nal_t* nals = nullptr;
        int count = 0;
        const int n = x264_encoder_encode(encoder, &nals, &count, &in, &pictureOut);
        if (n > 0) {
            std::memcpy(out.data(), nals[0].p_payload, static_cast<size_t>(n));
            bytes += static_cast<size_t>(n);
        }
    }
    state.counters["kB/frame"] = static_cast<double>(bytes) / 1000.0 / static_cast<double>(state.iterations());
    x264_picture_clean(&in);
    x264_encoder_close(encoder);
}

} // namespace

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(BM_BareX264)->Unit(benchmark::kMillisecond)->Iterations(120);

LUMACAST_BENCHMARK_RATIO_MAIN("BM_Ours/iterations:120", "BM_BareX264/iterations:120")

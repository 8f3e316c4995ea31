// H.264 encoding of 1080p desktop frames (a scrolling window of text): our
// encoder (conversion, encode, copy out) against bare libx264 with the same
// settings fed by libyuv's conversion. Both encoders are open before timing
// starts; the repetitions run interleaved in random order and the ratio is
// that of their medians, since the library's threads make single runs noisy
// on a busy machine.

#include "capture/h264_video_encoder.h"

#include "capture/support/bare_x264.h"
#include "capture/support/test_frames.h"
#include "ratio_main.h"

#include <libyuv/convert.h>

#include <string>
#include <vector>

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
    encoder.mpInitEncoder(kWidth, kHeight);
    if (!encoder.isInitialized()) {
        state.SkipWithError("the encoder did not open");
        return;
    }
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
    size_t i = 0, bytes = 0;
    for (auto _ : state) {
        int32_t size = kWidth * kHeight * 4, w = kWidth, h = kHeight, kind = 0;
        encoder.mpEncode(frames[i++ % kFrames].data(), out.data(), size, w, h, kind);
        bytes += static_cast<size_t>(size);
    }
    state.counters["kB/frame"] = static_cast<double>(bytes) / 1000.0 / static_cast<double>(state.iterations());
}

void BM_BareX264(benchmark::State& state)
{
    const auto& frames = Frames();
    capture_test::BareX264 encoder(kWidth, kHeight);
    if (!encoder.isOpen()) {
        state.SkipWithError("libx264 did not open");
        return;
    }
    x264_picture_t& in = encoder.picture();
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
    size_t i = 0, bytes = 0;
    for (auto _ : state) {
        libyuv::ARGBToI420(frames[i++ % kFrames].data(), 4 * kWidth, in.img.plane[0], in.img.i_stride[0],
                           in.img.plane[1], in.img.i_stride[1], in.img.plane[2], in.img.i_stride[2],
                           kWidth, kHeight);
        int type = 0;
        const int n = encoder.encode(out.data(), &type);
        if (n > 0)
            bytes += static_cast<size_t>(n);
    }
    state.counters["kB/frame"] = static_cast<double>(bytes) / 1000.0 / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(11);
BENCHMARK(BM_BareX264)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(11);

int main(int argc, char** argv)
{
    // Interleaving is the default here; a later flag on the command line wins.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    return lumacast::bench::runWithRatio(count, args.data(), "BM_Ours/iterations:100/repeats:11",
                                         "BM_BareX264/iterations:100/repeats:11");
}

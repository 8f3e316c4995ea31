// BGRA to I420 at 1920x1080: our conversion on each code path this processor
// offers, against libyuv's ARGBToI420 on the same photograph-like frame, one
// thread each. The ratio is that of the path the conversion chooses.

#include "capture/convert_bgra_to_i420.h"

#include "capture/support/test_frames.h"
#include "ratio_main.h"

#include <libyuv/convert.h>

#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Buffers {
    std::vector<uint8_t> frame = capture_test::PhotoFrame(kWidth, kHeight, 1);
    std::vector<uint8_t> y = std::vector<uint8_t>(kWidth * kHeight);
    std::vector<uint8_t> u = std::vector<uint8_t>(kWidth * kHeight / 4);
    std::vector<uint8_t> v = std::vector<uint8_t>(kWidth * kHeight / 4);
};

// One frame for every benchmark, made once: making it takes longer than
// converting it many times.
Buffers& SharedBuffers()
{
    static Buffers buffers;
    return buffers;
}

void SetCounters(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

void BM_Convert(benchmark::State& state, ConvertPath path)
{
    Buffers& b = SharedBuffers();
    uint8_t* dst[3] = {b.y.data(), b.u.data(), b.v.data()};
    const int32_t steps[3] = {kWidth, kWidth / 2, kWidth / 2};
    SetConvertPath(path);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ConvertBgraToI420(b.frame.data(), 4 * kWidth, dst, steps, kWidth, kHeight));
        benchmark::ClobberMemory();
    }
    SetConvertPath(BestConvertPath());
    SetCounters(state);
}

void BM_Libyuv(benchmark::State& state)
{
    Buffers& b = SharedBuffers();
    for (auto _ : state) {
        benchmark::DoNotOptimize(libyuv::ARGBToI420(b.frame.data(), 4 * kWidth, b.y.data(), kWidth,
                                                    b.u.data(), kWidth / 2, b.v.data(), kWidth / 2,
                                                    kWidth, kHeight));
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}

} // namespace

int main(int argc, char** argv)
{
    for (ConvertPath path : kConvertPaths)
        if (ConvertPathSupported(path))
            benchmark::RegisterBenchmark((std::string("BM_Convert/") + ConvertPathName(path)).c_str(),
                                         BM_Convert, path)
                ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_Libyuv", BM_Libyuv)->Unit(benchmark::kMicrosecond);
    const std::string ours = std::string("BM_Convert/") + ConvertPathName(BestConvertPath());
    return lumacast::bench::runWithRatio(argc, argv, ours.c_str(), "BM_Libyuv");
}

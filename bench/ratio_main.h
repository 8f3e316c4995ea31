#pragma once
// Main for benchmark programs that run our code and a reference side by side.
// After the usual report it prints "ratio: X", our time per iteration divided
// by the reference's, for the pair of benchmark names given. With
// --benchmark_repetitions the medians of the repetitions are compared.
//
//   LUMACAST_BENCHMARK_RATIO_MAIN("BM_Ours/65536", "BM_Reference/65536")

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace lumacast::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double time(const std::string& name) const
    {
        for (const auto* times : {&medians_, &times_}) {
            auto it = times->find(name);
            if (it != times->end())
                return it->second;
        }
        return 0.0;
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, double> medians_;
};

inline int runWithRatio(int argc, char** argv, const char* ours, const char* reference)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double a = reporter.time(ours);
    const double b = reporter.time(reference);
    if (a <= 0.0 || b <= 0.0) {
        std::fprintf(stderr, "ratio: benchmarks %s / %s did not run\n", ours, reference);
        return 1;
    }
    std::printf("ratio: %.3f\n", a / b);
    return 0;
}

} // namespace lumacast::bench

#define LUMACAST_BENCHMARK_RATIO_MAIN(ours, reference)                              \
    int main(int argc, char** argv)                                                  \
    {                                                                                \
        return lumacast::bench::runWithRatio(argc, argv, ours, reference);           \
    }

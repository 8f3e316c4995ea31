// Frame hand-off between two threads, the pipeline's capture -> encode step:
// descriptors of 1080p BGRA frames pass through FrameQueue (capacity 2, its
// own ring of three buffers), beside boost::lockfree::spsc_queue carrying the
// same descriptors over three buffers of the same size with the same order
// (the producer waits for room, then fills the next buffer). Each side writes
// the frame's sequence number into its buffer and the consumer checks it.
// The ratio is our time per frame over the reference's. Buffers that big
// allocated after set-up are counted and reported (there must be none).
#include "ratio_main.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <boost/lockfree/spsc_queue.hpp>
#include <pthread.h>
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "engine/frame_queue.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::int64_t kFrameBytes = std::int64_t(kWidth) * kHeight * 4;
constexpr int kCapacity = 2;

std::atomic<bool> gCounting{false};
std::atomic<long> gBufferAllocations{0};

void NoteAllocation(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed) && size >= static_cast<std::size_t>(kFrameBytes))
    gBufferAllocations.fetch_add(1, std::memory_order_relaxed);
}

ScreenFrame Describe(std::uint8_t* buffer, std::uint64_t sequence) {
  std::memcpy(buffer, &sequence, sizeof sequence);
  ScreenFrame frame;
  frame.codec = 7;
  frame.buffer = buffer;
  frame.size = static_cast<std::int32_t>(kFrameBytes);
  frame.width = kWidth;
  frame.height = kHeight;
  frame.timeStamp = static_cast<std::int32_t>(sequence);
  return frame;
}

// Producer and consumer on two different cores, the same two for both
// sides: a reference consumer that busy-waits on the producer's core would
// starve it, which would measure the scheduler, not the hand-off.
// The cores the process may use, as it started.
const std::vector<int>& ProcessCores() {
  static const std::vector<int> cores = [] {
    cpu_set_t set;
    std::vector<int> list;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) list.push_back(cpu);
    return list;
  }();
  return cores;
}

class Pinned {
 public:
  explicit Pinned(int which) {
    pthread_getaffinity_np(pthread_self(), sizeof before_, &before_);
    const std::vector<int>& cpus = ProcessCores();
    if (cpus.size() < 2) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpus[static_cast<std::size_t>(which) % cpus.size()], &one);
    pinned_ = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
  }
  ~Pinned() {
    if (pinned_) pthread_setaffinity_np(pthread_self(), sizeof before_, &before_);
  }

 private:
  cpu_set_t before_{};
  bool pinned_ = false;
};

std::uint64_t SequenceOf(const ScreenFrame& frame) {
  std::uint64_t sequence = 0;
  std::memcpy(&sequence, frame.buffer, sizeof sequence);
  return sequence;
}

void BM_FrameQueue(benchmark::State& state) {
  FrameQueue queue(kCapacity);
  if (!queue.reserveBuffers(kFrameBytes)) {
    state.SkipWithError("no buffers");
    return;
  }
  std::atomic<std::uint64_t> wrong{0};
  Pinned producerCore(0);
  std::thread consumer([&] {
    Pinned consumerCore(1);
    std::uint64_t expected = 0;
    while (queue.waitNotEmpty(FrameQueue::kForever)) {
      std::shared_ptr<ScreenFrame> frame = queue.front();
      queue.pop();
      if (!frame) continue;
      if (SequenceOf(*frame) != expected++) wrong.fetch_add(1, std::memory_order_relaxed);
    }
  });
  gCounting = true;
  std::uint64_t sequence = 0;
  for (auto _ : state) {
    queue.waitNotFull(FrameQueue::kForever);
    queue.reserveBuffers(kFrameBytes);
    std::uint8_t* buffer = queue.currentBuffer();
    if (!buffer) {
      state.SkipWithError("buffer in use");
      break;
    }
    queue.push(Describe(buffer, sequence++));
  }
  gCounting = false;
  while (queue.size() > 0) std::this_thread::yield();
  queue.stop();
  consumer.join();
  if (wrong) state.SkipWithError("frames out of order");
  state.counters["buffer_allocations"] = static_cast<double>(gBufferAllocations.load());
}

void BM_SpscQueue(benchmark::State& state) {
  boost::lockfree::spsc_queue<ScreenFrame, boost::lockfree::capacity<kCapacity>> queue;
  std::vector<std::unique_ptr<std::uint8_t[]>> buffers;
  for (int i = 0; i <= kCapacity; ++i) buffers.emplace_back(new std::uint8_t[kFrameBytes]);
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> wrong{0};
  Pinned producerCore(0);
  // The consumer holds its frame until it takes the next, as FrameQueue's does.
  std::thread consumer([&] {
    Pinned consumerCore(1);
    std::uint64_t expected = 0;
    ScreenFrame frame;
    for (;;) {
      if (queue.pop(frame)) {
        if (SequenceOf(frame) != expected++) wrong.fetch_add(1, std::memory_order_relaxed);
      } else if (done.load(std::memory_order_acquire) && queue.read_available() == 0) {
        break;
      }
    }
  });
  std::uint64_t sequence = 0;
  int index = 0;
  for (auto _ : state) {
    // Room first, then the buffer is filled, as a FrameQueue producer does.
    while (queue.write_available() == 0) {
    }
    queue.push(Describe(buffers[static_cast<std::size_t>(index)].get(), sequence++));
    index = (index + 1) % (kCapacity + 1);
  }
  done = true;
  consumer.join();
  if (wrong) state.SkipWithError("frames out of order");
}

// Short runs, repeated and interleaved at random, each side taken at its
// best run: on a loaded machine the hand-off's own cost shows in the runs
// the other programs left alone, and those come to both sides alike.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
BENCHMARK(BM_FrameQueue)->UseRealTime()->MinTime(0.2)->Repetitions(15)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_SpscQueue)->UseRealTime()->MinTime(0.2)->Repetitions(15)->ComputeStatistics("min", Fastest);

// Reports as usual and keeps each benchmark's fastest repetition.
class FastestReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
        fastest_[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  double fastest(const std::string& name) const {
    auto it = fastest_.find(name);
    return it == fastest_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> fastest_;
};

}  // namespace

void* operator new(std::size_t size) {
  NoteAllocation(size);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  NoteAllocation(size);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  NoteAllocation(size);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  NoteAllocation(size);
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  ProcessCores();
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char onlyAggregates[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {interleave, onlyAggregates});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double ours = reporter.fastest("BM_FrameQueue"), reference = reporter.fastest("BM_SpscQueue");
  std::printf("buffer allocations after set-up: %ld\n", gBufferAllocations.load());
  if (ours <= 0.0 || reference <= 0.0) {
    std::fprintf(stderr, "ratio: the benchmarks did not run\n");
    return 1;
  }
  std::printf("ratio: %.3f\n", ours / reference);
  return gBufferAllocations.load() == 0 ? 0 : 1;
}

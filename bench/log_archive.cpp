// Zipping a 100 MB folder of text logs (20 files of 5 MB, lines as the
// sender writes them): the log tool's archive (libzip, files deflated side by
// side at level 6) beside Info-ZIP's `zip -6 -r` on the same folder. Both
// archives are checked with `unzip -tq`; their sizes are printed before the
// ratio (our time over zip's).
#include "ratio_main.h"

#include "logtool/log_archive.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

extern char** environ;

namespace {

constexpr int kFiles = 20;
// With 20 files this makes 104857600 bytes; a file can run over by part of a line.
constexpr size_t kFileBytes = 5u << 20;

std::string makeRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumacast-bench-log_archive.XXXXXX";
    // mkdtemp writes the chosen name over the XXXXXX in place, which is why it gets the string's
    // own buffer.
    if (!::mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

// Lines like the sender's logs: time, channel, a handful of words from a
// small vocabulary, addresses and numbers.
void writeLogs(const std::string& folder)
{
    static const char* const words[] = {"connect", "login", "receiver", "stream", "frame", "encoder", "send",
                                        "audio", "queue", "timeout", "socket", "ready", "state", "moderation",
                                        "thumbnail", "layout", "mirror", "pause", "resume", "stop", "start",
                                        "ok", "failed", "retry", "key", "H264", "JPEG", "bitrate", "width"};
    static const char* const channels[] = {"[APP]", "[SDK]", "[LMC2]", "[UP]", "[DLNA]"};
    // A fixed seed gives the same text on each run of the same build. The order in which the
    // random() arguments of one snprintf are evaluated is left to the compiler, so another
    // compiler may write other lines.
    std::mt19937 engine(20261217);
    auto random = [&engine] { return static_cast<unsigned>(engine()); };
    std::filesystem::create_directories(folder);
    for (int f = 0; f < kFiles; ++f) {
        std::string text;
        text.reserve(kFileBytes + 256);
        char line[256];
        while (text.size() < kFileBytes) {
            int n = std::snprintf(line, sizeof line, "2026-12-17 %02u:%02u:%02u.%03u %s ", random() % 24, random() % 60,
                                  random() % 60, random() % 1000, channels[random() % 5]);
            const unsigned count = 3 + random() % 6;
            // snprintf returns the length it wanted, so n is a valid offset only while lines fit.
            // The longest possible line, with eight times "moderation", has 159 characters of the
            // 255 available; redo this sum before adding longer words. The 29 is the number of
            // entries in words and has to follow it.
            for (unsigned w = 0; w < count; ++w)
                n += std::snprintf(line + n, sizeof line - n, "%s ", words[random() % 29]);
            n += std::snprintf(line + n, sizeof line - n, "ip=10.0.%u.%u value=%u id=0x%08x\n", random() % 4,
                               random() % 250, random() % 100000, static_cast<unsigned>(random()));
            text.append(line, static_cast<size_t>(n));
        }
        std::FILE* out = std::fopen((folder + "/lumacast_" + std::to_string(f) + ".log").c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
}

struct Fixture {
    // Declared before logs, whose initializer uses it; members are initialized in declaration
    // order.
    std::string root = makeRoot();
    std::string logs = root + "/log";
    Fixture() { writeLogs(logs); }
    ~Fixture() { std::filesystem::remove_all(root); }
};

Fixture& fixture()
{
    // Built on the first call and destroyed at normal exit, which removes the folder with the logs
    // and both archives.
    static Fixture instance;
    return instance;
}

int run(const std::vector<std::string>& argv, const std::string& folder)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // WIFEXITED does not take -1 for a normal exit, so a program that could not be started gives
    // -1 here, as one killed by a signal does.
    int status = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
        ::waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double oursBytes = 0, zipBytes = 0;

void BM_Ours(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::string archive = f.root + "/ours.zip";
    for (auto _ : state) {
        const logtool::ArchiveResult result =
            logtool::createArchive(QString::fromStdString(f.logs), QString::fromStdString(archive));
        if (!result.ok || result.entries.size() != kFiles)
            state.SkipWithError("the archive was not written");
    }
    // Checked after the loop, so the time of unzip is not measured.
    if (run({"unzip", "-tq", archive}, f.root) != 0)
        state.SkipWithError("unzip -t refuses our archive");
    oursBytes = static_cast<double>(std::filesystem::file_size(archive));
    state.counters["archive_MB"] = oursBytes / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileBytes));
}

void BM_Zip(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::string archive = f.root + "/zip.zip";
    for (auto _ : state) {
        // zip updates an archive that already exists, so without this the second and third
        // iterations would measure an update and not a fresh archive.
        std::filesystem::remove(archive);
        // Run inside the log folder, with the archive one level above it, so zip does not meet its
        // own output among the files.
        if (run({"zip", "-6", "-r", "-q", archive, "."}, f.logs) != 0)
            state.SkipWithError("zip failed (package zip)");
    }
    if (run({"unzip", "-tq", archive}, f.root) != 0)
        state.SkipWithError("unzip -t refuses zip's archive");
    zipBytes = static_cast<double>(std::filesystem::file_size(archive));
    state.counters["archive_MB"] = zipBytes / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileBytes));
}

// Wall time is needed: zip works in a child process and our files are deflated side by side, and
// the CPU time of the benchmark's own thread shows neither in full.
BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Zip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Writes the logs now, so that the first benchmark does not pay for it.
    fixture();
    lumacast::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // These names follow from Iterations(3) and UseRealTime() at the registration and must change
    // with them.
    const double ours = reporter.time("BM_Ours/iterations:3/real_time");
    const double zip = reporter.time("BM_Zip/iterations:3/real_time");
    if (ours <= 0 || zip <= 0 || oursBytes <= 0 || zipBytes <= 0) {
        std::fprintf(stderr, "ratio: benchmarks did not run\n");
        return 1;
    }
    std::printf("archive size: ours %.0f bytes, zip %.0f bytes (ours/zip %.4f)\n", oursBytes, zipBytes,
                oursBytes / zipBytes);
    std::printf("ratio: %.3f\n", ours / zip);
    return 0;
}

// Replays a libFuzzer corpus through LLVMFuzzerTestOneInput outside the fuzz
// build, so every ordinary build (and ctest) keeps the corpus passing.
// Arguments are corpus folders or files; anything else (a misspelt path, a
// libFuzzer flag) fails the run rather than replaying nothing. A seed longer
// than the target's -max_len fails it too: the fuzzer would cut it and never
// start from what it holds.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
constexpr size_t kMaxLen = LUMACAST_FUZZ_MAX_LEN;
}

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        if (fs::is_directory(argv[i], error)) {
            for (const auto& entry : fs::recursive_directory_iterator(argv[i]))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else if (fs::is_regular_file(argv[i], error)) {
            files.emplace_back(argv[i]);
        } else {
            std::fprintf(stderr, "%s is not a corpus file or folder\nusage: %s CORPUS_FOLDER_OR_FILE...\n", argv[i],
                         argv[0]);
            return 2;
        }
    }
    size_t runs = 0;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && in.fail()) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 2;
        }
        if (bytes.size() > kMaxLen) {
            std::fprintf(stderr, "%s has %zu bytes, more than the target's -max_len of %zu\n", file.c_str(),
                         bytes.size(), kMaxLen);
            return 1;
        }
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++runs;
    }
    if (runs == 0) {
        std::fprintf(stderr, "no corpus files found\n");
        return 1;
    }
    std::printf("%zu passed, 0 failed\n", runs);
    return 0;
}

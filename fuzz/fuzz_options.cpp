// libFuzzer's options that belong to a target, linked into each fuzzer.
//
// -max_len: without it libFuzzer takes the longest seed (at least 4096 bytes)
// as the bound of every input it makes, so one big seed slows a whole run.
// Each target names the length its input needs where it is declared
// (fuzz/<name>.cmake); a -max_len on the command line still wins.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#ifndef LUMACAST_FUZZ_MAX_LEN
#error "LUMACAST_FUZZ_MAX_LEN is set by lumacast_fuzzer()"
#endif

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0)
            return 0;
    // libFuzzer reads the arguments after this call returns, and child
    // processes (-jobs, -fork) get them from here too: they must outlive it.
    static std::string maxLen = "-max_len=" + std::to_string(LUMACAST_FUZZ_MAX_LEN);
    static std::vector<char*> arguments;
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, maxLen.data());
    arguments.push_back(nullptr);
    *argc += 1;
    *argv = arguments.data();
    return 0;
}

// A test process cut short, for the support tests: it makes a scratch folder
// and starts a peer (sleep), prints "<folder> <peer pid>", then waits to be
// killed, or with "halt" makes the sanitizer it was built with halt it.
#include "support/peer_process.h"
#include "support/scratch_dir.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

volatile int shared = 0;

[[noreturn]] void halt()
{
#if defined(__SANITIZE_THREAD__)
    // Both write without a lock for a while: however the threads are
    // scheduled, ThreadSanitizer sees the two writes race.
    std::thread other([] {
        for (int i = 0; i < 100000; ++i)
            shared = shared + 1;
    });
    for (int i = 0; i < 100000; ++i)
        shared = shared + 2;
    other.join();
#elif defined(__SANITIZE_ADDRESS__)
    volatile char* bytes = new char[4];
    delete[] bytes;
    shared = bytes[0];  // a use after free: ASan halts, UBSan does not look
#endif
    std::this_thread::sleep_for(std::chrono::seconds(5));
    std::_Exit(3);  // not halted: no sanitizer
}

}  // namespace

int main(int argc, char** argv)
{
    testsupport::ScratchDir dir("probe");
    testsupport::PeerProcess peer({"sleep", "600"});
    std::printf("%s %d\n", dir.path().c_str(), static_cast<int>(peer.pid()));
    std::fflush(stdout);
    if (argc > 1 && std::strcmp(argv[1], "halt") == 0)
        halt();
    pause();
    return 0;
}

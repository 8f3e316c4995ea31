#pragma once
// Bounded waiting on a condition another thread makes true: tests wait on
// state, never on time alone.
#include <chrono>
#include <thread>

namespace upclienttest {

template <class Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace upclienttest

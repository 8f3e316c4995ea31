#pragma once
// A thread of the virtual-display client: at most one running at a time per
// object; it is live from Start until its Run returns.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class ALThreadBase {
public:
    ALThreadBase() = default;
    // Waits for a thread still running.
    virtual ~ALThreadBase();
    ALThreadBase(const ALThreadBase&) = delete;
    ALThreadBase& operator=(const ALThreadBase&) = delete;

    // Starts Run on a new thread; false while one is still recorded.
    virtual bool Start();
    bool IsAlive() const { return alive_; }
    // Waits without limit until Run has returned (nothing when none ran).
    void Join();
    uint64_t ThreadId() const { return threadId_; }

protected:
    virtual void Run() = 0;

private:
    std::mutex lock_;
    std::thread thread_;
    std::atomic<bool> alive_{false};
    std::atomic<uint64_t> threadId_{0};
};

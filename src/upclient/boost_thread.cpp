/*
 * Runs one worker whose start and end are settled under threadMutex_, while the stop flag and
 * thread id are atomics that can be read without it.
 */
#include "upclient/boost_thread.h"

BoostThread::~BoostThread()
{
    StopAndJoin();
}

void BoostThread::Start()
{
    std::lock_guard<std::mutex> lock(threadMutex_);
    if (final_)
        return; // the owner is going away: nothing may clear its stop
    stopRequested_ = false;
    if (thread_)
        return;
    thread_ = std::make_unique<std::thread>([this] {
        // Stored by the new thread itself before Run, so IsCurrentThread already answers true
        // inside Run.
        threadId_ = std::this_thread::get_id();
        Run();
    });
}

void BoostThread::Stop()
{
    stopRequested_ = true;
}

bool BoostThread::HasStarted() const
{
    std::lock_guard<std::mutex> lock(threadMutex_);
    return thread_ != nullptr;
}

bool BoostThread::IsCurrentThread() const
{
    return threadId_.load() == std::this_thread::get_id();
}

void BoostThread::StopAndJoin()
{
    std::thread* thread = nullptr;
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        final_ = true;
        stopRequested_ = true;
        thread = thread_.get();
    }
    // Joined without the lock: the running body may still call Start.
    if (!thread || !thread->joinable())
        return;
    // A thread cannot join itself. Once detached it is no longer joinable, so destroying thread_
    // is allowed.
    if (thread->get_id() == std::this_thread::get_id())
        thread->detach();
    else
        thread->join();
}

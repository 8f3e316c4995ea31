/*
 * Runs a derived class's Run on a std::thread; lock_ keeps Start and Join apart, and alive_ tells
 * other threads whether Run is still going.
 */
#include "capture/virtual_display/al_thread_base.h"

#include "capture/virtual_display/al_debug_log.h"

#include "platform/thread_services.h"

#include <system_error>

// The derived part is already destroyed here, so a class whose Run uses its own members must join
// in its own destructor.
ALThreadBase::~ALThreadBase() { Join(); }

bool ALThreadBase::Start()
{
    std::lock_guard<std::mutex> lock(lock_);
    if (alive_)
        return false;
    if (thread_.joinable())
        thread_.join();  // an earlier run that has ended
    // Set before the thread exists; set afterwards, it could overwrite the false of a Run that
    // ended quickly.
    alive_ = true;
    try {
        thread_ = std::thread([this] {
            threadId_ = lumacast::platform::currentThreadId();
            Run();
            alive_ = false;
        });
    } catch (const std::system_error& e) {
        alive_ = false;
        ALDebugPrint(AL_LOG_ERROR, "ALThreadBase::Start CreateThread failed. LastError %d",
                     e.code().value());
        return false;
    }
    return true;
}

void ALThreadBase::Join()
{
    std::lock_guard<std::mutex> lock(lock_);
    // A thread cannot join itself, so a call from inside Run returns at once.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

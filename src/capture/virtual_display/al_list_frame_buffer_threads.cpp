/*
 * Owns the frame threads and ends each in a fixed order: request the exit, join, then erase the
 * object. A thread ended without an unplug leaves its adapter and monitor index in the missing
 * list, until MissingRemove or MissingPopFront takes the pair out. Index lookups count live
 * threads only, so an entry whose thread never started or has ended blocks no index.
 */
#include "capture/virtual_display/al_list_frame_buffer_threads.h"

#include "capture/virtual_display/al_debug_log.h"
#include "capture/virtual_display/al_thread_frame_buffer_hook.h"
#include "capture/virtual_display/al_thread_frame_buffer_idd_cx_api.h"
#include "capture/virtual_display/iv3ddk_api.h"

#include <algorithm>

ALThreadFrameBufferBase* ALListFrameBufferThreads::GetNextAvailable(int apiType,
                                                                    ALDeviceControlHook* hook,
                                                                    ALDeviceControlIddCx* iddCx)
{
    std::unique_ptr<ALThreadFrameBufferBase> thread;
    if (apiType == Iv3DDKApi::kHookDriver)
        thread = std::make_unique<ALThreadFrameBufferHook>(hook);
    else if (apiType == Iv3DDKApi::kIndirectDisplayDriver)
        thread = std::make_unique<ALThreadFrameBufferIddCxApi>(iddCx);
    if (!thread) {
        ALDebugPrint(AL_LOG_ERROR, "ALListFrameBufferThreads::GetNextAvailable failed! Invalid API Type:%d\n",
                     apiType);
        return nullptr;
    }
    // The vector may move its unique_ptrs as it grows, but the thread objects stay where they are,
    // so the returned pointer holds until the entry is erased.
    threads_.push_back(std::move(thread));
    return threads_.back().get();
}

void ALListFrameBufferThreads::Terminate(ALThreadFrameBufferBase& thread, bool unplug)
{
    // The request must come first, because Join waits without limit for Run to return.
    thread.RequestExit(unplug);
    thread.Join();
    // An adapter index of -1 means there is no adapter to record, so the monitor is not listed as
    // missing.
    if (!unplug && thread.AdapterIndex() != -1)
        missing_.emplace_back(thread.AdapterIndex(), thread.MonitorIndex());
}

bool ALListFrameBufferThreads::TerminateByDeviceHandle(Iv3DDKApiDisplayMonitorInstance* instance,
                                                       bool unplug)
{
    bool found = false;
    for (auto it = threads_.begin(); it != threads_.end();) {
        if ((*it)->Instance() != instance) {
            ++it;
            continue;
        }
        found = true;
        Terminate(**it, unplug);
        // The loop goes on after a match, so several threads of one instance all end; erase
        // already yields the next entry, so only the skip branch advances.
        it = threads_.erase(it);
    }
    if (!found)
        ALDebugPrint(AL_LOG_ERROR, "ALListFrameBufferThreads::TerminateByDeviceHandle failed! Thread not found...\n");
    return found;
}

void ALListFrameBufferThreads::TerminateAll(bool unplug)
{
    for (auto& thread : threads_)
        Terminate(*thread, unplug);
    threads_.clear();
}

bool ALListFrameBufferThreads::IndexServed(uint32_t monitorIndex) const
{
    return std::any_of(threads_.begin(), threads_.end(), [&](const auto& t) {
        return t->IsAlive() && t->MonitorIndex() == static_cast<int32_t>(monitorIndex);
    });
}

uint32_t ALListFrameBufferThreads::LowestFreeIndex() const
{
    // With 0, 1 and 3 served the result is 2; with no live thread it is 0.
    uint32_t index = 0;
    while (IndexServed(index))
        ++index;
    return index;
}

void ALListFrameBufferThreads::MissingRemove(uint32_t monitorIndex)
{
    // Removes the first entry with this monitor index, whatever its adapter; no match changes
    // nothing.
    auto it = std::find_if(missing_.begin(), missing_.end(), [&](const auto& pair) {
        return pair.second == static_cast<int32_t>(monitorIndex);
    });
    if (it != missing_.end())
        missing_.erase(it);
}

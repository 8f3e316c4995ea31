/*
 * Moves frames from the driver to the frame thread through a small set of staging slots. Run, on
 * the worker thread, acquires a shared resource, copies it into the current slot, queues the slot
 * and sets frameBufferChanged. Extract, on the consumer's thread, maps the slot at the queue's
 * head and passes its pixels to the instance. lock_ guards the queue and current_ for brief
 * moments, while extractLock_ keeps the slots alive for a whole extraction; where both are needed,
 * extractLock_ is taken first.
 */
#include "capture/virtual_display/al_thread_frame_buffer_idd_cx_swap_chain.h"

#include "capture/virtual_display/al_debug_log.h"

#include "platform/thread_services.h"

namespace platform = lumacast::platform;
namespace kit = lumacast::platform::kit;

ALThreadFrameBufferIddCxSwapChain::ALThreadFrameBufferIddCxSwapChain(ALMonitorIddCx* monitor,
                                                                     ALDeviceControlIddCx* device)
    : exitEvent_(platform::CreateEventHandle(true, false)), monitor_(monitor), device_(device)
{
}

// The event is closed only after the join, since Run waits on it.
ALThreadFrameBufferIddCxSwapChain::~ALThreadFrameBufferIddCxSwapChain()
{
    SignalExit();
    Join();
    platform::CloseSyncHandle(exitEvent_);
}

void ALThreadFrameBufferIddCxSwapChain::SignalExit() { platform::SetEventHandle(exitEvent_); }

// Picks the slot to write next, avoiding both the queue's head, which the consumer may be reading,
// and the slot just filled. With head 0, current 1 gives 2 and current 2 gives 1, so the writer
// alternates between the two free slots. Without a known head (-1) it goes round in order.
int ALThreadFrameBufferIddCxSwapChain::NextSlot(int head, int current)
{
    switch (head) {
    case 0:
        return current == 1 ? 2 : 1;
    case 1:
        return current == 2 ? 0 : 2;
    case 2:
        return current == 0 ? 1 : 0;
    default:
        return (current + 1) % DXResourceManager::kSlots;
    }
}

bool ALThreadFrameBufferIddCxSwapChain::Start(uint32_t width, uint32_t height, uint32_t luidLow,
                                              int32_t luidHigh)
{
    // Run may have ended by itself before SignalExit was called, which leaves the event set; the
    // new run would then quit at once.
    platform::ResetEventHandle(exitEvent_);
    {
        std::lock_guard<std::mutex> lock(lock_);
        queue_.Clear();
        current_ = nullptr;
    }
    if (!resources_.Initialize({luidLow, luidHigh})) {
        ALDebugPrint(AL_LOG_ERROR, "ALThreadFrameBufferIddCxSwapChain::Start m_ResourceManager.Initialize failed!\n");
        return false;
    }
    for (int i = 0; i < DXResourceManager::kSlots; ++i) {
        if (!resources_.CreateResourceInSystemMemory(resources_.slots()[i], static_cast<int>(width),
                                                     static_cast<int>(height))) {
            ALDebugPrint(AL_LOG_ERROR,
                         "ALThreadFrameBufferIddCxSwapChain::Start m_ResourceManager.CreateResourceInSystemMemory "
                         "(%d) failed!\n",
                         i + 1);
            Release();
            return false;
        }
    }
    if (!ALThreadBase::Start()) {
        ALDebugPrint(AL_LOG_ERROR, "ALThreadFrameBufferIddCxSwapChain::Start ALThreadBase::Start() failed!\n");
        Release();
        return false;
    }
    return true;
}

void ALThreadFrameBufferIddCxSwapChain::Release()
{
    // Not while the consumer reads a slot.
    std::lock_guard<std::mutex> extract(extractLock_);
    {
        std::lock_guard<std::mutex> lock(lock_);
        queue_.Clear();
        current_ = nullptr;
    }
    resources_.Release();
}

// Copies the shared resource into the slot and turns an exception into kGpuFail, so the caller has
// one failure path.
uint32_t ALThreadFrameBufferIddCxSwapChain::PrivateResourceCopy(ALStagingSlot& slot)
{
    uint32_t result = platform::kGpuFail;
    try {
        result = resources_.CopyFromSharedResource(slot);
    } catch (...) {
        ALDebugPrint(AL_LOG_ERROR, "%s failed! C++ EXCEPTION\n",
                     "ALThreadFrameBufferIddCxSwapChain::PrivateResourceCopy");
        result = platform::kGpuFail;
    }
    // The driver's handle is closed whatever became of the copy.
    platform::CloseSharedHandle(slot.sharedHandle);
    // Zeroed so that the closed handle is not used or closed again through the slot.
    slot.sharedHandle = 0;
    if (result != platform::kGpuOk)
        ALDebugPrint(AL_LOG_ERROR,
                     "ALThreadFrameBufferIddCxSwapChain::PrivateResourceCopy m_ResourceManager.CopyFromSharedResource "
                     "failed! 0x%x\n",
                     result);
    return result;
}

void ALThreadFrameBufferIddCxSwapChain::Run()
{
    const bool inTask = platform::joinMultimediaTask("Distribution");
    if (!inTask) {
        ALDebugPrint(AL_LOG_ERROR, "DXSwapchain::DeviceSet AvSetMmThreadCharacteristics failed!\n");
        platform::raiseCurrentThreadToTimeCritical();
    }
    auto& slots = resources_.slots();
    int current = 0;
    for (;;) {
        kit::IddAcquireReply reply{};
        bool ready = false;
        // Acquiring is tried before waiting, so frames already pending are taken without another
        // signal; the wait is entered only when nothing is ready.
        if (!monitor_->FrameBufferResourceAcquire(*device_, &reply, &ready)) {
            ALDebugPrint(AL_LOG_ERROR,
                         "ALThreadFrameBufferIddCxSwapChain::PrivateResourceAcquire "
                         "m_MonitorIddCx.FrameBufferResourceAcquire failed!\n");
            ALDebugPrint(AL_LOG_ERROR, "ALThreadFrameBufferIddCxSwapChain::Run PrivateResourceAcquire failed!\n");
            break;
        }
        if (!ready) {
            const platform::SyncHandle handles[2] = {exitEvent_, monitor_->newFrameEvent};
            const uint32_t result = platform::WaitForAny(handles, 2, platform::kWaitInfinite);
            if (result == platform::kWaitObject0 + 1)
                continue;
            if (result == platform::kWaitObject0) {
                ALDebugPrint(AL_LOG_THREAD, "ALThreadFrameBufferIddCxSwapChain::Run request exit...(2)\n");
                platform::ResetEventHandle(exitEvent_);
            } else {
                ALDebugPrint(AL_LOG_WAIT, "ALThreadFrameBufferIddCxSwapChain::Run failed! unexpected:%d\n",
                             static_cast<int>(result));
            }
            break;
        }
        ALStagingSlot& slot = slots[static_cast<size_t>(current)];
        slot.sharedHandle = reply.sharedHandle;
        slot.dirty = {reply.left, reply.top, reply.right, reply.bottom};
        ALDebugPrint(AL_LOG_SWAPCHAIN, "ALThreadFrameBufferIddCxSwapChain::Run FRAMEBUFFER ACQUIRE\n");
        // A steady stream of frames never reaches the blocking wait above, so exit is polled here
        // with a zero timeout. The handle just acquired must be closed on this path, as the copy
        // that normally does it is skipped.
        if (platform::WaitForAny(&exitEvent_, 1, 0) == platform::kWaitObject0) {
            ALDebugPrint(AL_LOG_THREAD, "ALThreadFrameBufferIddCxSwapChain::Run request exit...(1)\n");
            platform::ResetEventHandle(exitEvent_);
            platform::CloseSharedHandle(slot.sharedHandle);
            slot.sharedHandle = 0;
            break;
        }
        if (PrivateResourceCopy(slot) != platform::kGpuOk) {
            ALDebugPrint(AL_LOG_ERROR, "ALThreadFrameBufferIddCxSwapChain::Run PrivateResourceCopy failed!\n");
            break;
        }
        ALStagingSlot* head = nullptr;
        {
            std::lock_guard<std::mutex> lock(lock_);
            head = queue_.PushBack(&slot);
        }
        // The head's address becomes an index by subtraction; a null head becomes -1.
        current = NextSlot(head ? static_cast<int>(head - slots.data()) : -1, current);
        // Signalled after the slot is queued, so the frame thread finds it when it wakes.
        platform::SetEventHandle(monitor_->frameBufferChanged);
    }
    // Each way out of the loop ends here, so once Join returns the slots have been released.
    Release();
    if (inTask)
        platform::leaveMultimediaTask();
}

// Hands the oldest queued slot to the instance; w0 to w3 pass through unchanged. Returns false
// when nothing is queued, the mapping fails or the instance refuses the update.
bool ALThreadFrameBufferIddCxSwapChain::Extract(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3,
                                                Iv3DDKApiDisplayMonitorInstance* instance)
{
    std::lock_guard<std::mutex> extract(extractLock_);
    ALStagingSlot* slot = nullptr;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // The slot of the previous call stays at the head until now, which is what keeps NextSlot
        // away from it while it is read.
        if (current_) {
            if (current_ != queue_.head()) {
                ALDebugPrint(AL_LOG_ERROR, "ALThreadFrameBufferIddCxSwapChain::Extract m_ScreenUpdateQueue.PopFront failed!\n");
                return false;
            }
            queue_.PopFront();
        }
        if (!queue_.head()) {
            ALDebugPrint(AL_LOG_ERROR,
                         "ALIScreenUpdateQueue::Peek failed! Internal buffer error (this should never happen)\n");
            ALDebugPrint(AL_LOG_ERROR, "ALThreadFrameBufferIddCxSwapChain::Extract m_ScreenUpdateQueue.Peek failed!\n");
            current_ = nullptr;
            return false;
        }
        current_ = slot = queue_.head();
    }
    // lock_ is already free here, so the worker can go on queuing frames during the mapping and
    // the update.
    if (!resources_.ResourceMap(*slot)) {
        ALDebugPrint(AL_LOG_ERROR, "ALThreadFrameBufferIddCxSwapChain::Extract PrivateMap failed!\n");
        return false;
    }
    bool result = true;
    // A slot without data or with an empty dirty rectangle counts as success, and the instance is
    // not called.
    if (slot->data && !slot->dirty.empty()) {
        result = instance->FrameBufferUpdate(w0, w1, w2, w3, slot->data, slot->rowPitch, 0, 0,
                                             &slot->dirty, kit::kDirtyFlag2, nullptr);
        if (!result)
            ALDebugPrint(AL_LOG_ERROR,
                         "ALThreadFrameBufferIddCxSwapChain::Extract pHardware->FrameBufferUpdate failed!\n");
    }
    resources_.ResourceUnmap(*slot);
    return result;
}

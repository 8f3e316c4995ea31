/*
 * Runs one monitor from plug to teardown. Start plugs the monitor on the caller's thread and then
 * launches Run, which waits on four handles: exit, swap-chain events, new frame and inactivity
 * timer. An assigned swap chain leads to a subscription and a started worker; the worker copies
 * frames on its own thread and sets frameBufferChanged, and this thread then extracts them for the
 * instance. Once the exit event is seen, the worker is stopped before the instance is deleted and
 * the subscription is dropped.
 */
#include "capture/virtual_display/al_thread_frame_buffer_idd_cx_api.h"

#include "capture/virtual_display/al_debug_log.h"

#include "platform/thread_services.h"
#include "platform/time_services.h"

#include <cstring>

namespace platform = lumacast::platform;
namespace kit = lumacast::platform::kit;

namespace {

// A driver that never says "no more" must not hold the thread.
constexpr int kMaxSwapChainEventsAtOnce = 1024;

} // namespace

ALThreadFrameBufferIddCxApi::ALThreadFrameBufferIddCxApi(ALDeviceControlIddCx* device)
    : device_(device),
      exitEvent_(platform::CreateEventHandle(false, false)),
      inactivityTimer_(platform::CreateWaitableTimer())
{
}

// Run leaves its loop only on exitEvent_, and nothing here sets it, so RequestExit has to come
// first for a running thread. The handles are closed last because Run waits on them.
ALThreadFrameBufferIddCxApi::~ALThreadFrameBufferIddCxApi()
{
    Join();
    worker_.reset();
    platform::CloseSyncHandle(exitEvent_);
    platform::CloseSyncHandle(inactivityTimer_);
}

// Ownership of the instance passes to the thread only when this returns true; Run then deletes it.
bool ALThreadFrameBufferIddCxApi::Start(Iv3DDKApiDisplayMonitorInstance* instance,
                                        uint32_t monitorIndex)
{
    ALDebugPrint(AL_LOG_THREAD, "ALThreadFrameBufferIddCxApi::Start m_MonitorIndex:%d\n",
                 static_cast<int>(monitorIndex));
    // A signal left from an earlier RequestExit would end the new thread at its first wait.
    platform::ResetEventHandle(exitEvent_);
    identity_ = instance_ = instance;
    unplug_ = true;
    monitorIndex_ = static_cast<int32_t>(monitorIndex);
    // Plugging before the thread is launched means the reply word and value are already stored
    // when Start returns true.
    if (!PrivateInitialize()) {
        ALDebugPrint(AL_LOG_ERROR, "ALThreadFrameBufferIddCxApi::Start PrivateInitialize failed! m_MonitorIndex:%d\n",
                     static_cast<int>(monitorIndex));
        instance_ = nullptr;  // still the caller's
        return false;
    }
    if (!ALThreadBase::Start()) {
        instance_ = nullptr;
        return false;
    }
    return true;
}

bool ALThreadFrameBufferIddCxApi::PrivateInitialize()
{
    std::vector<uint8_t> description, edid;
    // The copy below reads sizeof d bytes, so a shorter description is refused.
    if (!instance_->GetMonitorDescription(&description, &edid) ||
        description.size() < sizeof(kit::MonitorDescription)) {
        ALDebugPrint(AL_LOG_ERROR,
                     "ALThreadFrameBufferIddCxApi::PrivateInitialize m_pHardware->GetMonitorDescription failed!\n");
        return false;
    }
    kit::MonitorDescription d;
    std::memcpy(&d, description.data(), sizeof d);
    // The index given to Start replaces the one in the instance's description.
    d.monitorIndex = static_cast<uint32_t>(monitorIndex_.load());
    kit::IddPlugReply reply{};
    if (!monitor_.Plug(*device_, d, &reply)) {
        ALDebugPrint(AL_LOG_ERROR, "ALThreadFrameBufferIddCxApi::PrivateInitialize Monitor.Plug failed!\n");
        return false;
    }
    replyWord_ = reply.replyWord;
    replyValue_ = reply.replyValue;
    return true;
}

void ALThreadFrameBufferIddCxApi::RequestExit(bool unplug)
{
    ALDebugPrint(AL_LOG_THREAD, "ALThreadFrameBufferIddCxApi::RequestExit m_MonitorIndex:%d\n",
                 static_cast<int>(monitorIndex_));
    // Stored before the event is set, so that Run finds the caller's choice when it reaches
    // Persist.
    unplug_ = unplug;
    platform::SetEventHandle(exitEvent_);
}

void ALThreadFrameBufferIddCxApi::Run()
{
    platform::raiseCurrentThreadToTimeCritical();
    worker_ = std::make_unique<ALThreadFrameBufferIddCxSwapChain>(&monitor_, device_);
    for (;;) {
        // Positions here match the case labels below: swapChainEvent at 1 is kWaitObject0 + 1, the
        // timer at 3 is kWaitObject0 + 3.
        const platform::SyncHandle handles[4] = {exitEvent_, monitor_.swapChainEvent,
                                                 monitor_.frameBufferChanged, inactivityTimer_};
        const uint32_t result = platform::WaitForAny(handles, 4, Timings().idleTimeoutMs);
        if (result == platform::kWaitObject0)
            break;
        switch (result) {
        case platform::kWaitObject0 + 1:
            PrivateOnEventSwapchain();
            break;
        case platform::kWaitObject0 + 2:
            // Reset before the extraction, so a frame published meanwhile sets the event again and
            // is not lost.
            platform::ResetEventHandle(monitor_.frameBufferChanged);
            PrivateOnEventFrameBufferChanged();
            // Each frame event pushes the deadline back, so the timer fires only after
            // inactivityMs without one. The wait's own timeout is different: any handle that wakes
            // the loop restarts it.
            platform::SetWaitableTimer(inactivityTimer_, Timings().inactivityMs);
            break;
        case platform::kWaitObject0 + 3:
            instance_->InactivitySet(true);
            break;
        case platform::kWaitTimeout:
            instance_->IdleTimeout();
            break;
        default:
            ALDebugPrint(AL_LOG_WAIT,
                         "ALThreadFrameBufferIddCxApi::Run WaitForMultipleObjects unexpected result:%d. "
                         "MonitorIndex:%d\n",
                         static_cast<int>(result), static_cast<int>(monitorIndex_));
            break;
        }
    }
    const int index = monitorIndex_;
    ALDebugPrint(AL_LOG_THREAD, "ALThreadFrameBufferIddCxApi::Run request exit... MonitorIndex:%d\n", index);
    // The worker uses monitor_ and device_ from its own thread, so it must have ended before
    // Unsubscribe and Persist.
    worker_->SignalExit();
    worker_->Join();
    instance_->Terminate();
    delete instance_;
    instance_ = nullptr;
    monitor_.Unsubscribe();
    monitor_.Persist(*device_, unplug_);
    ALDebugPrint(AL_LOG_THREAD, "ALThreadFrameBufferIddCxApi::Run exit... MonitorIndex:%d\n", index);
    worker_.reset();
}

void ALThreadFrameBufferIddCxApi::PrivateOnEventSwapchain()
{
    // Reset before draining: an event queued during the loop signals again instead of being wiped
    // out by a late reset.
    platform::ResetEventHandle(monitor_.swapChainEvent);
    const auto index = static_cast<uint32_t>(monitorIndex_.load());
    for (int i = 0; i < kMaxSwapChainEventsAtOnce; ++i) {
        kit::IddSwapChainEvent event{};
        if (!device_->IoctlMonitorSwapchainEventsRetrieve(index, &event)) {
            ALDebugPrint(AL_LOG_ERROR,
                         "ALThreadFrameBufferIddCxApi::Run IoctlMonitorSwapchainEventsRetrieve failed!\n");
            break;
        }
        // A zero present marks the end of the driver's queue, not an event to handle.
        if (event.present == 0)
            break;
        if (event.type == kit::kSwapChainAssigned) {
            PrivateOnEventSwapchainAssign(event);
            instance_->VisibilitySet(true);
        } else if (event.type == kit::kSwapChainUnassigned) {
            // The worker is joined first because it still acquires frames through the subscription
            // that is dropped next.
            worker_->SignalExit();
            worker_->Join();
            monitor_.Unsubscribe();
            instance_->VisibilitySet(false);
        }
    }
}

void ALThreadFrameBufferIddCxApi::PrivateOnEventSwapchainAssign(const kit::IddSwapChainEvent& event)
{
    // Subscribing comes first because it fills monitor_.subscription, whose width and height size
    // the worker's slots. The LUID from the event selects the graphics adapter.
    if (!monitor_.FrameBufferEventsSubscribe(*device_)) {
        ALDebugPrint(AL_LOG_ERROR,
                     "ALThreadFrameBufferIddCxApi::PrivateOnEventSwapchainAssign Monitor.FrameBufferEventsSubscribe "
                     "failed!\n");
        return;
    }
    if (!worker_->Start(monitor_.subscription.width, monitor_.subscription.height, event.luidLow,
                        static_cast<int32_t>(event.luidHigh)))
        ALDebugPrint(AL_LOG_ERROR,
                     "ALThreadFrameBufferIddCxApi::PrivateOnEventSwapchainAssign ThreadDxResource.Start failed!\n");
}

void ALThreadFrameBufferIddCxApi::PrivateOnEventFrameBufferChanged()
{
    bool extracted = false;
    try {
        const kit::IddFrameBufferEventsReply& s = monitor_.subscription;
        extracted = worker_->Extract(s.width, s.height, s.descriptor2, s.descriptor3, instance_);
    } catch (...) {
        // An exception stops here rather than ending the frame thread; the pause keeps repeated
        // failures from spinning it.
        ALDebugPrint(AL_LOG_ERROR, "%s failed! C++ EXCEPTION\n",
                     "ALThreadFrameBufferIddCxApi::PrivateOnEventFrameBufferChanged");
        platform::sleepMs(Timings().failurePauseMs);
    }
    if (!extracted)
        ALDebugPrint(AL_LOG_ERROR,
                     "ALThreadFrameBufferIddCxApi::PrivateOnEventFrameBufferChanged ThreadDxResource.Extract failed!\n");
}

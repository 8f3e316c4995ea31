/*
 * Serves one hook-driver monitor from plug to exit. Start plugs it on the caller's thread, with
 * retries, and only then launches Run, which waits on the driver's events, the exit event and a
 * timer and hands each to its handler. The handlers read the memory shared with the driver (event
 * ring, dirty ring, pointer area) and pass frames and pointer changes to the instance. They run on
 * the frame thread alone, so the mapping and the pointer copies need no lock. RequestExit leads
 * Run to PrivateExit, which deletes the instance.
 */
#include "capture/virtual_display/al_thread_frame_buffer_hook.h"

#include "capture/virtual_display/al_debug_log.h"
#include "capture/virtual_display/al_registry.h"

#include "platform/thread_services.h"
#include "platform/time_services.h"

#include <algorithm>
#include <cstring>

namespace platform = lumacast::platform;
namespace kit = lumacast::platform::kit;

namespace {

// Bound for the element count in a shared ring header: above 65536 the header counts as broken and
// the ring is not read.
constexpr uint32_t kMaxRingCount = 1 << 16;
// Ends the adapter search when the driver keeps answering but reports none active.
constexpr uint32_t kMaxAdapters = 256;

const uint8_t* Pointer(uint64_t address) { return reinterpret_cast<const uint8_t*>(address); }

// Runs a handler; an exception it throws is logged and the thread pauses
// before it waits again.
template <typename Handler>
void Guarded(const char* name, Handler&& handler)
{
    // An exception that left Run would end the whole process, since nothing above it on the thread
    // catches.
    try {
        handler();
    } catch (...) {
        ALDebugPrint(AL_LOG_ERROR, "%s failed! C++ EXCEPTION\n", name);
        platform::sleepMs(ALThreadFrameBufferBase::Timings().failurePauseMs);
    }
}

} // namespace

ALFrameThreadTimings& ALThreadFrameBufferBase::Timings()
{
    // One object for every frame thread, read without a lock at each wait, so it may change only
    // while none is running.
    static ALFrameThreadTimings timings;
    return timings;
}

// The exit event resets itself when a wait takes it; one signal is enough, because Run returns
// right after.
ALThreadFrameBufferHook::ALThreadFrameBufferHook(ALDeviceControlHook* device)
    : device_(device),
      exitEvent_(platform::CreateEventHandle(false, false)),
      inactivityTimer_(platform::CreateWaitableTimer())
{
}

ALThreadFrameBufferHook::~ALThreadFrameBufferHook()
{
    // Run waits on these handles and uses this class's members, so it must have returned before
    // either goes away; the join in the base destructor would come too late.
    Join();
    platform::CloseSyncHandle(exitEvent_);
    platform::CloseSyncHandle(inactivityTimer_);
}

bool ALThreadFrameBufferHook::Start(Iv3DDKApiDisplayMonitorInstance* instance, uint32_t monitorIndex)
{
    ALDebugPrint(AL_LOG_THREAD, "ALThreadFrameBufferHook::Start m_MonitorIndex:%d\n",
                 static_cast<int>(monitorIndex));
    // A signal left over from an earlier run would end the new one at its first wait.
    platform::ResetEventHandle(exitEvent_);
    monitorIndex_ = static_cast<int32_t>(monitorIndex);
    // identity_ still holds the address after PrivateExit has deleted the instance and cleared
    // instance_, so it is good for comparing but must not be followed.
    identity_ = instance_ = instance;
    unplug_ = true;
    // Plug stores the adapter on success; until then -1 says that this run has plugged nothing.
    monitor_.adapterIndex = -1;
    const ALFrameThreadTimings& timings = Timings();
    bool initialized = false;
    // With the default timings, 100 attempts with a pause of 100 ms after each failure hold the
    // caller for at least 10 seconds before Start gives up.
    for (uint32_t attempt = 0; attempt < timings.initializeAttempts && !initialized; ++attempt) {
        initialized = PrivateInitialize();
        if (!initialized) {
            ALDebugPrint(AL_LOG_ERROR,
                         "ALThreadFrameBufferHook::Start PrivateInitialize failed! m_MonitorIndex:%d\n",
                         static_cast<int>(monitorIndex));
            platform::sleepMs(timings.initializePauseMs);
        }
    }
    if (!initialized || !ALThreadBase::Start()) {
        instance_ = nullptr;  // still the caller's
        return false;
    }
    return true;
}

bool ALThreadFrameBufferHook::PrivateInitialize()
{
    uint32_t adapter = 0;
    // Takes the lowest active adapter: with 0 inactive and 1 active it is 1. A failed call ends
    // the search as well, as does reaching kMaxAdapters.
    for (;; ++adapter) {
        bool active = false;
        if (adapter >= kMaxAdapters || !device_->IoctlHookDriverAdapterIsActive(adapter, &active)) {
            ALDebugPrint(AL_LOG_ERROR,
                         "ALThreadFrameBufferHook::PrivateInitialize IoctlHookDriverAdapterIsActive "
                         "failed! No active adapter found\n");
            return false;
        }
        if (active)
            break;
    }
    alreadyPlugged_ = false;
    // Fetched again for each attempt. Plug writes the index words into these local buffers, so the
    // instance's own data stays as it was.
    std::vector<uint8_t> description, edid;
    if (!instance_->GetMonitorDescription(&description, &edid)) {
        ALDebugPrint(AL_LOG_ERROR,
                     "ALThreadFrameBufferHook::PrivateInitialize m_pHardware->GetMonitorDescription failed!\n");
        return false;
    }
    if (!monitor_.Plug(*device_, adapter, static_cast<uint32_t>(monitorIndex_.load()), description,
                       edid, &alreadyPlugged_)) {
        ALDebugPrint(AL_LOG_ERROR,
                     "ALThreadFrameBufferHook::PrivateInitialize FrameBuffer.DesktopAttach failed!\n");
        return false;
    }
    return true;
}

void ALThreadFrameBufferHook::RequestExit(bool unplug)
{
    ALDebugPrint(AL_LOG_THREAD, "ALThreadFrameBufferHook::RequestExit m_MonitorIndex:%d\n",
                 static_cast<int>(monitorIndex_));
    // Stored before the signal, so that PrivateExit finds this call's choice once Run wakes.
    unplug_ = unplug;
    platform::SetEventHandle(exitEvent_);
}

void ALThreadFrameBufferHook::MapNow()
{
    // Setting the frame event by hand makes Run deliver a frame right after the mapping, without
    // waiting for the driver to report a change.
    if (monitor_.Map(*device_))
        platform::SetEventHandle(monitor_.frameBufferChanged);
    else
        ALDebugPrint(AL_LOG_ERROR, "ALMonitorHook::Map IoctlMonitorFrameBufferMap failed!\n");
}

const uint8_t* ALThreadFrameBufferHook::ComposedPointer() const
{
    // The buffer is filled only when the pointer is drawn into the frame; in hardware mode it
    // stays empty and the instance gets null.
    return currentPointer_.empty() ? nullptr : currentPointer_.data();
}

void ALThreadFrameBufferHook::Run()
{
    platform::raiseCurrentThreadToTimeCritical();
    // Read once per run, so a changed setting takes effect with the next thread. Only the value 1
    // selects the hardware pointer; a missing value counts as 0.
    hardwarePointer_ = al_registry::ALUtilRegistryValueGet(al_registry::kServiceKey,
                                                           "HardwarePointerEmulationDisable", 0) == 1;
    if (!hardwarePointer_) {
        // Zeroed areas stand for an invisible pointer of size 0 until the first position and shape
        // arrive.
        previousPointer_.assign(kit::kPointerAreaSize, 0);
        currentPointer_.assign(kit::kPointerAreaSize, 0);
    }
    // A monitor that was plugged before is mapped here instead of waiting for a visibility event.
    // The shape event is handled only in the loop below, after MapNow, because its handler does
    // nothing while unmapped.
    if (alreadyPlugged_) {
        platform::SetEventHandle(monitor_.pointerShape);
        MapNow();
    }
    // After a frame update the pointer is listed first, and the other way
    // round, so that neither starves the other.
    bool frameFirst = true;
    for (;;) {
        const platform::SyncHandle frame = monitor_.frameBufferChanged;
        const platform::SyncHandle pointer = monitor_.pointerPosition;
        // Earlier entries win when several are signalled: exit comes before everything, and a
        // monitor event, which may map or unmap, before the frames that depend on the mapping.
        const platform::SyncHandle handles[6] = {exitEvent_, monitor_.monitorEvent,
                                                 monitor_.pointerShape, inactivityTimer_,
                                                 frameFirst ? frame : pointer,
                                                 frameFirst ? pointer : frame};
        const uint32_t result = platform::WaitForAny(handles, 6, Timings().idleTimeoutMs);
        if (result == platform::kWaitTimeout) {
            instance_->IdleTimeout();
            continue;
        }
        if (result >= 6) {
            ALDebugPrint(AL_LOG_WAIT, "ALThreadFrameBufferHook::Run WaitForMultipleObjects unexpected result\n");
            continue;
        }
        const platform::SyncHandle signalled = handles[result];
        if (signalled == exitEvent_) {
            PrivateExit();
            return;
        }
        if (signalled == monitor_.monitorEvent) {
            PrivateOnEventMonitor();
        } else if (signalled == monitor_.pointerShape) {
            PrivateOnEventPointerShapeChanged();
        } else if (signalled == inactivityTimer_) {
            instance_->InactivitySet(true);
        } else if (signalled == frame) {
            // Reset before the ring is read: a change signalled during the handler sets the event
            // again and gets its own pass. A reset afterwards would lose it.
            platform::ResetEventHandle(frame);
            Guarded("ALThreadFrameBufferHook::PrivateOnEventFrameBufferChanged",
                    [this] { PrivateOnEventFrameBufferChanged(); });
            // Each update pushes the end of the timer back: with the default 150 ms, updates 100
            // ms apart keep it from firing, and InactivitySet comes only once they stop.
            platform::SetWaitableTimer(inactivityTimer_, Timings().inactivityMs);
            frameFirst = false;
        } else {
            platform::ResetEventHandle(pointer);
            Guarded("ALThreadFrameBufferHook::PrivateOnEventPointerPositionChanged",
                    [this] { PrivateOnEventPointerPositionChanged(); });
            frameFirst = true;
        }
    }
}

void ALThreadFrameBufferHook::PrivateExit()
{
    const int index = monitorIndex_;
    ALDebugPrint(AL_LOG_THREAD, "ALThreadFrameBufferHook::Run request exit... m_MonitorIndex:%d\n", index);
    // The instance goes before the mapping, so it cannot still be reading pixels when Unmap takes
    // them away.
    instance_->Terminate();
    delete instance_;
    instance_ = nullptr;
    if (monitor_.mapped && !monitor_.Unmap(*device_))
        ALDebugPrint(AL_LOG_ERROR, "ALMonitorHook::Unmap IoctlMonitorFrameBufferUnmap failed!\n");
    if (unplug_) {
        const auto adapter = static_cast<uint32_t>(monitor_.adapterIndex.load());
        // The subscription ends while the monitor it belongs to is still plugged.
        monitor_.Unsubscribe(*device_);
        device_->IoctlMonitorUnplug(adapter, static_cast<uint32_t>(index));
    }
    ALDebugPrint(AL_LOG_THREAD, "ALThreadFrameBufferHook::Run exit... MonitorIndex:%d\n", index);
}

void ALThreadFrameBufferHook::PrivateOnEventMonitor()
{
    // Reset before the ring is drained, so an event added after the last look at the ring wakes
    // Run again.
    platform::ResetEventHandle(monitor_.monitorEvent);
    auto* ring = reinterpret_cast<uint8_t*>(monitor_.subscription.monitorEventRing);
    if (!ring)
        return;
    auto* header = reinterpret_cast<kit::MonitorEventRingHeader*>(ring);
    const uint32_t count = kit::LoadShared(&header->count);
    const uint32_t size = kit::LoadShared(&header->elementSize);
    // The header lies in memory the driver writes to, so its values are copied once and checked
    // before they go into an address. An element may be larger than MonitorEventElement, up to 256
    // bytes; the extra bytes are skipped by the stride.
    if (count == 0 || count > kMaxRingCount || size < sizeof(kit::MonitorEventElement) || size > 256) {
        ALDebugPrint(AL_LOG_ERROR, "ALThreadFrameBufferHook::Run monitor event ring invalid (%u, %u)\n",
                     count, size);
        return;
    }
    for (uint32_t consumer = kit::LoadShared(&header->consumer);;) {
        // Read anew on each pass, so events added meanwhile are handled in the same call. Equal
        // indexes mean an empty ring; an index of count or more would point outside it and ends
        // the loop.
        const uint32_t producer = kit::LoadShared(&header->producer);
        if (consumer == producer || consumer >= count || producer >= count)
            break;
        // The element is copied out before the new consumer index is stored, since the driver may
        // reuse the slot from then on. With count 4 and consumer 3, the last element is read and
        // the index wraps to 0.
        const auto event = kit::ReadLayout<kit::MonitorEventElement>(
            ring + sizeof *header + static_cast<size_t>(consumer) * size);
        consumer = (consumer + 1) % count;
        kit::StoreShared(&header->consumer, consumer);
        ALDebugPrint(AL_LOG_RING, "ALThreadFrameBufferHook::Run monitor event %u %u %u\n", event.type,
                     event.value1, event.value2);
        if (event.type == kit::kMonitorEventVisibility) {
            const bool visible = event.value1 != 0;
            if (visible) {
                // The mapping follows visibility, and the flag keeps a repeated event from mapping
                // or unmapping twice.
                if (!monitor_.mapped)
                    MapNow();
                else
                    ALDebugPrint(AL_LOG_ERROR, "ALMonitorHook::Map failed! Already mapped\n");
            } else if (monitor_.mapped) {
                if (!monitor_.Unmap(*device_))
                    ALDebugPrint(AL_LOG_ERROR, "ALMonitorHook::Unmap IoctlMonitorFrameBufferUnmap failed!\n");
            } else {
                ALDebugPrint(AL_LOG_ERROR, "ALMonitorHook::Unmap failed! Already unmapped\n");
            }
            // Sent after the mapping has changed, and also when the map or unmap failed or was not
            // needed.
            instance_->VisibilitySet(visible);
        } else if (event.type == kit::kMonitorEventPower) {
            ALDebugPrint(AL_LOG_THREAD,
                         "ALThreadFrameBufferHook::Run V3DK_MONITOR_EVENT_TYPE_POWER MonitorIndex:%d "
                         "PowerState:%d PowerAction:%d\n",
                         static_cast<int>(monitorIndex_), static_cast<int>(event.value1),
                         static_cast<int>(event.value2));
        } else {
            ALDebugPrint(AL_LOG_ERROR, "V3DKThreadDesktopExtension::Run unexpected event type %d\n",
                         static_cast<int>(event.type));
        }
    }
}

void ALThreadFrameBufferHook::DrainDirtyRing(uint8_t* ring, uint32_t width, uint32_t height,
                                             ALRect* rect, uint32_t* flags)
{
    // The whole frame is the answer whenever no rectangle can be read: no ring, a bad count, an
    // overflow or an empty ring. The last case covers the event that MapNow sets itself.
    const ALRect whole{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    *rect = whole;
    *flags = 0;
    if (!ring)
        return;
    auto* header = reinterpret_cast<kit::DirtyRingHeader*>(ring);
    const uint32_t count = kit::LoadShared(&header->count);
    if (count == 0 || count > kMaxRingCount)
        return;
    if (kit::LoadShared(&header->overflow) == 1) {
        // Rectangles were lost: everything may have changed.
        kit::StoreShared(&header->overflow, 0);
        // The waiting rectangles are skipped, as the whole frame covers them. Their flags go too,
        // so *flags stays 0 and the update uses the mapped pixels.
        kit::StoreShared(&header->consumer, kit::LoadShared(&header->producer));
        return;
    }
    bool first = true;
    for (uint32_t consumer = kit::LoadShared(&header->consumer);;) {
        const uint32_t producer = kit::LoadShared(&header->producer);
        if (consumer == producer || consumer >= count || producer >= count)
            break;
        const auto e = kit::ReadLayout<kit::DirtyRingElement>(
            ring + sizeof *header + static_cast<size_t>(consumer) * sizeof(kit::DirtyRingElement));
        consumer = (consumer + 1) % count;
        kit::StoreShared(&header->consumer, consumer);
        // The first rectangle replaces the whole-frame default and later ones widen it. In an 800
        // by 600 frame, (10, 10, 50, 50) and then (40, 0, 900, 30) give (10, 0, 800, 50).
        if (first) {
            *rect = {e.left, e.top, e.right, e.bottom};
            first = false;
        } else {
            rect->left = std::max(0, std::min(rect->left, e.left));
            rect->top = std::max(0, std::min(rect->top, e.top));
            rect->right = std::min(whole.right, std::max(rect->right, e.right));
            rect->bottom = std::min(whole.bottom, std::max(rect->bottom, e.bottom));
        }
        // Within one element kDirtyFlag2 wins over kDirtyFlag4, but two elements can together set
        // both.
        if (e.flags & kit::kDirtyFlag2)
            *flags |= kit::kDirtyFlag2;
        else if (e.flags & kit::kDirtyFlag4)
            *flags |= kit::kDirtyFlag4;
    }
}

void ALThreadFrameBufferHook::PrivateOnEventFrameBufferChanged()
{
    // The event can still be signalled after an unmap, when the record is zeroed and has no ring
    // or pixels to read.
    if (!monitor_.mapped)
        return;
    const kit::FrameBufferRecord& record = monitor_.record;
    ALRect rect;
    uint32_t flags = 0;
    DrainDirtyRing(reinterpret_cast<uint8_t*>(record.dirtyRing), record.width, record.height, &rect,
                   &flags);
    ALDebugPrint(AL_LOG_SWAPCHAIN, "ALThreadFrameBufferHook::Run FRAMEBUFFER UPDATE %d %d %d %d AERO:%s\n",
                 rect.left, rect.top, rect.right, rect.bottom, record.aero ? "ON" : "OFF");
    uint64_t pixels = record.pixels;
    uint32_t pitch = record.rowPitch;
    uint64_t zeroCopyValue = 0;
    uint32_t zeroCopyWord = 0;
    const auto adapter = static_cast<uint32_t>(monitor_.adapterIndex.load());
    const auto index = static_cast<uint32_t>(monitorIndex_.load());
    const bool zeroCopy = (flags & (kit::kDirtyFlag2 | kit::kDirtyFlag4)) != 0;
    // Cleared first, so a failed zero-copy call counts as an update from the mapped pixels; pixels
    // and pitch then keep the record's values.
    lastUpdateZeroCopy_ = false;
    if (zeroCopy) {
        kit::ZeroCopyUpdateReply reply{};
        if (device_->IoctlMonitorFrameBufferZeroCopyUpdate(adapter, index, &reply)) {
            // Kept beyond this call because a later pointer move draws from the buffer of the last
            // frame.
            pixels = zeroCopyPixels_ = reply.pixels;
            pitch = zeroCopyPitch_ = reply.rowPitch;
            zeroCopyValue = reply.zeroCopyValue;
            zeroCopyWord = reply.zeroCopyWord;
            lastUpdateZeroCopy_ = true;
        }
    }
    // Missing pixels or an empty rectangle skip only the update; the zero-copy unmap below still
    // has to run.
    if (pixels && !rect.empty() &&
        !instance_->FrameBufferUpdate(record.width, record.height, record.descriptor2,
                                      record.descriptor3, Pointer(pixels), pitch, zeroCopyValue,
                                      zeroCopyWord, &rect, flags,
                                      monitor_.subscription.pointer == 1 ? ComposedPointer() : nullptr))
        ALDebugPrint(AL_LOG_ERROR,
                     "ALThreadFrameBufferHook::PrivateOnEventFrameBufferChanged FrameBufferUpdate failed!\n");
    // Comes after the instance's call, which is given these pixels, and does not depend on whether
    // that call succeeded.
    if (zeroCopy && !device_->IoctlMonitorFrameBufferZeroCopyUnmap(adapter, index, zeroCopyValue))
        ALDebugPrint(AL_LOG_ERROR,
                     "ALThreadFrameBufferHook::PrivateOnEventFrameBufferChanged FrameBuffer.ZeroCopyUnmap "
                     "failed!\n");
}

bool ALThreadFrameBufferHook::PrivateGetCursorUpdateRect(const uint8_t* previous,
                                                         const uint8_t* current,
                                                         uint32_t frameWidth, uint32_t frameHeight,
                                                         ALRect* rect)
{
    if (!previous || !current || !rect) {
        ALDebugPrint(AL_LOG_ERROR, "ALThreadFrameBufferHook::PrivateGetCursorUpdateRect failed! Invalid Parameter\n");
        return false;
    }
    // Both areas begin with a PointerPosition, followed by the shape block, whose first two words
    // are its width and height.
    const auto before = kit::ReadLayout<kit::PointerPosition>(previous);
    const auto now = kit::ReadLayout<kit::PointerPosition>(current);
    const uint8_t* shape = current + sizeof(kit::PointerPosition);
    // The current shape's size serves for the old and the new box. In 64 bits, a position near the
    // 32-bit limit plus the size cannot overflow.
    const int64_t width = kit::ReadLayout<uint32_t>(shape);
    const int64_t height = kit::ReadLayout<uint32_t>(shape + 4);
    struct Box {
        int64_t left, top, right, bottom;
    };
    const Box a{before.x, before.y, before.x + width, before.y + height};
    const Box b{now.x, now.y, now.x + width, now.y + height};
    // Stays empty when the pointer was hidden and still is.
    Box r{0, 0, 0, 0};
    // A pointer that went needs its old place redrawn, one that appeared its new place, and one
    // that moved both: 32 by 32 from (100, 100) to (110, 90) gives (100, 90, 142, 132).
    if (before.visible && !now.visible)
        r = a;
    else if (!before.visible && now.visible)
        r = b;
    else if (before.visible && now.visible)
        r = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
             std::max(a.bottom, b.bottom)};
    // Cut to the frame: a pointer 32 wide at x -10 gives left 0 and right 22.
    rect->left = static_cast<int32_t>(std::max<int64_t>(0, r.left));
    rect->top = static_cast<int32_t>(std::max<int64_t>(0, r.top));
    rect->right = static_cast<int32_t>(std::min<int64_t>(frameWidth, r.right));
    rect->bottom = static_cast<int32_t>(std::min<int64_t>(frameHeight, r.bottom));
    return true;
}

void ALThreadFrameBufferHook::PrivateOnEventPointerPositionChanged()
{
    const kit::FrameBufferRecord& record = monitor_.record;
    // The pointer area's address comes from the mapping's record, so there is nothing to read
    // without a mapping, and nothing to report when the subscription has no pointer.
    if (!monitor_.mapped || monitor_.subscription.pointer == 0 || record.pointerArea == 0)
        return;
    const auto position = kit::ReadLayout<kit::PointerPosition>(Pointer(record.pointerArea));
    // In this mode Run leaves both pointer buffers empty, so the return must come before the
    // copies below.
    if (hardwarePointer_) {
        if (!instance_->CursorPositionSet(position.x, position.y, position.visible))
            ALDebugPrint(AL_LOG_ERROR,
                         "ALThreadFrameBufferHook::Run POINTER POSITION m_pHardware->CursorPositionSet failed!\n");
        return;
    }
    // Only the position part moves on here; the shape part behind it belongs to
    // PrivateOnEventPointerShapeChanged. The old position has to be saved before the new one
    // overwrites it.
    std::memcpy(previousPointer_.data(), currentPointer_.data(), sizeof position);
    std::memcpy(currentPointer_.data(), &position, sizeof position);
    ALRect rect;
    // The buffers were filled by Run and rect is local, so the null check cannot fail and the
    // result is not tested.
    PrivateGetCursorUpdateRect(previousPointer_.data(), currentPointer_.data(), record.width,
                               record.height, &rect);
    // A pointer move brings no new frame, so the picture comes from whichever buffer the last
    // frame update used, with the matching pitch.
    const uint64_t pixels = lastUpdateZeroCopy_ ? zeroCopyPixels_ : record.pixels;
    const uint32_t pitch = lastUpdateZeroCopy_ ? zeroCopyPitch_ : record.rowPitch;
    if (pixels &&
        !instance_->FrameBufferUpdate(record.width, record.height, record.descriptor2,
                                      record.descriptor3, Pointer(pixels), pitch, 0, 0, &rect, 0,
                                      currentPointer_.data()))
        ALDebugPrint(AL_LOG_ERROR,
                     "ALThreadFrameBufferHook::Run POINTER POSITION DNSHwNetwork::FrameBufferUpdate failed!\n");
}

void ALThreadFrameBufferHook::PrivateOnEventPointerShapeChanged()
{
    platform::ResetEventHandle(monitor_.pointerShape);
    const kit::FrameBufferRecord& record = monitor_.record;
    if (!monitor_.mapped || monitor_.subscription.pointer == 0 || record.pointerArea == 0)
        return;
    // Returns before the copies, since the pointer buffers are empty in this mode.
    if (hardwarePointer_) {
        if (!instance_->CursorShapeSet(Pointer(record.pointerArea)))
            ALDebugPrint(AL_LOG_ERROR, "ALThreadFrameBufferHook::Run m_pHardware->CursorShapeSet failed!\n");
        return;
    }
    // The shape block starts right behind the position, which is left alone. Nothing is sent to
    // the instance here: the new shape shows with the next frame update or pointer move, which
    // passes on currentPointer_.
    const size_t at = sizeof(kit::PointerPosition);
    std::memcpy(previousPointer_.data() + at, currentPointer_.data() + at, kit::kPointerShapeBlockSize);
    std::memcpy(currentPointer_.data() + at, Pointer(record.pointerArea) + at,
                kit::kPointerShapeBlockSize);
}

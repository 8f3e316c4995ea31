#pragma once
// The frame threads of the plugged monitors, and the monitors whose thread
// ended without unplugging them (the missing monitors). The client's lock
// guards every call.

#include "capture/virtual_display/al_device_control_hook.h"
#include "capture/virtual_display/al_device_control_idd_cx.h"
#include "capture/virtual_display/al_thread_frame_buffer_base.h"

#include <memory>
#include <utility>
#include <vector>

class ALListFrameBufferThreads {
public:
    // A new thread of the API type's kind, appended; null for another type.
    ALThreadFrameBufferBase* GetNextAvailable(int apiType, ALDeviceControlHook* hook,
                                              ALDeviceControlIddCx* iddCx);
    // Ends and deletes the threads of this instance; false when none matched.
    bool TerminateByDeviceHandle(Iv3DDKApiDisplayMonitorInstance* instance, bool unplug);
    void TerminateAll(bool unplug);

    bool IndexServed(uint32_t monitorIndex) const;
    uint32_t LowestFreeIndex() const;
    void MissingRemove(uint32_t monitorIndex);
    const std::vector<std::pair<int32_t, int32_t>>& Missing() const { return missing_; }
    void MissingPopFront() { missing_.erase(missing_.begin()); }

    ALThreadFrameBufferBase* At(size_t index) const
    {
        return index < threads_.size() ? threads_[index].get() : nullptr;
    }
    size_t size() const { return threads_.size(); }

private:
    void Terminate(ALThreadFrameBufferBase& thread, bool unplug);

    std::vector<std::unique_ptr<ALThreadFrameBufferBase>> threads_;
    std::vector<std::pair<int32_t, int32_t>> missing_;  // (adapter index, monitor index)
};

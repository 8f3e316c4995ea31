#pragma once
// A virtual monitor's frame thread: plugs the monitor, serves the driver's
// events to the monitor's owner, and on exit unplugs, leaves or persists the
// monitor and deletes the owner.

#include "capture/virtual_display/al_thread_base.h"
#include "capture/virtual_display/iv3ddk_api.h"

#include <cstdint>

// The waits of the frame threads; tests shorten them before starting any.
struct ALFrameThreadTimings {
    uint32_t idleTimeoutMs = 10000;     // no event for this long: IdleTimeout
    uint32_t inactivityMs = 150;        // after the last frame update: InactivitySet
    uint32_t initializeAttempts = 100;  // hook driver plug attempts
    uint32_t initializePauseMs = 100;
    uint32_t failurePauseMs = 750;      // after a handler failed with an exception
};

class ALThreadFrameBufferBase : public ALThreadBase {
public:
    static ALFrameThreadTimings& Timings();

    using ALThreadBase::Start;
    // Plugs the monitor and starts the thread; the thread owns the instance
    // from a true result on.
    virtual bool Start(Iv3DDKApiDisplayMonitorInstance* instance, uint32_t monitorIndex) = 0;
    // Only stores the flag and signals the exit event; the owner then joins.
    virtual void RequestExit(bool unplug) = 0;
    virtual Iv3DDKApiDisplayMonitorInstance* Instance() const = 0;
    virtual int32_t AdapterIndex() const = 0;
    virtual int32_t MonitorIndex() const = 0;
    virtual uint32_t PlugReplyWord() const = 0;
    virtual uint64_t PlugReplyValue() const = 0;
};

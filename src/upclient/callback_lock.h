#pragma once
// Holds the session platform's callback lock for one call into the protocol
// library from an application thread, so that it never runs beside the
// client loop's deliveries and timer events.
#include "unifiedprotocol/engine/platform.h"

class CallbackLock {
public:
    explicit CallbackLock(unifiedprotocol::Platform* platform) : platform_(platform)
    {
        if (platform_)
            platform_->lockCallbackMutex();
    }
    ~CallbackLock()
    {
        if (platform_)
            platform_->unlockCallbackMutex();
    }
    CallbackLock(const CallbackLock&) = delete;
    CallbackLock& operator=(const CallbackLock&) = delete;

private:
    unifiedprotocol::Platform* platform_;
};

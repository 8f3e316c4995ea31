#pragma once
#include <cstdint>

namespace unifiedprotocol {

// Receives the host's timer events.
class PlatformEventListener {
public:
    virtual void timerEvent(int32_t timerId, void* context) = 0;

protected:
    ~PlatformEventListener() = default;
};

} // namespace unifiedprotocol

#pragma once
// The host Platform of the test receiver: timers on the steady clock, fired
// by the program's single loop; log lines go to standard error when asked.
#include "unifiedprotocol/engine/platform.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace peers {

class PeerPlatform : public unifiedprotocol::Platform {
public:
    explicit PeerPlatform(bool verbose) : verbose_(verbose) {}

    int32_t registerTimer(unifiedprotocol::PlatformEventListener* listener, int32_t intervalMs, void* context,
                          bool oneShot) override;
    void unregisterTimer(int32_t timerId) override;
    uint32_t getTickCount() override;
    bool wantsLog(int32_t) const override { return verbose_; }
    std::string getSessionId() override { return {}; }
    std::string getTime() override { return {}; }
    std::string getOS() override { return "Linux"; }

    // Fires every timer that is due; one that is unregistered meanwhile
    // (also from inside another timer's event) does not fire.
    void fireDue();
    // Milliseconds until the next timer is due (capped at limit).
    int msUntilNext(int limit) const;

protected:
    void logMessage(int32_t level, const std::string& line) override;

private:
    struct Timer {
        unifiedprotocol::PlatformEventListener* listener;
        int32_t interval;
        void* context;
        bool oneShot;
        std::chrono::steady_clock::time_point due;
    };
    bool verbose_;
    int32_t nextId_ = 1;
    std::map<int32_t, Timer> timers_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace peers

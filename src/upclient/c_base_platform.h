#pragma once
// The sender's host services for the unified protocol library: millisecond
// timers that the session's client loop ticks, a callback lock that keeps
// timer events, channel deliveries and the application's calls into the
// library apart, the texts the library puts into its connect request, and a
// log sink that discards what it is given unless a sink is installed.
#include "upclient/timer_table.h"

#include "unifiedprotocol/engine/platform.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CBasePlatform : public unifiedprotocol::Platform {
public:
    using TickSource = std::function<uint32_t()>;
    using LogSink = std::function<void(int32_t level, const std::string& text)>;

    struct TimerRegistration {
        unifiedprotocol::PlatformEventListener* listener = nullptr;
        bool oneShot = false;
        void* context = nullptr;
    };

    // Without a tick source the platform reads the monotonic millisecond
    // clock (wrapping at 2^32 like the tick it stands in for).
    explicit CBasePlatform(TickSource ticks = TickSource());
    ~CBasePlatform() override;
    CBasePlatform(const CBasePlatform&) = delete;
    CBasePlatform& operator=(const CBasePlatform&) = delete;

    int32_t registerTimer(unifiedprotocol::PlatformEventListener* listener, int32_t intervalMs, void* context,
                          bool oneShot) override;
    void unregisterTimer(int32_t timerId) override;
    uint32_t getTickCount() override;
    std::string getSessionId() override;
    std::string getTime() override;
    std::string getOS() override;
    bool wantsLog(int32_t level) const override;

    // Recursive: the session's own code may call into the library while a
    // delivery that holds it is running on the same thread.
    void lockCallbackMutex() override { callbackMutex_.lock(); }
    void unlockCallbackMutex() override { callbackMutex_.unlock(); }
    std::recursive_mutex& callbackMutex() { return callbackMutex_; }

    // Where every finished log text goes; discarded unless a sink is set.
    virtual void writeLog(int32_t level, const std::string& text);
    // Installs a sink (diagnostics and tests); set it before the session runs.
    void setLogSink(LogSink sink) { sink_ = std::move(sink); }

    // One pass over the timers; called by the client loop only.
    void tick();

    size_t registrationCount() const;

protected:
    void logMessage(int32_t level, const std::string& line) override { writeLog(level, line); }

private:
    static void handleTimerEvent(TimerEntry* entry, void* userData);
    void dispatch(TimerEntry* entry);

    TickSource ticks_;
    LogSink sink_;
    std::map<int32_t, TimerRegistration> registrations_;
    mutable std::mutex registrationMutex_;
    std::recursive_mutex callbackMutex_;
    std::unique_ptr<TimerTable> table_;
};

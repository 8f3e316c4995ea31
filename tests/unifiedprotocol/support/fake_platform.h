#pragma once
// A host Platform for tests: a virtual millisecond clock that drives every
// timer, and a record of every log line. Nothing sleeps; advance() moves time.
#include "unifiedprotocol/engine/platform.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace unifiedprotocol::test {

class FakePlatform : public Platform {
public:
    struct LogLine {
        int32_t level;
        std::string text;
    };
    struct Timer {
        int32_t id;
        PlatformEventListener* listener;
        int32_t intervalMs;
        void* context;
        bool oneShot;
        uint64_t due;  // virtual milliseconds since construction
    };

    // The tick starts at startTick and wraps like a real one.
    explicit FakePlatform(uint32_t startTick = 1000);

    int32_t registerTimer(PlatformEventListener* listener, int32_t intervalMs, void* context, bool oneShot) override;
    void unregisterTimer(int32_t timerId) override;
    uint32_t getTickCount() override;
    std::string getSessionId() override;
    std::string getTime() override;
    std::string getOS() override;

    // Moves the clock forward, firing every timer that falls due on the way,
    // in order of due time (then of registration). Timers registered or
    // unregistered from inside a timer event take effect at once.
    void advance(uint32_t milliseconds);
    // Moves the clock to the next due timer and fires it; false when none.
    bool fireNext();
    uint64_t now() const;

    bool hasTimer(int32_t timerId) const;
    std::vector<Timer> timers() const;
    // Makes registerTimer fail (return 0) from now on.
    void setTimerRegistrationFails(bool fails);

    std::vector<LogLine> logLines() const;
    // All lines joined with line feeds, for searching.
    std::string logText() const;
    size_t countLog(const std::string& part) const;
    bool hasLog(const std::string& part) const { return countLog(part) > 0; }
    void clearLog();

    std::string time = "2024-01-02T03:04:05";
    std::string os = "Linux";
    std::string sessionId;

protected:
    void logMessage(int32_t level, const std::string& line) override;

private:
    bool fireDueUpTo(uint64_t limit);

    mutable std::recursive_mutex mutex_;
    uint32_t startTick_;
    uint64_t now_ = 0;
    int32_t nextId_ = 1;
    bool registrationFails_ = false;
    std::map<int32_t, Timer> timers_;
    std::vector<LogLine> log_;
};

} // namespace unifiedprotocol::test

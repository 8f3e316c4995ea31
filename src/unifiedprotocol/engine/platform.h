#pragma once
// Everything the protocol library needs from its host: timers, a millisecond
// tick, a log and three texts. The host serialises timer events with every
// other call into the library objects it drives.
#include "unifiedprotocol/engine/platform_event_listener.h"

#include <cstdarg>
#include <cstdint>
#include <string>

namespace unifiedprotocol {

// Library log levels.
enum LogLevel : int32_t {
    LOG_ROUTINE = 0,
    LOG_INFO = 1,
    LOG_WARNING = 2,
    LOG_ERROR = 3,
};

class Platform {
public:
    virtual ~Platform() = default;

    // Calls listener->timerEvent(id, context) each time intervalMs has elapsed
    // (once for a one-shot timer). Returns the timer id; 0 or less means the
    // timer was not registered. Must be callable from inside a timer event,
    // and a timer must be unregisterable from inside its own event.
    virtual int32_t registerTimer(PlatformEventListener* listener, int32_t intervalMs, void* context,
                                  bool oneShot) = 0;
    virtual void unregisterTimer(int32_t timerId) = 0;
    // Monotonic milliseconds; wraps, compared only by unsigned difference.
    virtual uint32_t getTickCount() = 0;

    // One printf-style log line; formats it and hands it to logMessage. Lines
    // never carry key material or authentication proofs: message texts are
    // logged through redactedMessageText (log_redaction.h).
    void log(int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void logv(int32_t level, const char* format, va_list arguments) __attribute__((format(printf, 3, 0)));

    // Whether lines of this level are kept at all; lets callers skip building
    // costly texts (serialised messages) that would be discarded.
    virtual bool wantsLog(int32_t level) const { return true; }

    // Hosts that deliver channel readiness on another thread than their timer
    // events serialise the two here: a networked channel holds this lock
    // around each readiness or loss report it makes from its poll, and the
    // authentication handler around the steps a passcode starts. Not
    // recursive; the default takes no lock.
    virtual void lockCallbackMutex() {}
    virtual void unlockCallbackMutex() {}

    virtual std::string getSessionId() = 0;
    // The protocol.connect "time" parameter (omitted when empty).
    virtual std::string getTime() = 0;
    virtual std::string getOS() = 0;

protected:
    // Receives each formatted line.
    virtual void logMessage(int32_t level, const std::string& line) = 0;
};

// Holds a host's callback lock for one scope (none when there is no host).
class CallbackLock {
public:
    explicit CallbackLock(Platform* platform) : platform_(platform)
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
    Platform* platform_;
};

} // namespace unifiedprotocol

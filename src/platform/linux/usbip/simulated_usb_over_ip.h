#pragma once
// Control of the simulated USB-over-IP library: what its calls answer, how
// long they take, which events it raises, and a record of what it was asked.
// One simulation serves every library object of the process.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lumacast::platform::usbip_sim {

struct Script {
    int initResult = 0;
    int attachCount = 0;
    // Answers of successive CanDeviceAttach calls; false once they are used up.
    std::vector<bool> canAttach;
    int bindResult = 0;
    int attachResult = 0;
    int detachResult = 0;
    // Real time every call takes, so that overlapping callers would meet.
    std::chrono::milliseconds callTime{0};
};

struct Call {
    std::string name;      // "Init", "GetDeviceAttachCount", ...
    std::string argument;  // the address for Init
    uint64_t atMs = 0;     // on the simulation's clock
};

// Installs the simulation with a script and clears the record (and any
// pending event thread). Until a test does, the library is absent.
void Configure(const Script& script);
// Takes the simulation away again: the library is absent.
void Remove();

// The clock the record uses; a monotonic millisecond clock by default.
void SetClock(std::function<uint64_t()> nowMs);

std::vector<Call> Calls();
int CountCalls(const std::string& name);
// The most calls that were inside the library at the same time.
int MaxConcurrentCalls();

// Raises an event through the callback of the last Init that was not
// terminated, on a thread of the library; false when there is none.
bool RaiseEvent(int eventCode);
// Waits until the callback of every raised event has returned.
void JoinEvents();

} // namespace lumacast::platform::usbip_sim

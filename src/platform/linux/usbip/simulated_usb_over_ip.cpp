/*
 * Answers the USB-over-IP client's calls from a script kept in one process-wide state, and records
 * when they came and how many overlapped. A client call fails at once, unrecorded, while nothing
 * is installed; otherwise a CallScope notes it and sleeps the scripted time before the answer is
 * read under the lock. Init stores the callback that RaiseEvent runs on a new thread, until the
 * object that registered it terminates or is destroyed. Those threads are kept until JoinEvents
 * joins them.
 */
#include "platform/linux/usbip/simulated_usb_over_ip.h"
#include "platform/usb_over_ip.h"
#include "platform/time_services.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace lumacast::platform {
namespace usbip_sim {
namespace {

struct Simulation {
    // Guards all fields below. It is not recursive, so it must be free whenever a CallScope begins
    // or ends.
    std::mutex mutex;
    bool installed = false;
    Script script;
    size_t canAttachIndex = 0;
    std::vector<Call> calls;
    int inside = 0;
    int maxInside = 0;
    // Called with the mutex held, so a clock must not call back into the simulation.
    std::function<uint64_t()> now = [] { return tickCount64Ms(); };
    // The library object whose Init registered the live callback.
    const void* owner = nullptr;
    UsbEventCallback callback = nullptr;
    void* window = nullptr;
    std::vector<std::thread> eventThreads;
};

Simulation& State()
{
    static Simulation simulation;
    return simulation;
}

// Records one call for its whole duration.
class CallScope {
public:
    CallScope(const char* name, std::string argument = {})
    {
        Simulation& s = State();
        std::chrono::milliseconds callTime;
        {
            // The lock ends before the sleep so that other calls can enter meanwhile: two calls of
            // 50 ms begun 10 ms apart bring maxInside to 2.
            std::lock_guard<std::mutex> lock(s.mutex);
            s.calls.push_back({name, std::move(argument), s.now()});
            s.maxInside = std::max(s.maxInside, ++s.inside);
            callTime = s.script.callTime;
        }
        if (callTime.count() > 0)
            std::this_thread::sleep_for(callTime);
    }
    ~CallScope()
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        --State().inside;
    }
};

// Moves the threads out under the lock so that they are joined without it; a callback that makes a
// library call needs the mutex to finish.
std::vector<std::thread> TakeEventThreads()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return std::move(State().eventThreads);
}

} // namespace

void Configure(const Script& script)
{
    JoinEvents();
    Simulation& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.installed = true;
    s.script = script;
    s.canAttachIndex = 0;
    s.calls.clear();
    // Calls still running stay counted, so the new maximum starts from them and not from 0.
    s.maxInside = s.inside;
}

void Remove()
{
    JoinEvents();
    Simulation& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.installed = false;
    s.script = Script{};
    s.canAttachIndex = 0;
    s.calls.clear();
}

namespace {

bool Installed()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().installed;
}

} // namespace

void SetClock(std::function<uint64_t()> nowMs)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().now = nowMs ? std::move(nowMs) : [] { return tickCount64Ms(); };
}

std::vector<Call> Calls()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().calls;
}

int CountCalls(const std::string& name)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return static_cast<int>(std::count_if(State().calls.begin(), State().calls.end(),
                                          [&](const Call& c) { return c.name == name; }));
}

int MaxConcurrentCalls()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().maxInside;
}

bool RaiseEvent(int eventCode)
{
    Simulation& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.callback)
        return false;
    // The thread gets copies of the callback and window, so a Terminate that follows does not
    // change an event already raised.
    s.eventThreads.emplace_back(
        [callback = s.callback, window = s.window, eventCode] { callback(window, eventCode); });
    return true;
}

void JoinEvents()
{
    for (std::thread& t : TakeEventThreads())
        t.join();
}

} // namespace usbip_sim

using usbip_sim::CallScope;
using usbip_sim::Installed;
using usbip_sim::State;

bool UsbOverIpLibraryPresent() { return Installed(); }

struct CClientDeviceControl::Impl {};

CClientDeviceControl::CClientDeviceControl() : impl_(std::make_unique<Impl>()) {}

CClientDeviceControl::~CClientDeviceControl()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // An object whose registration was replaced by another object's Init leaves the newer callback
    // alone.
    if (State().owner == this) {
        State().owner = nullptr;
        State().callback = nullptr;
    }
}

int CClientDeviceControl::Init(const char* address, void* window, UsbEventCallback callback,
                               bool /*flag*/)
{
    if (!Installed())
        return -1;
    CallScope call("Init", address ? address : "");
    // Declared after the CallScope, so it is released first; the scope's destructor locks the same
    // mutex. The other calls keep this order too.
    std::lock_guard<std::mutex> lock(State().mutex);
    // A scripted -1 registers nothing, while any other result registers the callback and is
    // returned as it is.
    if (State().script.initResult == -1)
        return -1;
    State().owner = this;
    State().callback = callback;
    State().window = window;
    return State().script.initResult;
}

int CClientDeviceControl::GetDeviceAttachCount()
{
    if (!Installed())
        return 0;
    CallScope call("GetDeviceAttachCount");
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().script.attachCount;
}

bool CClientDeviceControl::CanDeviceAttach()
{
    if (!Installed())
        return false;
    CallScope call("CanDeviceAttach");
    std::lock_guard<std::mutex> lock(State().mutex);
    const std::vector<bool>& answers = State().script.canAttach;
    // The index advances even past the end: answers {false, true} give false, true, then false
    // from there on.
    const size_t i = State().canAttachIndex++;
    return i < answers.size() && answers[i];
}

int CClientDeviceControl::DoBind()
{
    if (!Installed())
        return -1;
    CallScope call("DoBind");
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().script.bindResult;
}

int CClientDeviceControl::AttachAllDevice()
{
    if (!Installed())
        return -1;
    CallScope call("AttachAllDevice");
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().script.attachResult;
}

int CClientDeviceControl::DetachAllDevice()
{
    if (!Installed())
        return -1;
    CallScope call("DetachAllDevice");
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().script.detachResult;
}

bool CClientDeviceControl::Terminate()
{
    if (!Installed())
        return false;
    CallScope call("Terminate");
    std::lock_guard<std::mutex> lock(State().mutex);
    if (State().owner == this) {
        State().owner = nullptr;
        State().callback = nullptr;
    }
    return true;
}

} // namespace lumacast::platform

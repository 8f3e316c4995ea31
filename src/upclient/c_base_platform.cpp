#include "upclient/c_base_platform.h"

#include "platform/time_services.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

CBasePlatform::CBasePlatform(TickSource ticks) : ticks_(std::move(ticks))
{
    if (!ticks_)
        ticks_ = [] { return lumacast::platform::tickCountMs(); };
    table_ = std::make_unique<TimerTable>(ticks_);
    // A developer's switch: the session's log lines on standard error.
    if (const char* level = std::getenv("LUMACAST_UP_LOG")) {
        const int32_t most = std::atoi(level);
        sink_ = [most](int32_t lineLevel, const std::string& text) {
            if (lineLevel <= most)
                std::fprintf(stderr, "[up %d] %s\n", static_cast<int>(lineLevel), text.c_str());
        };
    }
}

CBasePlatform::~CBasePlatform()
{
    table_->clear();
    table_.reset();
    std::lock_guard<std::mutex> lock(registrationMutex_);
    registrations_.clear();
}

int32_t CBasePlatform::registerTimer(unifiedprotocol::PlatformEventListener* listener, int32_t intervalMs,
                                     void* context, bool oneShot)
{
    const uint32_t interval = static_cast<uint32_t>(std::max<int32_t>(intervalMs, 0));
    // The registration exists before the loop can see the entry: a timer that
    // falls due at once must not be taken for an unknown one.
    std::lock_guard<std::mutex> lock(registrationMutex_);
    const int32_t id = table_->add(interval, &CBasePlatform::handleTimerEvent, this, oneShot);
    registrations_[id] = TimerRegistration{listener, oneShot, context};
    return id;
}

void CBasePlatform::unregisterTimer(int32_t timerId)
{
    {
        std::lock_guard<std::mutex> lock(registrationMutex_);
        auto found = registrations_.find(timerId);
        if (found != registrations_.end()) {
            registrations_.erase(found);
            table_->cancel(timerId);
            return;
        }
    }
    log(unifiedprotocol::LOG_INFO, "[CBasePlatform::timerEvent] Unknown timer ID %d\n", timerId);
}

uint32_t CBasePlatform::getTickCount()
{
    return ticks_();
}

std::string CBasePlatform::getSessionId()
{
    return "[CBasePlatform::getSessionId] Unimplemented ";
}

std::string CBasePlatform::getTime()
{
    return std::to_string(getTickCount()) + " millisconds";
}

std::string CBasePlatform::getOS()
{
    return "Windows";
}

bool CBasePlatform::wantsLog(int32_t) const
{
    return static_cast<bool>(sink_);
}

void CBasePlatform::writeLog(int32_t level, const std::string& text)
{
    if (sink_)
        sink_(level, text);
}

void CBasePlatform::tick()
{
    if (table_)
        table_->tick();
}

size_t CBasePlatform::registrationCount() const
{
    std::lock_guard<std::mutex> lock(registrationMutex_);
    return registrations_.size();
}

void CBasePlatform::handleTimerEvent(TimerEntry* entry, void* userData)
{
    static_cast<CBasePlatform*>(userData)->dispatch(entry);
}

void CBasePlatform::dispatch(TimerEntry* entry)
{
    // The callback lock comes first, as around a channel's delivery: the
    // registration is judged and the listener called under it, so a listener
    // unregistered by anyone holding it is never called afterwards.
    std::lock_guard<std::recursive_mutex> callback(callbackMutex_);
    TimerRegistration registration;
    {
        std::lock_guard<std::mutex> lock(registrationMutex_);
        auto found = registrations_.find(entry->id);
        if (found == registrations_.end()) {
            // Unregistered after the tick judged it due: already cancelled,
            // nothing to report.
            if (table_->cancel(entry->id))
                log(unifiedprotocol::LOG_INFO, "%s - Unknown timer ID %d", "CBasePlatform::handleTimerEvent", entry->id);
            return;
        }
        registration = found->second;
        if (registration.oneShot)
            registrations_.erase(found);
    }
    // Called with the registration lock released: a listener may register and
    // unregister timers, its own included.
    if (registration.listener)
        registration.listener->timerEvent(entry->id, registration.context);
}

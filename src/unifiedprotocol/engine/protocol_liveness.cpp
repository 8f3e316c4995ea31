// Protocol: channel events, timers, keep-alive, resume and session end.
#include "unifiedprotocol/engine/base_module.h"
#include "unifiedprotocol/engine/completed.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/resume_session.h"
#include "unifiedprotocol/engine/state.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

// Hands the event to the state first, so a state that refuses, as ResumeSession does, ends this
// method with an exception before the listener hears of the channel or a timer starts. A missing
// listener is only logged; the authentication timer is registered all the same.
void Protocol::connectedEvent()
{
    platform_->log(LOG_INFO, "[Protocol::connectedEvent]");
    state_->handleChannelEstablished();
    if (listener_)
        listener_->channelConnectedEvent();
    else
        platform_->log(LOG_ERROR, "[Protocol::connectedEvent]: _protocolEventListener not set");
    registerAuthenticationTimer();
}

void Protocol::registerAuthenticationTimer()
{
    if (!platform_)
        throw Exception("Timer not registered", UP_LOCATION);
    // The null context makes timerEvent treat the expiry as the Protocol's own and not a module's.
    // An id of zero or less counts as a failed registration, and zero in a timer field stands for
    // no timer.
    authenticationTimerId_ = platform_->registerTimer(this, authenticationTimeout_, nullptr, false);
    if (authenticationTimerId_ <= 0)
        throw Exception("Timer not registered", UP_LOCATION);
    platform_->log(LOG_INFO, "[Protocol::registerAuthenticationTimer]  authentication timer registered<<%d>>",
                   authenticationTimerId_);
}

void Protocol::registerKeepAliveTimer()
{
    if (!platform_)
        throw Exception("Timer not registered", UP_LOCATION);
    // Entering AUTHENTICATION_VERIFIED again (after a refused connect) must not
    // leave the earlier periodic timer running unseen.
    if (keepAliveTimerId_ > 0)
        unregisterTimer(keepAliveTimerId_);
    keepAliveTimerId_ = platform_->registerTimer(this, kKeepAliveIntervalMs, nullptr, false);
    if (keepAliveTimerId_ <= 0)
        throw Exception("Timer not registered", UP_LOCATION);
    lastMessageTick_ = platform_->getTickCount();
    haveMessageTick_ = true;
    platform_->log(LOG_INFO, "[Protocol::registerKeepAliveTimer]  keepalive timer registered<<%d>>",
                   keepAliveTimerId_);
}

void Protocol::registerResumeSessionTimer()
{
    if (!platform_)
        throw Exception("Timer not registered", UP_LOCATION);
    // The last argument asks for a timer that fires once, unlike the keep-alive timer, so
    // timerEvent only zeroes the id and does not unregister it.
    resumeSessionTimerId_ = platform_->registerTimer(this, kResumeSessionTimeoutMs, nullptr, true);
    if (resumeSessionTimerId_ <= 0)
        throw Exception("Timer not registered", UP_LOCATION);
    platform_->log(LOG_INFO, "[Protocol::registerResumeSessionTimer]  resume session timer registered<<%d>>",
                   resumeSessionTimerId_);
}

void Protocol::unregisterTimer(int32_t timerId)
{
    if (!platform_)
        return;
    platform_->log(LOG_INFO, "[Protocol::unregisterTimer] timer id = %d unregistered.", timerId);
    platform_->unregisterTimer(timerId);
}

void Protocol::unregisterAuthenticationTimer()
{
    unregisterTimer(authenticationTimerId_);
    authenticationTimerId_ = 0;
    platform_->log(LOG_INFO, "[Protocol::unregisterAuthenticationTimer] authentication timer unregisterd.");
}

void Protocol::timerEvent(int32_t timerId, void* context)
{
    if (context != nullptr) {
        static_cast<Module*>(context)->timerEvent(timerId);
        platform_->log(LOG_INFO, "[Protocol::timerEvent] id = %d", timerId);
        return;
    }
    // Zero is what a timer field holds while no timer is registered. Without this return an event
    // with id 0 would match an unset keepAliveTimerId_ and run checkAlive.
    if (timerId == 0)
        return;
    if (timerId == keepAliveTimerId_) {
        checkAlive();
    } else if (timerId == resumeSessionTimerId_) {
        platform_->log(LOG_INFO, "[Protocol::timerEvent] resume session timer has expired.");
        // The one-shot timer is spent.
        resumeSessionTimerId_ = 0;
        // A state that keeps the default handler refuses the timeout; the exception is logged here
        // and does not reach the caller of timerEvent.
        try {
            state_->handleResumeSessionTimeout();
        } catch (const Exception& error) {
            platform_->log(LOG_WARNING, "[Protocol::timerEvent] %s", error.getText().c_str());
        }
    } else if (timerId == authenticationTimerId_) {
        platform_->log(LOG_INFO, "[Protocol::timerEvent] authentication timer has expired.");
        if (packetChannel_)
            packetChannel_->close();
    }
}

void Protocol::checkAlive()
{
    const uint32_t now = platform_->getTickCount();
    if (getStateName() != "CONNECTED") {
        platform_->log(LOG_WARNING, "Not connected: Not checking if connection is still alive.");
        return;
    }
    platform_->log(LOG_INFO, "Checking if connection is still alive.");
    previousCheckTick_ = lastCheckTick_;
    lastCheckTick_ = now;
    // Unsigned subtraction gives the right distance even when the tick counter wraps: with the
    // last message at 4294967000 and now at 704 the result is 1000. A silence of exactly
    // kSilenceThresholdMs is not yet a miss.
    if (haveMessageTick_ && static_cast<uint32_t>(now - lastMessageTick_) > kSilenceThresholdMs) {
        platform_->log(LOG_WARNING,
                       "No alive messages for more than %d milli-seconds! It is now %u; last message was at %u, "
                       "previous last message was at %u, previous check was at %u.",
                       static_cast<int>(kSilenceThresholdMs), now, lastMessageTick_, previousLastMessageTick_,
                       previousCheckTick_);
        ++missedAliveChecks_;
        // The measurement restarts at each miss, so a further miss needs another silence longer
        // than the threshold. Once kMissedChecksToClose is reached the channel is closed and the
        // counter zeroed, so old misses do not count against a later channel.
        lastMessageTick_ = now;
        if (missedAliveChecks_ >= kMissedChecksToClose) {
            platform_->log(LOG_WARNING, "KEEPALIVE_TIMEOUT_TRESHOLD; channel will now disconnect!!");
            missedAliveChecks_ = 0;
            if (packetChannel_)
                packetChannel_->close();
            return;
        }
    }
    // An empty text message serves as the keep-alive. It also goes out after a miss that stayed
    // below the limit, and a negative result closes the channel at once, whatever the number of
    // misses.
    if (sendTextMessage(std::string()) < 0) {
        platform_->log(LOG_WARNING, "sendTextMessage in checkAlive FAILED: channel will now disconnect!!");
        missedAliveChecks_ = 0;
        if (packetChannel_)
            packetChannel_->close();
    }
}

void Protocol::clearChannel()
{
    if (packetChannel_)
        packetChannel_->setEventListener(nullptr);
    packetChannel_ = nullptr;
}

void Protocol::disconnectedEvent(std::string reason)
{
    platform_->log(LOG_INFO, "[Protocol::disconnectedEvent] <<%s>>", reason.c_str());
    // Both timers stop before the state reacts, so neither can act on the lost channel while a
    // resume is waiting.
    if (keepAliveTimerId_ != 0) {
        unregisterTimer(keepAliveTimerId_);
        keepAliveTimerId_ = 0;
        platform_->log(LOG_INFO, "[Protocol::disconnectedEvent] keepalive timer unregistered");
    }
    if (authenticationTimerId_ != 0) {
        unregisterTimer(authenticationTimerId_);
        authenticationTimerId_ = 0;
        platform_->log(LOG_INFO, "[Protocol::disconnectedEvent] authentication timer unregistered");
    }
    // Only the listener is detached here. packetChannel_ must stay set until the state has run,
    // because decideOnResume passes it to resumeSessionStartedEvent; calling clearChannel at this
    // point would hand over a null channel.
    if (packetChannel_)
        packetChannel_->setEventListener(nullptr);
    try {
        state_->handleChannelDisconnected();
    } catch (const Exception& error) {
        platform_->log(LOG_WARNING, "[Protocol::disconnectedEvent] %s", error.getText().c_str());
    }
    packetChannel_ = nullptr;
}

void Protocol::decideOnResume()
{
    platform_->log(LOG_WARNING, "[Protocol::decideOnResume]: _resumeCounter = %u", resumeCounter_);
    // Resuming needs a base module, the capability on both sides and at least one attempt left.
    // The base module is tested first because the capability tests go through it.
    const bool resumable = baseModule_ && baseModule_->getLocalCapabilities().canResumeSession &&
                           baseModule_->getRemoteCapabilities().canResumeSession && resumeCounter_ > 0;
    if (resumable) {
        try {
            // The attempt is spent before anything can fail: a counter of 1 drops to 0, and the
            // next loss ends in Completed unless the counter has been raised again. The timer is
            // registered before the state changes, so if that throws, ResumeSession is never
            // entered and the catch block ends the session.
            --resumeCounter_;
            registerResumeSessionTimer();
            setState(new ResumeSession(this));
            if (listener_)
                listener_->resumeSessionStartedEvent(packetChannel_);
        } catch (const Exception&) {
            platform_->log(LOG_WARNING, "[Protocol::decideOnResume]: exception handled");
            setState(new Completed(this));
            clearSession();
            if (listener_)
                listener_->channelDisconnectedEvent();
        }
        return;
    }
    platform_->log(LOG_WARNING, "[Protocol::decideOnResume]: unable to resume");
    setState(new Completed(this));
    deleteAllModules();
    pendingRequests_.clear();
    negotiatedVersion_ = Version();
    if (listener_)
        listener_->channelDisconnectedEvent();
}

void Protocol::clearSession()
{
    deleteAllModules();
    pendingRequests_.clear();
    negotiatedVersion_ = Version();
}

// Gives up the channel without closing it: only the channel's listener is removed. Modules and
// pending requests are not cleared here, unlike in decideOnResume when no resume is possible.
void Protocol::detachChannel()
{
    platform_->log(LOG_WARNING, "[Protocol::detachChannel]");
    if (keepAliveTimerId_ != 0)
        unregisterTimer(keepAliveTimerId_);
    if (resumeSessionTimerId_ != 0)
        unregisterTimer(resumeSessionTimerId_);
    keepAliveTimerId_ = 0;
    resumeSessionTimerId_ = 0;
    clearChannel();
    setState(new Completed(this));
}

void Protocol::disconnect()
{
    if (!listener_)
        throw ListenerNotConfiguredError(MODULE_PROTOCOL, UP_LOCATION);
    JsonRpcMessage notification;
    notification.setType(JSONRPC_NOTIFICATION);
    notification.setMethod(ProtocolNames::Method::disconnect);
    // The state decides whether the notification may go out. A JsonRpcException becomes a
    // JsonError with the same message, while a refusal, thrown as a plain Exception, passes to the
    // caller unchanged.
    try {
        state_->handleOutgoingMessage(notification);
    } catch (const JsonRpcException& error) {
        platform_->log(LOG_WARNING, "[Protocol::disconnect] %s", error.getText().c_str());
        throw JsonError(MODULE_PROTOCOL, error.getMessage(), UP_LOCATION);
    }
    platform_->log(LOG_INFO, "[Protocol::disconnect] :disconnect notification sent");
}

void Protocol::handleDisconnect()
{
    platform_->log(LOG_INFO, "[Protocol::handleDisconnect] :disconnect notification received");
    // The peer is answered with a disconnect of our own while the channel is still set. A failure
    // is only logged, so it does not stop the teardown below.
    try {
        disconnect();
    } catch (const Exception& error) {
        platform_->log(LOG_WARNING, "[Protocol::disconnect] %s", error.getText().c_str());
    }
    if (!listener_) {
        platform_->log(LOG_ERROR, "[Protocol::handleDisconnect] :_protocolEventListener not set");
        return;
    }
    deleteAllModules();
    pendingRequests_.clear();
    negotiatedVersion_ = Version();
    if (keepAliveTimerId_ != 0) {
        unregisterTimer(keepAliveTimerId_);
        keepAliveTimerId_ = 0;
    }
    listener_->disconnectedEvent();
    if (packetChannel_)
        packetChannel_->close();
    clearChannel();
}

} // namespace unifiedprotocol

/*
 * Keeps a session waiting after its channel is lost, until a resume or a timeout ends the wait. A
 * resume moves a client to Idle and any other protocol to Connecting; the timeout, delivered by
 * Protocol::timerEvent, moves it to Completed. Sending and channel events throw through refuse,
 * and Protocol::disconnectedEvent logs such a refusal.
 */
#include "unifiedprotocol/engine/resume_session.h"

#include "unifiedprotocol/engine/completed.h"
#include "unifiedprotocol/engine/connecting.h"
#include "unifiedprotocol/engine/idle.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"

namespace unifiedprotocol {

void ResumeSession::handleIncomingMessage(const JsonRpcMessage&, const uint8_t*, uint32_t) {}

int64_t ResumeSession::handleOutgoingMessage(const JsonRpcMessage&, const uint8_t*, uint32_t)
{
    refuse("Invalid state: " + getName() + " to send message.");
}

void ResumeSession::handleChannelEstablished()
{
    refuse("Invalid state: " + getName() + " to channel Establish");
}

void ResumeSession::handleChannelDisconnected()
{
    refuse("Invalid state: " + getName() + " to get channel disconnect");
}

void ResumeSession::handleResumeSession()
{
    Protocol* protocol = protocol_;
    if (protocol->isClient())
        protocol->setState(new Idle(protocol));
    else
        protocol->setState(new Connecting(protocol));
}

void ResumeSession::handleResumeSessionTimeout()
{
    Protocol* protocol = protocol_;
    if (protocol->getPlatform())
        protocol->getPlatform()->log(LOG_WARNING, "[ResumeSession::handleResumeSessionTimeout]");
    protocol->setState(new Completed(protocol));
    // The session is emptied before the listener is told, so the listener finds no modules or
    // pending requests left.
    protocol->clearSession();
    if (protocol->getEventListener())
        protocol->getEventListener()->resumeSessionClosedEvent();
}

} // namespace unifiedprotocol

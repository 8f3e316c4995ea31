/*
 * Passes the Protocol's connection events on to a delegate and logs a warning for most of the
 * events a sender has no use for. The constructor registers the object as the Protocol's listener
 * and the destructor unregisters it, so the Protocol has to outlive the handler. Until setDelegate
 * is called, the forwarded events go nowhere, though a refused connect is still logged.
 */
#include "upclient/protocol_handler.h"

#include "upclient/up_log.h"

namespace unifiedprotocol {

ProtocolHandler::ProtocolHandler(Platform* platform, Protocol* protocol) : platform_(platform), protocol_(protocol)
{
    if (protocol_)
        protocol_->setEventListener(this);
}

ProtocolHandler::~ProtocolHandler()
{
    // Another listener may have taken over since; it is left in place, because only our own
    // registration is cleared.
    if (protocol_ && protocol_->getEventListener() == this)
        protocol_->setEventListener(nullptr);
}

void ProtocolHandler::notImplemented(Platform* platform, const char* signature)
{
    // Without a platform there is nowhere to log, so the call stays silent.
    if (platform && platform->wantsLog(LOG_WARNING))
        platform->log(LOG_WARNING, "%s is not implemented...", signature);
}

void ProtocolHandler::channelConnectedEvent()
{
    if (delegate_)
        delegate_->onChannelOpened();
}

void ProtocolHandler::channelDisconnectedEvent()
{
    if (delegate_)
        delegate_->onChannelClosed();
}

void ProtocolHandler::connectRequestEvent(std::shared_ptr<Protocol::IncomingConnectRequest>)
{
    // A sender never accepts a connection; the request is dropped unanswered.
}

void ProtocolHandler::resumeSessionRequestEvent(std::shared_ptr<Protocol::IncomingConnectRequest>, PacketChannel*)
{
    notImplemented(platform_, "virtual void unifiedprotocol::ProtocolHandler::resumeSessionRequestEvent("
                   "std::shared_ptr<unifiedprotocol::Protocol::IncomingConnectRequest>, unifiedprotocol::PacketChannel*)");
}

void ProtocolHandler::resumeSessionStartedEvent(PacketChannel*)
{
    notImplemented(platform_, "virtual void unifiedprotocol::ProtocolHandler::resumeSessionStartedEvent("
                   "unifiedprotocol::PacketChannel*)");
}

void ProtocolHandler::resumeSessionClosedEvent()
{
    notImplemented(platform_, "virtual void unifiedprotocol::ProtocolHandler::resumeSessionClosedEvent()");
}

// One reply carries both outcomes and error.received tells them apart: the delegate gets either
// onConnectRefused or onConnected for a reply, not both.
void ProtocolHandler::connectedEvent(ConnectReplyParams reply, void*)
{
    if (reply.error.received) {
        // Logged before the delegate is asked, so a refusal leaves a trace even when no delegate
        // is set.
        if (platform_)
            platform_->log(LOG_ERROR, "(%04d) [ProtocolHandler::%s] Error: (%d) %s", __LINE__,
                           "unifiedprotocol::ProtocolHandler::connectedEvent", static_cast<int>(reply.error.code),
                           reply.error.message.c_str());
        if (delegate_)
            delegate_->onConnectRefused(static_cast<int32_t>(reply.error.code), reply.error.message);
        // Without this return a refused session would go on to be reported as connected.
        return;
    }
    if (delegate_)
        delegate_->onConnected(reply.sessionID, reply.params.userName);
}

// The module pointer is not passed on; the delegate learns only that a base module now exists.
void ProtocolHandler::baseModuleCreatedEvent(BaseModule*)
{
    if (delegate_)
        delegate_->onBaseModuleAdded();
}

void ProtocolHandler::disconnectedEvent()
{
    if (delegate_)
        delegate_->onDisconnected();
}

void ProtocolHandler::detachMediaChannelRequestEvent(std::shared_ptr<Protocol::IncomingConnectRequest>,
                                                     PacketChannel*)
{
    notImplemented(platform_, "virtual void unifiedprotocol::ProtocolHandler::detachMediaChannelRequestEvent("
                   "std::shared_ptr<unifiedprotocol::Protocol::IncomingConnectRequest>, unifiedprotocol::PacketChannel*)");
}

void ProtocolHandler::detachedMediaChannelEvent(ConnectParams, PacketChannel*)
{
    notImplemented(platform_, "virtual void unifiedprotocol::ProtocolHandler::detachedMediaChannelEvent("
                   "unifiedprotocol::ConnectParams, unifiedprotocol::PacketChannel*)");
}

} // namespace unifiedprotocol

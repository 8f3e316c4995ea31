// Protocol: construction, configuration, connecting and sending.
#include "unifiedprotocol/engine/protocol.h"

#include "unifiedprotocol/auth/authentication_module.h"
#include "unifiedprotocol/engine/idle.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/log_redaction.h"
#include "unifiedprotocol/engine/module.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/state.h"
#include "unifiedprotocol/engine/vocabulary.h"

#include <climits>

namespace unifiedprotocol {

// Sets up and tears down a session, checks and stores its local description, and carries outgoing
// messages. Requests are numbered, recorded in pendingRequests_ and handed to the current state,
// which passes what it accepts to sendMessage and from there to the packet channel. Responses and
// error packets take the same path without an entry, while sendTextMessage goes straight to the
// channel. The constructor installs Idle as the first state. A client calls configure, then
// setPacketChannel, and connect needs a listener and a non-empty version set by the time it runs.
Protocol::Protocol(Platform* platform, bool isClient)
    : platform_(platform), isClient_(isClient), supportedVersions_{Version(1, 0), Version(1, 1)}
{
    setState(new Idle(this));
}

Protocol::~Protocol()
{
    // The channel is not owned and can outlive this object, so it must drop its pointer to the
    // listener before anything else is torn down.
    if (packetChannel_)
        packetChannel_->setEventListener(nullptr);
    // Timers of a destroyed Protocol must not fire into it.
    for (int32_t* id : {&keepAliveTimerId_, &resumeSessionTimerId_, &authenticationTimerId_}) {
        // An id of 0 marks a timer that is not registered.
        if (*id != 0 && platform_)
            platform_->unregisterTimer(*id);
        *id = 0;
    }
    if (platform_)
        platform_->log(LOG_WARNING, "[Protocol::setState] from \"%s\" to \"NULL\"", getStateName().c_str());
    // The state goes before the modules, so state_ is null while deleteAllModules runs; the send
    // methods that dereference state_ cannot be used from there.
    delete state_;
    state_ = nullptr;
    deleteAllModules();
}

std::string Protocol::getStateName() const { return state_ ? state_->getName() : "NULL"; }

void Protocol::setState(State* state)
{
    // Both names are read before the old state is deleted. During construction state_ is still
    // null, so the first line logged goes from "NULL".
    if (platform_)
        platform_->log(LOG_WARNING, "[Protocol::setState] from \"%s\" to \"%s\"", getStateName().c_str(),
                       state ? state->getName().c_str() : "NULL");
    // This object owns its state. Setting the current state again must not delete it, or state_
    // would be left dangling. A state that switches from inside one of its own methods is
    // destroyed here, so it must not touch its members once setState returns.
    if (state_ != state)
        delete state_;
    state_ = state;
}

void Protocol::configure(const ConnectConfig& config)
{
    platform_->log(LOG_INFO, "[Protocol::configure]");
    localParams_ = config;
    if (config.supportedProtocols.empty())
        throw ParameterNotConfiguredError(MODULE_PROTOCOL, ProtocolNames::Member::supportedProtocols, UP_LOCATION);
    validateProtocolVersion(config.supportedProtocols);
}

void Protocol::validateProtocolVersion(const std::set<Version>& versions)
{
    // Each version has to be supported; one match is not enough. With 1.0 and 1.1 supported, the
    // set {1.0, 2.0} raises for 2.0 although 1.0 would do.
    for (const Version& version : versions)
        if (supportedVersions_.count(version) == 0)
            throw InvalidParameterError(MODULE_PROTOCOL, ProtocolNames::Member::supportedProtocols,
                                        versionToString(version), UP_LOCATION);
}

void Protocol::setPacketChannel(PacketChannel* channel)
{
    // A null channel only detaches: the method returns before the authentication module is
    // replaced, so the existing one is kept.
    packetChannel_ = channel;
    if (!channel)
        return;
    channel->setEventListener(this);
    delete authenticationModule_;
    authenticationModule_ = new AuthenticationModule(platform_, this);
    // Connecting comes last, so that an event raised during the call already finds the listener
    // and the new authentication module in place.
    channel->connect();
}

void Protocol::connect(bool useForMedia, void* context)
{
    if (!isClient_) {
        platform_->log(LOG_ERROR, "[Protocol::connect]: Protocol Server trying to issue connect request.");
        throw InvalidOperationError(MODULE_PROTOCOL, ProtocolNames::Method::connect,
                                    "Protocol is not configured as client.", UP_LOCATION);
    }
    if (!listener_)
        throw ListenerNotConfiguredError(MODULE_PROTOCOL, UP_LOCATION);

    platform_->log(LOG_INFO, "[Protocol::connect] : Sending Connect request");
    JsonRpcMessage request;
    request.setType(JSONRPC_REQUEST);
    request.setMethod(ProtocolNames::Method::connect);
    // Checked again here because configure may not have been called, or may have raised after
    // storing an empty set.
    if (localParams_.supportedProtocols.empty())
        throw ParameterNotConfiguredError(MODULE_PROTOCOL, ProtocolNames::Member::supportedProtocols, UP_LOCATION);

    namespace M = ProtocolNames::Member;
    Json::Value params(Json::objectValue);
    // Empty values are left out of the request instead of being sent as empty strings.
    auto putText = [&params](const std::string& key, const std::string& value) {
        if (!value.empty())
            params[key] = value;
    };
    // Empty until a connect reply has supplied a session id. Once it is set, a later connect
    // carries it, and the server role in handleProtocolModuleRequest treats a non-empty id as a
    // request to resume.
    putText(M::sessionID, sessionId_);
    Json::Value versions(Json::arrayValue);
    for (const Version& version : localParams_.supportedProtocols)
        versions.append(versionToString(version));
    params[M::supportedProtocols] = versions;
    putText(M::vendor, localParams_.vendor);
    putText(M::productRange, localParams_.productRange);
    putText(M::productName, localParams_.productName);
    putText(M::productVersion, localParams_.productVersion);
    putText(M::os, localParams_.os);
    putText(M::guid, localParams_.guid);
    putText(M::time, platform_->getTime());
    putText(M::userName, localParams_.userName);
    if (useForMedia)
        params[M::useForMedia] = true;
    request.setParams(params);

    try {
        // The null module matters: handleReply recognises this entry by its method and passes the
        // reply to handleConnectReply. The context comes back in the listener's connectedEvent.
        sendRequestMessage(request, nullptr, context);
    } catch (const JsonRpcException& error) {
        platform_->log(LOG_WARNING, "[Protocol::connect] %s", error.getText().c_str());
        throw JsonError(MODULE_PROTOCOL, error.getMessage(), UP_LOCATION);
    }
}

JsonRpcID Protocol::sendRequestMessage(JsonRpcMessage message, Module* module, void* context,
                                       const uint8_t* binary, uint32_t length)
{
    // The wrap is tested before the increment, which avoids signed overflow and keeps 0 unused:
    // after 2147483647 the counter drops to 0 and the next id is 1.
    if (requestCounter_ == INT32_MAX)
        requestCounter_ = 0;
    ++requestCounter_;
    const JsonRpcID id(requestCounter_);
    message.setId(id);

    // The entry is recorded before the write: over a fast channel the reply
    // can be handled before the write call returns.
    validateAndClearExistingJsonID(id);
    pendingRequests_[id] = PendingRequest{module, message.method(), context};
    int64_t written = 0;
    try {
        // The state decides whether the message may go out; it may raise, in which case the entry
        // is removed and the exception continues to the caller.
        written = state_->handleOutgoingMessage(message, binary, length);
    } catch (...) {
        // Erasing by key is harmless if a reply handled during the write has already removed the
        // entry; a stored iterator would not be.
        pendingRequests_.erase(id);
        throw;
    }
    // A request the channel did not take will never be answered: the caller
    // learns it now instead of waiting for a reply that cannot come.
    if (written < 0) {
        pendingRequests_.erase(id);
        throw JsonRpcException(JSONRPC_INTERNAL_ERROR, "request could not be written to the channel", UP_LOCATION);
    }
    return id;
}

// Matters once ids have started again at 1 and an old request still waits under the same number.
// Its owner is given a made-up error reply through handleReply, so it learns that no answer came
// before the id is reused.
void Protocol::validateAndClearExistingJsonID(const JsonRpcID& id)
{
    auto existing = pendingRequests_.find(id);
    if (existing == pendingRequests_.end())
        return;
    platform_->log(LOG_ROUTINE, "[Protocol::validateAndClearExistingJsonID]: Duplicate request");
    JsonRpcMessage noResponse;
    noResponse.setType(JSONRPC_ERROR);
    noResponse.setMethod(existing->second.method);
    noResponse.setId(id);
    Json::Value error(Json::objectValue);
    error["code"] = static_cast<int>(ERR_RESPONSE_NOT_RECEIVED);
    error["message"] = errorCodeToString(ERR_RESPONSE_NOT_RECEIVED);
    noResponse.setError(error);
    try {
        // A failure in the old owner's handler is only logged, so it cannot stop the new request
        // from being sent.
        handleReply(noResponse, nullptr, 0);
    } catch (const std::exception& failure) {
        platform_->log(LOG_WARNING, "[Protocol::validateAndClearExistingJsonID] %s", failure.what());
    }
    // handleReply erases a module's entry only after its handler returns, so a handler that raised
    // leaves the entry behind. This removes it in that case and does nothing otherwise.
    pendingRequests_.erase(id);
}

int64_t Protocol::sendResponseMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length)
{
    platform_->log(LOG_INFO, "[Protocol::sendResponseMessage] : sending response/notification message.");
    return state_->handleOutgoingMessage(message, binary, length);
}

void Protocol::sendErrorPacket(int32_t code, const std::string& text, const JsonRpcID& id)
{
    platform_->log(LOG_INFO, "[Protocol::sendErrorPacket]");
    JsonRpcMessage message;
    message.setType(JSONRPC_ERROR);
    message.setId(id);
    Json::Value error(Json::objectValue);
    error["code"] = code;
    error["message"] = text;
    message.setError(error);
    // The write result is dropped, so a caller sees a failure only if the state raises.
    state_->handleOutgoingMessage(message);
}

int64_t Protocol::sendMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length)
{
    const std::string text = message.toString();
    // The redacted copy is built only when it will be logged.
    if (platform_->wantsLog(LOG_INFO))
        platform_->log(LOG_INFO, "[Protocol::sendMessage] sending text message : %s",
                       redactedMessageText(message).c_str());
    if (!packetChannel_) {
        platform_->log(LOG_WARNING, "[Protocol::sendMessage] no packet channel");
        return -1;
    }
    Packet packet;
    // The packet borrows the local string's buffer, which stays valid only until this method
    // returns.
    packet.text = text.data();
    packet.textLength = static_cast<uint32_t>(text.size());
    // Without a binary pointer the given length is ignored and the packet keeps its defaults.
    if (binary) {
        packet.binary = binary;
        packet.binaryLength = length;
    }
    return packetChannel_->sendPacket(packet);
}

int64_t Protocol::sendTextMessage(const std::string& text)
{
    if (platform_->wantsLog(LOG_INFO))
        platform_->log(LOG_INFO, "[Protocol::sendTextMessage] sending text message : %s",
                       redactedJsonText(text).c_str());
    if (!packetChannel_)
        return -1;
    Packet packet;
    // Empty text travels as a null pointer with length 0, the form packetReceived counts as a sign
    // of life and does not parse.
    packet.text = text.empty() ? nullptr : text.data();
    packet.textLength = static_cast<uint32_t>(text.size());
    return packetChannel_->sendPacket(packet);
}

} // namespace unifiedprotocol

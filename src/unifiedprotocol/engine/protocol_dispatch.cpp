// Protocol: receiving, routing, replies and the protocol module's own methods.
#include "unifiedprotocol/auth/authentication_module.h"
#include "unifiedprotocol/engine/base_module.h"
#include "unifiedprotocol/engine/extension_module.h"
#include "unifiedprotocol/engine/json_readers.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/json_rpc_parser.h"
#include "unifiedprotocol/engine/log_redaction.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/state.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

// Takes received packets from the channel to whoever must act on them. packetReceived notes the
// arrival, parses the text and gives the message to the current state, which calls back into
// handleRequest or handleReply if it lets the message pass. Requests are routed by the part of the
// method before the dot; replies are matched by id against the pendingRequests_ entries made by
// sendRequestMessage. The protocol module's own connect and disconnect are handled here, and both
// connect requests and connect replies are read by connectCreateConfig. Results reach the
// application through the listener.
void Protocol::packetReceived(const Packet& packet)
{
    platform_->log(LOG_INFO, "[Protocol::packetReceived]");
    // The ticks are updated before the text is looked at, so an empty or unreadable packet also
    // proves that the peer is alive.
    previousLastMessageTick_ = lastMessageTick_;
    lastMessageTick_ = platform_->getTickCount();
    haveMessageTick_ = true;
    // Missed checks count only in a row; a single packet starts the count afresh.
    if (missedAliveChecks_ != 0) {
        platform_->log(LOG_ROUTINE, "packetReceived: KEEPALIVE_TIMEOUT_TRESHOLD reset to zero!");
        missedAliveChecks_ = 0;
    }
    // A packet without text is a keep-alive and has done its work by now.
    if (packet.textLength == 0 || packet.text == nullptr)
        return;

    // Nothing a peer sends may escape this boundary: library refusals, JSON
    // library errors and standard errors alike end here.
    JsonRpcMessage message;
    // A failure in this first block ends silently, because without a parsed message there is no
    // dependable id to answer. The second block below can answer, since the message is complete by
    // then.
    try {
        JsonRpcParser().stringToJson(packet.text, packet.textLength, message);
        // A reply on the wire names no method, so it is taken from the waiting request; the state
        // and the log then see a reply with its method filled in. A reply whose id nobody waits
        // for is dropped here, before the state sees it.
        if (message.getType() == JSONRPC_RESULT || message.getType() == JSONRPC_ERROR) {
            auto pending = pendingRequests_.find(message.id());
            if (pending == pendingRequests_.end()) {
                platform_->log(LOG_INFO, "[Protocol::packetReceived] Invalid ID Received");
                return;
            }
            message.setMethod(pending->second.method);
        }
    } catch (const Exception& error) {
        platform_->log(LOG_WARNING, "[Protocol::packetReceived] %s", error.getText().c_str());
        return;
    } catch (const std::exception& error) {
        platform_->log(LOG_WARNING, "[Protocol::packetReceived] %s", error.what());
        return;
    }

    if (platform_->wantsLog(LOG_INFO))
        platform_->log(LOG_INFO, "[Protocol::packetReceived] Received message = %s",
                       redactedMessageText(message).c_str());
    // The kind of exception chooses the answer: a library Exception is reported as an invalid
    // protocol role, any other standard exception as an invalid parameter.
    try {
        state_->handleIncomingMessage(message, packet.binary, packet.binaryLength);
    } catch (const Exception& error) {
        platform_->log(LOG_WARNING, "[Protocol::packetReceived] %s", error.getText().c_str());
        answerRefusedRequest(message, ERR_INVALID_PROTOCOL_ROLE, errorCodeToString(ERR_INVALID_PROTOCOL_ROLE));
    } catch (const std::exception& error) {
        // A member of the wrong JSON kind, an unreadable version text and the
        // like: the request was malformed rather than refused.
        platform_->log(LOG_WARNING, "[Protocol::packetReceived] %s", error.what());
        answerRefusedRequest(message, ERR_INVALID_PARAMETER_RECEIVED,
                             errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED));
    }
}

void Protocol::answerRefusedRequest(const JsonRpcMessage& message, int32_t code, const std::string& text)
{
    // Only a request has a sender waiting for this id. Answering a reply or a notification would
    // send the peer an error that matches nothing it asked.
    if (message.getType() != JSONRPC_REQUEST)
        return;
    // This runs inside packetReceived's catch handlers, where a second exception would leave
    // packetReceived and reach the channel. The error itself goes through the state, which may
    // refuse it too.
    try {
        sendErrorPacket(code, text, message.id());
    } catch (const Exception& error) {
        platform_->log(LOG_WARNING, "[Protocol::packetReceived] %s", error.getText().c_str());
    } catch (const std::exception& error) {
        platform_->log(LOG_WARNING, "[Protocol::packetReceived] %s", error.what());
    }
}

ModuleType Protocol::moduleTypeFromMethod(const std::string& method)
{
    // For "protocol.connect" the dot is at position 8 and the first eight characters, "protocol",
    // are looked up. Without a dot find gives npos, and substr then takes the whole text.
    return stringToModuleType(method.substr(0, method.find('.')));
}

// Called by a state once it has accepted the message. Nothing is returned or answered here;
// replying is left to the handler that receives the message. If no handler is registered for the
// method, the message is dropped.
void Protocol::handleRequest(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length)
{
    const ModuleType type = moduleTypeFromMethod(message.method());
    switch (type) {
    case MODULE_PROTOCOL: handleProtocolModuleRequest(message, binary, length); return;
    // The base and authentication modules exist once per session, not once per role, and are given
    // the message without its binary part.
    case MODULE_BASE:
        if (baseModule_)
            static_cast<Module*>(baseModule_)->handleMessage(message);
        return;
    case MODULE_AUTHENTICATION:
        if (authenticationModule_)
            static_cast<Module*>(authenticationModule_)->handleMessage(message);
        return;
    case MODULE_COMPOSITOR:
    case MODULE_RESOURCE:
    case MODULE_POINTER:
    case MODULE_MODERATION:
    case MODULE_WHITEBOARD: {
        // A session can hold a client and a server module of the same type. Both get the message,
        // the client first, and a missing one does not keep the other from being called.
        auto client = clientModules_.find(type);
        if (client == clientModules_.end())
            platform_->log(LOG_INFO, "[Protocol::handleRequest] client module not configured");
        else if (client->second)
            client->second->handleMessage(message, binary, length);
        // Looked up only after the client module has run, so a change its handler makes to the
        // registry is respected.
        auto server = serverModules_.find(type);
        if (server == serverModules_.end())
            platform_->log(LOG_INFO, "[Protocol::handleRequest] server module not configured");
        else if (server->second)
            server->second->handleMessage(message, binary, length);
        return;
    }
    // Any type not listed above is treated as an extension and found by its name: "foo.start"
    // looks for "foo" in both role maps.
    default: {
        const std::string name = message.method().substr(0, message.method().find('.'));
        auto client = clientExtensionModules_.find(name);
        if (client != clientExtensionModules_.end() && client->second)
            client->second->handleMessage(message, binary, length);
        auto server = serverExtensionModules_.find(name);
        if (server != serverExtensionModules_.end() && server->second)
            server->second->handleMessage(message, binary, length);
        return;
    }
    }
}

void Protocol::handleReply(const JsonRpcMessage& message, const uint8_t*, uint32_t)
{
    // This refers to the id inside the message, not to the map key, so it stays valid after the
    // entry is erased.
    const JsonRpcID& id = message.id();
    switch (id.getType()) {
    case JSONRPC_ID_NULL: platform_->log(LOG_INFO, "[Protocol::handleReply] is reply type with id = null"); break;
    case JSONRPC_ID_STRING:
        platform_->log(LOG_INFO, "[Protocol::handleReply] is reply type with id = %s", id.asString().c_str());
        break;
    default:
        platform_->log(LOG_INFO, "[Protocol::handleReply] is reply type with id = %s", id.toLogText().c_str());
        break;
    }
    auto found = pendingRequests_.find(id);
    if (found == pendingRequests_.end()) {
        platform_->log(LOG_INFO, "[Protocol::handleReply] request id does not exist");
        return;
    }
    // Copied because the handlers below may send requests or remove entries, and a reference into
    // the map could be left dangling.
    const PendingRequest pending = found->second;
    if (pending.module) {
        platform_->log(LOG_INFO, "[Protocol::handleReply] is Modules class Reply");
        // The entry is still in the map while the module handles the response, so
        // getPendingRequestCount still includes it.
        pending.module->handleResponse(pending.method, message, pending.context);
        // Erased by key, not through found: the handler may already have removed the entry, which
        // would make the iterator invalid.
        pendingRequests_.erase(id);
    } else if (pending.method == ProtocolNames::Method::connect) {
        platform_->log(LOG_INFO, "[Protocol::handleReply] is connect reply  with id");
        // For connect the entry goes first. The listener called from handleConnectReply can then
        // start a new connect or end the session without meeting the old request.
        pendingRequests_.erase(found);
        handleConnectReply(message, pending.context);
    }
}

void Protocol::handleErrorPacket(const Json::Value& error, ErrorParams& params)
{
    platform_->log(LOG_INFO, "[Protocol::handleErrorPacket]");
    // Set before the checks, so the listener learns of the error even if the error value is not an
    // object or lacks a code.
    params.received = true;
    if (!error.isObject())
        return;
    const Json::Value& code = error["code"];
    // isUInt accepts whole numbers from 0 to 4294967295. The cast through int32_t folds the upper
    // half into negative codes, so 4294967295 becomes -1. Any other value leaves params.code
    // unchanged.
    if (code.isUInt()) {
        params.code = static_cast<ErrorCodes>(static_cast<int32_t>(code.asUInt()));
        platform_->log(LOG_INFO, "[Protocol::handleErrorPacket]: code =%d", static_cast<int>(params.code));
    }
    const Json::Value& text = error["message"];
    if (text.isString()) {
        params.message = text.asString();
        platform_->log(LOG_INFO, "[Protocol::handleErrorPacket]: message =%s", params.message.c_str());
    }
}

// Reads the peer's description from a connect request or from a connect reply's result. It goes on
// after a complaint, so error can gather several, each starting with " :". Callers take a
// non-empty error to mean that the parameters are invalid.
void Protocol::connectCreateConfig(const Json::Value& params, ConnectParams& result, std::string& error)
{
    namespace M = ProtocolNames::Member;
    platform_->log(LOG_INFO, "[Protocol::connectCreateConfig]");
    // JsonCpp raises when a member is looked up by name in a value that is neither an object nor
    // null, so other kinds have to be turned away first.
    if (!params.isObject()) {
        // The typed readers cannot look into anything else.
        platform_->log(LOG_ERROR, "[Protocol::connectCreateConfig]: supported version not received");
        error += " :Supported version invalid/not received";
        return;
    }
    const Json::Value& versions = params[M::supportedProtocols];
    // Adds one version or one complaint. An array holding a valid version text and the number 5
    // keeps the version and gains the string format complaint. Repeated versions collapse in the
    // set. No comparison with supportedVersions_ takes place here.
    auto addVersion = [&](const Json::Value& text) {
        if (!text.isString()) {
            error += " :Version should be in string format";
            return;
        }
        Version version;
        if (!tryStringToVersion(text.asString(), version)) {
            error += " :Version " + text.asString() + " is not valid";
            return;
        }
        result.params.supportedProtocols.insert(version);
        platform_->log(LOG_INFO, "[Protocol::connectCreateConfig]: supportedVersion = %s",
                       versionToString(version).c_str());
    };
    // The peer may send a single version as plain text or several as an array. An empty array
    // passes without a complaint and leaves the set empty, which handleConnectReply has to cope
    // with.
    if (versions.isString()) {
        addVersion(versions);
    } else if (versions.isArray()) {
        for (const auto& element : versions)
            addVersion(element);
    } else {
        // An absent member also ends up here, because a const JsonCpp lookup yields a null value
        // for it.
        platform_->log(LOG_ERROR, "[Protocol::connectCreateConfig]: supported version not received");
        error += " :Supported version invalid/not received";
    }

    ConnectConfig& config = result.params;
    // Each reader is handed the same error text, so what it complains about joins the version
    // complaints above.
    readJsonString(params, M::vendor, config.vendor, error);
    platform_->log(LOG_INFO, "[Protocol::connectCreateConfig]: vendor = %s", config.vendor.c_str());
    readJsonString(params, M::productName, config.productName, error);
    platform_->log(LOG_INFO, "[Protocol::connectCreateConfig]: productName = %s", config.productName.c_str());
    readJsonString(params, M::productRange, config.productRange, error);
    platform_->log(LOG_INFO, "[Protocol::connectCreateConfig]: productRange = %s", config.productRange.c_str());
    readJsonString(params, M::productVersion, config.productVersion, error);
    platform_->log(LOG_INFO, "[Protocol::connectCreateConfig]: productVersion = %s",
                   config.productVersion.c_str());
    readJsonString(params, M::guid, config.guid, error);
    platform_->log(LOG_INFO, "[Protocol::connectCreateConfig]: guid = %s", config.guid.c_str());
    readJsonString(params, M::time, result.time, error);
    platform_->log(LOG_INFO, "[Protocol::connectCreateConfig]: time = %s", result.time.c_str());
    readJsonString(params, M::os, config.os, error);
    platform_->log(LOG_INFO, "[Protocol::connectCreateConfig]: config_os = %s", config.os.c_str());
    readJsonString(params, M::sessionID, result.sessionID, error);
    platform_->log(LOG_INFO, "[Protocol::connectCreateConfig]: sessionId = %s", result.sessionID.c_str());
    readJsonBool(params, M::useForMedia, result.useForMedia, error);
    platform_->log(LOG_INFO, "[Protocol::connectCreateConfig]: useForMedia = %d", result.useForMedia ? 1 : 0);
    readJsonString(params, M::userName, config.userName, error);
    platform_->log(LOG_INFO, "[Protocol::connectCreateConfig]: userName = %s", config.userName.c_str());
}

// Finishes the client's connect. An error reply and a normal success both end in the listener's
// connectedEvent, told apart by replyParams.error.received; a media connect raises
// detachedMediaChannelEvent instead.
void Protocol::handleConnectReply(const JsonRpcMessage& reply, void* context)
{
    ConnectReplyParams replyParams;
    if (reply.getType() == JSONRPC_RESULT) {
        platform_->log(LOG_INFO, "[Protocol::handleConnectReply] is success connect reply");
        ConnectParams params;
        std::string error;
        connectCreateConfig(reply.result(), params, error);
        if (!error.empty()) {
            // The detailed complaints stay in the log, while the listener gets a fixed text.
            platform_->log(LOG_WARNING, "[Protocol::handleConnectReply] invalid parameters received %s", error.c_str());
            replyParams.error.received = true;
            replyParams.error.message = "invalid parameter received";
        }
        sessionId_ = params.sessionID;
        peerParams_ = params.params;
        replyParams.sessionID = params.sessionID;
        replyParams.time = params.time;
        replyParams.params = params.params;
        // The set is ordered, so begin() is the lowest version: a reply listing 1.0 and 1.1
        // settles on 1.0. begin() of an empty set must not be dereferenced, hence the default
        // Version(), which the next check reads as not set.
        negotiatedVersion_ =
            params.params.supportedProtocols.empty() ? Version() : *params.params.supportedProtocols.begin();
        if (negotiatedVersion_ == Version())
            platform_->log(LOG_WARNING, "[Protocol::handleConnectReply] version is not set");

        // The session data above is stored even without a listener, but no base module is created
        // then.
        if (!listener_) {
            platform_->log(LOG_ERROR, "[Protocol::handleConnectReply] _protocolEventListener not set");
            return;
        }
        if (params.useForMedia) {
            // Remembered before detaching, so the listener receives the channel whatever
            // detachChannel does to packetChannel_. From here the channel is handed over for
            // media; neither connectedEvent nor the base module follows.
            PacketChannel* channel = packetChannel_;
            detachChannel();
            listener_->detachedMediaChannelEvent(params, channel);
            return;
        }
        // The order is visible to the application: it hears that the session is connected before
        // the base module is created.
        listener_->connectedEvent(replyParams, context);
        platform_->log(LOG_INFO, "[Protocol::handleConnectReply] is connect reply");
        createBaseModuleAndNotify();
        return;
    }

    platform_->log(LOG_INFO, "[Protocol::handleConnectReply] is error connect reply");
    handleErrorPacket(reply.error(), replyParams.error);
    // Cleared before the listener is called, so that the getters no longer describe an earlier
    // peer when it reads them from the event.
    peerParams_ = ConnectConfig();
    negotiatedVersion_ = Version();
    if (listener_)
        listener_->connectedEvent(replyParams, context);
    else
        platform_->log(LOG_ERROR, "[Protocol::handleConnectReply] _protocolEventListener not set");
}

void Protocol::handleProtocolModuleRequest(const JsonRpcMessage& message, const uint8_t*, uint32_t)
{
    const std::string& method = message.method();
    if (method == ProtocolNames::Method::connect) {
        // Only the server role can answer a connect, so a client returns an error under the
        // request's own id.
        if (isClient_) {
            platform_->log(LOG_INFO, "[Protocol::handleProtocolModuleRequest]: Protocol is not configured as server "
                                     "hence can not serve connect request.");
            JsonRpcMessage answer;
            answer.setType(JSONRPC_ERROR);
            answer.setMethod(method);
            answer.setId(message.id());
            Json::Value error(Json::objectValue);
            error["code"] = static_cast<int>(ERR_INVALID_STATE_OPERATION);
            error["message"] = "Can not serve request. Protocol is not configured as server.";
            answer.setError(error);
            // Caught here because an Exception reaching packetReceived would make it attempt a
            // second error answer to the same request.
            try {
                sendResponseMessage(answer);
            } catch (const Exception& failure) {
                platform_->log(LOG_ERROR,
                               "[Protocol::handleProtocolModuleRequest]: Can not send response to connect request.  %s",
                               failure.getText().c_str());
            }
            return;
        }

        platform_->log(LOG_INFO, "[Protocol::handleProtocolModuleRequest] is connect Request");
        ConnectParams params;
        std::string error;
        connectCreateConfig(message.params(), params, error);
        if (!error.empty()) {
            platform_->log(LOG_ERROR,
                           "[Protocol: handleProtocolModuleRequest]: invalid parameter received in connect message %s",
                           error.c_str());
            JsonRpcMessage answer;
            answer.setType(JSONRPC_ERROR);
            answer.setMethod(method);
            answer.setId(message.id());
            Json::Value errorObject(Json::objectValue);
            errorObject["code"] = static_cast<int>(ERR_INVALID_PARAMETER_RECEIVED);
            // The complaints are sent along to help the peer. With no version given, the message
            // is the code's text, then ":" and " :Supported version invalid/not received".
            errorObject["message"] = errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + ":" + error;
            answer.setError(errorObject);
            try {
                sendResponseMessage(answer);
            } catch (const Exception& failure) {
                platform_->log(LOG_ERROR,
                               "[Protocol::handleProtocolModuleRequest]: Can not send response to connect request.  %s",
                               failure.getText().c_str());
            }
            return;
        }
        if (!listener_) {
            platform_->log(LOG_ERROR, "[Protocol::handleProtocolModuleRequest] _protocolEventListener not set");
            return;
        }
        // Shared because the application may answer long after this call has returned. The
        // parameters and id are copies, but protocol is a plain pointer, so the request must not
        // be used for answering once this object is destroyed.
        auto request = std::make_shared<IncomingConnectRequest>();
        request->request = params;
        request->id = message.id();
        request->protocol = this;
        // Tested first, so a session id takes precedence over useForMedia. peerParams_ is left
        // alone on this path, and the listener finds the new parameters in the request.
        if (!params.sessionID.empty()) {
            listener_->resumeSessionRequestEvent(request, packetChannel_);
            return;
        }
        // Stored before the event, so getPeerParams already describes the new peer when the
        // listener is called.
        peerParams_ = params.params;
        if (params.useForMedia)
            listener_->detachMediaChannelRequestEvent(request, packetChannel_);
        else
            listener_->connectRequestEvent(request);
        return;
    }
    // Disconnect is a notification: it ends the session through handleDisconnect, and no answer is
    // sent from here.
    if (method == ProtocolNames::Method::disconnect) {
        platform_->log(LOG_INFO, "[Protocol::handleProtocolModuleRequest] is disconnect notification");
        handleDisconnect();
        return;
    }
    platform_->log(LOG_WARNING, "[Protocol::handleProtocolModuleRequest] wrong method name received");
}

} // namespace unifiedprotocol

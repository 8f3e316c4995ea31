/*
 * Plays the base unit's half of the whiteboard exchange over JSON-RPC. An incoming request for a
 * file is checked, copied into a shared holder and handed to the listener, which answers by
 * passing that holder and a resource id to the reply method. Offers and withdrawals of files leave
 * as notifications, independent of any request. Replies and notifications share one send helper
 * that turns engine exceptions into module errors, while error replies go straight to the
 * protocol. The listener has to be set before requests arrive.
 */
#include "unifiedprotocol/modules/white_board_module_server.h"

#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

#include <exception>

namespace unifiedprotocol {

namespace {
constexpr ModuleType kModule = MODULE_WHITEBOARD;
} // namespace

WhiteBoardModuleServer::WhiteBoardModuleServer(Platform* platform, Protocol* protocol) : Module(platform, protocol)
{
}

WhiteBoardModuleServer::~WhiteBoardModuleServer()
{
    if (!listener_)
        return;
    // The listener's code may throw, and an exception that left this destructor would end the
    // process, so both branches stop it here.
    try {
        listener_->moduleRemovedEvent();
    } catch (const std::exception& e) {
        platform_->log(LOG_ERROR, "Error received in WhiteBoardModuleServer deletion: %s", e.what());
    } catch (...) {
        platform_->log(LOG_ERROR, "Error received in WhiteBoardModuleServer deletion");
    }
}

// This role sends replies and notifications but no requests, so there is no reply to match with a
// context.
void WhiteBoardModuleServer::handleResponse(std::string, const JsonRpcMessage&, void*)
{
}

void WhiteBoardModuleServer::handleMessage(const JsonRpcMessage& message, const uint8_t*, uint32_t)
{
    if (message.getType() == JSONRPC_REQUEST)
        handleRequest(message);
    else
        platform_->log(LOG_INFO, "[WhiteBoardModuleServer: handleMessage]: Invalid MessageType Received");
}

void WhiteBoardModuleServer::handleRequest(const JsonRpcMessage& request)
{
    // Reading JSON of the wrong shape makes jsoncpp throw: params given as an array fail in
    // isMember, for instance. The peer then gets an invalid-parameter error with the library's
    // text appended.
    try {
        if (request.method() == WhiteboardNames::Method::startSendingFile)
            handleStartSendingFileRequest(request);
    } catch (const Json::LogicError& e) {
        platform_->log(LOG_ERROR, "[WhiteBoardModuleServer: handleRequest]: error in request parsing = %s", e.what());
        sendErrorMessage(
            ERR_INVALID_PARAMETER_RECEIVED, errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + e.what(), request.id());
    }
}

void WhiteBoardModuleServer::handleStartSendingFileRequest(const JsonRpcMessage& request)
{
    const Json::Value& params = request.params();
    // The type is checked as well as the presence, because asString would turn a number such as 7
    // into "7" instead of failing.
    if (!params.isMember(WhiteboardNames::Member::fileID) || !params[WhiteboardNames::Member::fileID].isString()) {
        sendErrorMessage(
            ERR_INVALID_PARAMETER_RECEIVED, errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED), request.id());
        return;
    }
    // The peer gets its error reply before the throw, which ends the method and reports the same
    // condition to the local caller.
    if (!listener_) {
        sendErrorMessage(
            ERR_MODULE_LISTENER_NOT_CONFIGURED, errorCodeToString(ERR_MODULE_LISTENER_NOT_CONFIGURED), request.id());
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    // Shared ownership lets the listener keep the request and answer after this call returns. The
    // id is copied for the same reason; the module pointer does not keep the module alive.
    auto holder = std::make_shared<IncomingStartSendingFile>();
    holder->fileID = params[WhiteboardNames::Member::fileID].asString();
    holder->module = this;
    holder->id = request.id();
    listener_->startSendingFileRequestEvent(holder);
}

void WhiteBoardModuleServer::send(const JsonRpcMessage& message, const char* operation)
{
    // The operation name serves the log alone. The engine's exception is rethrown as a JsonError
    // tagged with the whiteboard module.
    try {
        protocol_->sendResponseMessage(message);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[WhiteBoardModuleServer: %s] %s", operation, e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
}

void WhiteBoardModuleServer::startSendingFileReply(IncomingStartSendingFile* request, const std::string& resourceID)
{
    if (!request)
        return;
    // Thrown before anything is written, so the request is still unanswered and can be replied to
    // with a proper id.
    if (resourceID.empty())
        throw ParameterNotConfiguredError(kModule, WhiteboardNames::Member::resourceID, UP_LOCATION);
    request->resourceID = resourceID;
    JsonRpcMessage reply;
    reply.setType(JSONRPC_RESULT);
    // JSON-RPC pairs a reply with its request by id: a request with id 5 is answered by a result
    // with id 5.
    reply.setId(request->id);
    Json::Value result(Json::objectValue);
    result[WhiteboardNames::Member::resourceID] = resourceID;
    reply.setResult(result);
    send(reply, "startSendingFileReply");
}

void WhiteBoardModuleServer::sendFileAvailableNotification(const FileAvailableNotificationParams& p)
{
    // The id is the one mandatory field; an empty title or description is sent as it is.
    if (p.fileID.empty())
        throw ParameterNotConfiguredError(kModule, WhiteboardNames::Member::fileID, UP_LOCATION);
    JsonRpcMessage message;
    message.setType(JSONRPC_NOTIFICATION);
    message.setMethod(WhiteboardNames::Method::fileAvailableNotification);
    Json::Value params(Json::objectValue);
    params[WhiteboardNames::Member::fileID] = p.fileID;
    params[WhiteboardNames::Member::fileTitle] = p.fileTitle;
    params[WhiteboardNames::Member::fileDescription] = p.fileDescription;
    message.setParams(params);
    send(message, "sendFileAvailableNotification");
}

void WhiteBoardModuleServer::sendFileRemovedNotification(const FileRemovedNotificationParams& p)
{
    if (p.fileID.empty())
        throw ParameterNotConfiguredError(kModule, WhiteboardNames::Member::fileID, UP_LOCATION);
    // No id is set, as a notification gets no reply: a normal return does not mean that the peer
    // has acted on it.
    JsonRpcMessage message;
    message.setType(JSONRPC_NOTIFICATION);
    message.setMethod(WhiteboardNames::Method::fileRemovedNotification);
    Json::Value params(Json::objectValue);
    params[WhiteboardNames::Member::fileID] = p.fileID;
    params[WhiteboardNames::Member::reason] = p.reason;
    message.setParams(params);
    send(message, "sendFileRemovedNotification");
}

// Public so that a listener can also refuse a request, using the id kept in its holder.
void WhiteBoardModuleServer::sendErrorMessage(ErrorCodes code, const std::string& message, const JsonRpcID& id)
{
    protocol_->sendErrorPacket(code, message, id);
    platform_->log(LOG_INFO, "[WhiteBoardModuleServer: sendErrorMessage]: sending Error Message");
}

} // namespace unifiedprotocol

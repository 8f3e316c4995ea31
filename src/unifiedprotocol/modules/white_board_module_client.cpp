/*
 * Asks the peer to start sending a file and turns its replies and its file notifications into
 * listener events. A call to startSendingFile goes out through the Protocol with this module as
 * the reply's receiver, and the answer comes back through handleResponse with the caller's
 * context. Incoming messages enter at handleMessage, which splits them by type. Both paths end at
 * the one listener, so it must be set before a request is made or a message is delivered: without
 * it they log and raise ListenerNotConfiguredError.
 */
#include "unifiedprotocol/modules/white_board_module_client.h"

#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

#include <exception>

namespace unifiedprotocol {

namespace {

// Passed to every error raised in this file, so that a catcher can tell which module it came from.
constexpr ModuleType kModule = MODULE_WHITEBOARD;

// A member that is present and a string (null is not).
bool readString(const Json::Value& params, const std::string& key, std::string& out)
{
    // Nothing is converted: for the number 5 the result is false and out keeps its earlier value.
    // A null params counts as having no members, but another non-object, such as an array, makes
    // isMember raise Json::LogicError, which the callers have to allow for.
    if (!params.isMember(key) || !params[key].isString())
        return false;
    out = params[key].asString();
    return true;
}

} // namespace

WhiteBoardModuleClient::WhiteBoardModuleClient(Platform* platform, Protocol* protocol) : Module(platform, protocol)
{
}

WhiteBoardModuleClient::~WhiteBoardModuleClient()
{
    // The listener is called one last time here, so it must outlive the module or be cleared first
    // with setEventListener(nullptr). Nothing may escape a destructor, which would end the
    // program, hence the catch for exceptions of any type.
    if (listener_) {
        try {
            listener_->moduleRemovedEvent();
        } catch (const std::exception& e) {
            platform_->log(LOG_ERROR, "Error received in WhiteBoardModule deletion: %s", e.what());
        } catch (...) {
            platform_->log(LOG_ERROR, "Error received in WhiteBoardModuleClient deletion");
        }
    } else {
        platform_->log(LOG_ERROR, "~WhiteBoardModuleClient:: EventListener not configured");
    }
}

void WhiteBoardModuleClient::setEventListener(WhiteBoardModuleClientEventListener* listener)
{
    listener_ = listener;
    platform_->log(
        LOG_INFO, "[WhiteBoardModuleClient: setEventListener]: WhiteBoardModuleClient EventListener has set");
}

void WhiteBoardModuleClient::validateEventListener(const char* operation)
{
    // Checked before a request is built, because its reply could not be handed to anyone.
    if (!listener_) {
        platform_->log(LOG_ERROR, "[WhiteBoardModuleClient: %s]: _eventListener not set", operation);
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
}

void WhiteBoardModuleClient::startSendingFile(const std::string& fileID, void* context)
{
    validateEventListener("startSendingFile");
    if (fileID.empty()) {
        platform_->log(LOG_INFO, "[WhiteBoardClient: startSendingFile]: fileID must be set");
        throw ParameterNotConfiguredError(kModule, WhiteboardNames::Member::fileID, UP_LOCATION);
    }
    JsonRpcMessage message;
    message.setType(JSONRPC_REQUEST);
    message.setMethod(WhiteboardNames::Method::startSendingFile);
    Json::Value params(Json::objectValue);
    params[WhiteboardNames::Member::fileID] = fileID;
    message.setParams(params);
    try {
        // context is not touched here; it returns with the reply, so whatever it points to must
        // stay valid until then. Protocol failures of type JsonRpcException leave as this module's
        // JsonError.
        protocol_->sendRequestMessage(message, this, context);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_INFO, "[WhiteBoardClient: startSendingFile] %s", e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
}

void WhiteBoardModuleClient::handleResponse(std::string method, const JsonRpcMessage& reply, void* context)
{
    try {
        // Replies to other methods are dropped silently. Only errors of the JSON library end here;
        // a missing listener is still reported to the caller by exception.
        if (method == WhiteboardNames::Method::startSendingFile)
            handleStartSendingFileReply(reply, context);
    } catch (const Json::LogicError& e) {
        platform_->log(LOG_ERROR,
            "[WhiteBoardModuleClient: handleResponse]: error in response in response parsing = %s", e.what());
    }
}

void WhiteBoardModuleClient::handleStartSendingFileReply(const JsonRpcMessage& reply, void* context)
{
    StartSendingFileReply record;
    // A refusal reaches the listener through the same event as a success, with record.error filled
    // and no resourceID read, so the listener has to look at the error first.
    if (reply.getType() == JSONRPC_ERROR) {
        parseErrorObject(reply, record.error);
    } else {
        const Json::Value& result = reply.result();
        // isObject comes first because looking up a member in an array would raise. A success
        // without a string resourceID is logged and dropped, and the listener gets no event for
        // that request.
        if (!result.isObject() || !readString(result, WhiteboardNames::Member::resourceID, record.resourceID)) {
            platform_->log(
                LOG_ERROR, "[WhiteBoardModuleClient: handleStartSendingFileReply]: Invalid startSendingFile response");
            return;
        }
    }
    if (!listener_) {
        platform_->log(LOG_WARNING, "[WhiteBoardModuleClient: handleStartSendingFileReply]: _eventListener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    listener_->startSendingFileReplyEvent(record, context);
}

void WhiteBoardModuleClient::handleMessage(const JsonRpcMessage& message, const uint8_t*, uint32_t)
{
    switch (message.getType()) {
    case JSONRPC_REQUEST: handleRequest(message); break;
    case JSONRPC_NOTIFICATION: handleNotification(message); break;
    default: platform_->log(LOG_INFO, "[WhiteBoardModule::handleMessage]: Invalid Message Type Recieved"); break;
    }
}

void WhiteBoardModuleClient::handleRequest(const JsonRpcMessage&)
{
    // Requests are only logged; no answer is sent from here.
    platform_->log(LOG_INFO, "[WhiteBoardModule: handleRequest]: Request Message is not valid for WhiteBoard Client");
}

void WhiteBoardModuleClient::handleNotification(const JsonRpcMessage& notification)
{
    try {
        // Params that are neither an object nor null raise Json::LogicError in the handlers and
        // are dropped here with a log entry. Unknown notifications are ignored.
        if (notification.method() == WhiteboardNames::Method::fileAvailableNotification)
            handleFileAvailableNotification(notification);
        else if (notification.method() == WhiteboardNames::Method::fileRemovedNotification)
            handleFileRemovedNotification(notification);
    } catch (const Json::LogicError& e) {
        platform_->log(
            LOG_ERROR, "[WhiteBoardModuleClient: handleNotification]: error in notification parsing = %s", e.what());
    }
}

void WhiteBoardModuleClient::handleFileAvailableNotification(const JsonRpcMessage& notification)
{
    const Json::Value& params = notification.params();
    FileAvailableNotificationParams record;
    // Only fileID is required, since it identifies the file. With fileID "a7" and fileTitle 5, the
    // title is logged as invalid and left unset, and the event is still raised for "a7".
    if (!readString(params, WhiteboardNames::Member::fileID, record.fileID)) {
        platform_->log(
            LOG_ERROR, "[WhiteBoardModuleClient::handleFileAvailableNotification]: fileID should be string type.");
        return;
    }
    if (!readString(params, WhiteboardNames::Member::fileTitle, record.fileTitle))
        platform_->log(LOG_ERROR, "[WhiteBoardModuleClient::handleFileAvailableNotification]: Invalid fileTitle");
    if (!readString(params, WhiteboardNames::Member::fileDescription, record.fileDescription))
        platform_->log(LOG_ERROR, "[WhiteBoardModuleClient::handleFileAvailableNotification]: Invalid fileDescription");
    if (!listener_) {
        platform_->log(
            LOG_ERROR, "[WhiteBoardModuleClient::handleFileAvailableNotification]: _clientEventListener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    listener_->fileAvailableNotificationEvent(record);
}

void WhiteBoardModuleClient::handleFileRemovedNotification(const JsonRpcMessage& notification)
{
    const Json::Value& params = notification.params();
    FileRemovedNotificationParams record;
    if (!readString(params, WhiteboardNames::Member::fileID, record.fileID)) {
        platform_->log(
            LOG_ERROR, "[WhiteBoardModuleClient::handleFileRemovedNotification]: fileID should be string type.");
        return;
    }
    // A missing reason does not hold back the event, so the listener still learns that the file is
    // gone.
    if (!readString(params, WhiteboardNames::Member::reason, record.reason))
        platform_->log(LOG_ERROR, "[WhiteBoardModuleClient::handleFileRemovedNotification]: Invalid Reason");
    if (!listener_) {
        platform_->log(
            LOG_ERROR, "[WhiteBoardModuleClient::handleFileRemovedNotification]: _clientEventListener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    listener_->fileRemovedNotificationEvent(record);
}

} // namespace unifiedprotocol

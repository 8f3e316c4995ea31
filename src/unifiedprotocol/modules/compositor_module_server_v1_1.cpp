/*
 * Routes incoming compositor messages by type and method name, hands share requests and thumbnails
 * to the 1.1 listener as events, and sends replies, notifications and thumbnail requests the other
 * way. Requests and responses with other method names fall through to the base class, while other
 * notifications are logged and dropped. A share request stays with the application until
 * methodReply answers it; that answer records the shared ID which updateSharedSourceLayout later
 * insists on. The events here go through listenerV1_1_, so setEventListener has to succeed before
 * messages arrive.
 */
#include "unifiedprotocol/modules/compositor_module_server_v1_1.h"

#include "unifiedprotocol/engine/json_readers.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"
#include "unifiedprotocol/modules/compositor_support.h"

namespace unifiedprotocol {

namespace Method = CompositorNames::Method;
namespace MethodV1_1 = CompositorNamesV1_1::Method;
namespace MemberV1_1 = CompositorNamesV1_1::Member;
using compositor::unsignedValue;

namespace {
constexpr ModuleType kModule = MODULE_COMPOSITOR;
} // namespace

CompositorModuleServerV1_1::CompositorModuleServerV1_1(Platform* platform, Protocol* protocol)
    : CompositorModuleServer(platform, protocol)
{
}

// Tells the listener that the module is going away, so the listener must still be alive at this
// point. Both handlers are needed because an exception that leaves a destructor ends the program.
CompositorModuleServerV1_1::~CompositorModuleServerV1_1()
{
    if (listenerV1_1_) {
        try {
            listenerV1_1_->moduleRemovedEvent();
        } catch (const std::exception& error) {
            platform_->log(LOG_ERROR, "Error received in CompositorModuleServerV1_1 deletion: %s", error.what());
        } catch (...) {
            platform_->log(LOG_ERROR, "Error received in CompositorModuleServerV1_1 deletion");
        }
    } else {
        platform_->log(LOG_ERROR, "~CompositorModuleServerV1_1:: EventListener not configured");
    }
}

void CompositorModuleServerV1_1::setEventListener(CompositorModuleServerEventListener* listener)
{
    // The cast result is stored before the check, so a listener of the wrong type throws and also
    // leaves listenerV1_1_ null, dropping the one set earlier. Passing null clears the listener
    // without an error.
    listenerV1_1_ = dynamic_cast<CompositorModuleServerEventListenerV1_1*>(listener);
    if (listener && !listenerV1_1_)
        throw ListenerNotConfiguredError(kModule, "Invalid listener configuration", UP_LOCATION);
}

CompositorModuleServer::CompositorModuleServerEventListener* CompositorModuleServerV1_1::getEventListener()
{
    return listenerV1_1_;
}

// Gives the event paths a pointer they can use without a null check, since a missing listener
// throws here instead of returning.
CompositorModuleServerV1_1::CompositorModuleServerEventListenerV1_1* CompositorModuleServerV1_1::requireListenerV1_1()
{
    if (!listenerV1_1_) {
        platform_->log(LOG_ERROR, "[CompositorModuleServerV1_1] listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    return listenerV1_1_;
}

void CompositorModuleServerV1_1::handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length)
{
    // The binary part is passed on for notifications only; a request loses it here. Results don't
    // belong on this path, because answers to this module's own requests are processed in
    // handleResponse.
    switch (message.getType()) {
    case JSONRPC_REQUEST: handleRequest(message); break;
    case JSONRPC_NOTIFICATION: handleNotification(message, binary, length); break;
    default: platform_->log(LOG_INFO, "[CompositorModuleServerV1_1::handleMessage]: Invalid Message type Received"); break;
    }
}

// A Json::LogicError, which jsoncpp throws when a value is used as the wrong type, ends in the
// log: a JSON-RPC notification has no ID, so there is nothing to send an error back to.
void CompositorModuleServerV1_1::handleNotification(const JsonRpcMessage& message, const uint8_t* binary,
                                                    uint32_t length)
{
    platform_->log(LOG_INFO, "[CompositorModuleServerV1_1::handleNotification] %s", message.method().c_str());
    try {
        if (message.method() == Method::senderNotification)
            handleSenderNotification(message);
        else if (message.method() == MethodV1_1::thumbnailNotification)
            handleThumbnailNotification(message, binary, length);
    } catch (const Json::LogicError& error) {
        platform_->log(LOG_ERROR, "[CompositorModuleServerV1_1::handleNotification] %s", error.what());
    }
}

// Treats the source ID and the image as mandatory and the remaining fields as optional. A
// notification without a usable source ID or image is logged and dropped before the listener is
// looked up.
void CompositorModuleServerV1_1::handleThumbnailNotification(const JsonRpcMessage& message, const uint8_t* binary,
                                                             uint32_t length)
{
    const Json::Value& params = message.params();
    ThumbnailNotificationParams thumbnail;
    std::string error;
    if (params.isMember(MemberV1_1::sourceID))
        readJsonString(params, MemberV1_1::sourceID, thumbnail.sourceID, error);
    else
        error += "SourceID required:";
    // Tested before the optional fields are read, because they append to the same error string.
    // After this point a non-empty text is only logged and the thumbnail still goes on.
    if (!error.empty()) {
        platform_->log(LOG_ERROR,
                       "[CompositorModuleServerV1_1::handleThumbnailNotification]: invalid parameter receieved = %s",
                       error.c_str());
        return;
    }
    readJsonUInt(params, MemberV1_1::horResolution, thumbnail.horResolution, error);
    readJsonUInt(params, MemberV1_1::verResolution, thumbnail.verResolution, error);
    std::string mimeType;
    readJsonString(params, MemberV1_1::mimeType, mimeType, error);
    thumbnail.mimeType = stringToMimeType(mimeType);
    if (!error.empty())
        platform_->log(LOG_ROUTINE, "[CompositorModuleServerV1_1::handleThumbnailNotification] %s", error.c_str());
    if (length == 0 || !binary) {
        platform_->log(LOG_ERROR, "[CompositorModuleServerV1_1::handleThumbnailNotification] no image");
        return;
    }
    // The pointer is handed over without a copy, so a listener that needs the image after the
    // event returns must copy length bytes itself.
    requireListenerV1_1()->thumbnailNotificationEvent(thumbnail, length, binary);
}

void CompositorModuleServerV1_1::handleRequest(const JsonRpcMessage& message)
{
    platform_->log(LOG_INFO, "[CompositorModuleServerV1_1::handleRequest] %s", message.method().c_str());
    try {
        // shareSource is picked out here so that it always reaches the 1.1 handler, whose request
        // type accepts a reply with a source state.
        if (message.method() == Method::shareSource)
            handleShareSourceRequest(message);
        else
            CompositorModuleServer::handleRequest(message);
    } catch (const Json::LogicError& error) {
        // Unlike a bad notification, a bad request is answered: the peer gets the error code's
        // text followed by the jsoncpp message, under the ID of its own request.
        platform_->log(LOG_ERROR, "[CompositorModuleServerV1_1::handleRequest] %s", error.what());
        sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED,
                         errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + error.what(), message.id());
    }
}

void CompositorModuleServerV1_1::handleShareSourceRequest(const JsonRpcMessage& message)
{
    auto request = std::make_shared<ShareRequestV1_1>();
    if (!readShareSourceParams(message, request->params))
        return;
    requireListener(message);
    // The ID is what methodReply later sends back, so it has to be filled in before the event. The
    // module pointer is a plain one, so holding the request does not keep this module alive.
    request->module = this;
    request->id = message.id();
    listenerV1_1_->shareSourceRequestEvent(request);
}

// Answers a held share request. A null request is ignored, and an empty shared ID throws before
// anything is sent, so the caller can still answer the same request with a corrected reply.
void CompositorModuleServerV1_1::methodReply(std::shared_ptr<ShareRequestV1_1> request, const ShareSourceReplyV1_1& reply)
{
    if (!request)
        return;
    if (reply.sharedSourceID.empty()) {
        platform_->log(LOG_INFO, "[CompositorModuleServerV1_1::methodReply] sharedSourceID not set");
        throw ParameterNotConfiguredError(kModule, MemberV1_1::sharedSourceID, UP_LOCATION);
    }
    Json::Value result(Json::objectValue);
    result[MemberV1_1::sharedSourceID] = reply.sharedSourceID;
    result[MemberV1_1::sourceState] = sourceStateToString(reply.sourceState);
    compositor::sendResult(platform_, protocol_, request->id, result, "CompositorModuleServerV1_1::methodReply");
    // Recorded only after sendResult returns, because a failed send throws JsonError and must not
    // leave an ID the peer never received. For example, a request for source "cam" answered with
    // "s1" stores "s1" -> "cam", and updateSharedSourceLayout then accepts "s1". Reusing "s1" for
    // another source overwrites the entry.
    sharedSources_[reply.sharedSourceID] = request->params.sourceID;
    platform_->log(LOG_INFO, "[CompositorModuleServerV1_1::methodReply] shareSource answered");
}

void CompositorModuleServerV1_1::updateSharedSourceLayout(const SourceLayoutParams& r)
{
    if (r.sharedSourceID.empty()) {
        platform_->log(LOG_ERROR, "[CompositorModuleServerV1_1::updateSharedSourceLayout] no shared source");
        throw ParameterNotConfiguredError(kModule, "sharedSourcesD", UP_LOCATION);
    }
    // Only IDs present in sharedSources_ may be announced, so a layout update has to follow the
    // methodReply that handed out the ID.
    if (!sharedSources_.count(r.sharedSourceID)) {
        platform_->log(LOG_INFO, "[CompositorModuleServerV1_1::updateSharedSourceLayout] unknown shared source");
        throw InvalidParameterError(kModule, MemberV1_1::sharedSourceID, r.sharedSourceID, UP_LOCATION);
    }
    Json::Value params(Json::objectValue);
    params[MemberV1_1::sharedSourceID] = r.sharedSourceID;
    params[MemberV1_1::sharedLayout] = layoutOptionToString(r.layout);
    try {
        compositor::sendNotification(platform_, protocol_, MethodV1_1::sourceLayoutNotification, params,
                                     "CompositorModuleServerV1_1::updateSharedSourceLayout");
        platform_->log(LOG_ROUTINE, "[CompositorModuleServerV1_1::updateSharedSourceLayout] sent");
    } catch (const JsonError&) {
        // Already logged with its full text; a lost notification is not the caller's failure.
    }
}

// Checked against registeredSources_ by source ID, not against the shared IDs that layout updates
// use. An empty or unknown ID throws to the caller, whereas a failed send does not.
void CompositorModuleServerV1_1::sourceStateNotification(const SourceStateParams& r)
{
    if (r.sourceID.empty()) {
        platform_->log(LOG_ERROR, "[CompositorModuleServerV1_1::sourceStateNotification] no source");
        throw ParameterNotConfiguredError(kModule, MemberV1_1::sourceID, UP_LOCATION);
    }
    if (!registeredSources_.count(r.sourceID)) {
        platform_->log(LOG_INFO, "[CompositorModuleServerV1_1::sourceStateNotification] unknown source");
        throw InvalidParameterError(kModule, MemberV1_1::sourceID, r.sourceID, UP_LOCATION);
    }
    Json::Value params(Json::objectValue);
    params[MemberV1_1::sourceID] = r.sourceID;
    params[MemberV1_1::sourceState] = sourceStateToString(r.sourceState);
    // sendNotification has already logged the failure when JsonError arrives here, so the
    // exception is dropped and the caller carries on.
    try {
        compositor::sendNotification(platform_, protocol_, MethodV1_1::sourceStateNotification, params,
                                     "CompositorModuleServerV1_1::sourceStateNotification");
        platform_->log(LOG_ROUTINE, "[CompositorModuleServerV1_1::sourceStateNotification] sent");
    } catch (const JsonError&) {
    }
}

// Sends every field of the record, so untouched values go out as their defaults, such as 500 for
// both resolutions and the interval. A failed send reaches the caller as JsonError. The context
// comes back with the reply event, which lets the caller match an answer to its request.
void CompositorModuleServerV1_1::registerSourceForThumbnails(const RegisterSourceForThumbnailParams& p, void* context)
{
    Json::Value params(Json::objectValue);
    params[MemberV1_1::sourceID] = p.sourceID;
    params[MemberV1_1::horResolution] = unsignedValue(p.horResolution);
    params[MemberV1_1::verResolution] = unsignedValue(p.verResolution);
    params[MemberV1_1::timeInterval] = unsignedValue(p.timeInterval);
    params[MemberV1_1::mimeType] = mimeTypeToString(p.mimeType);
    compositor::sendRequest(platform_, protocol_, this, MethodV1_1::registerSourceForThumbnails, params, context,
                            "CompositorModuleServerV1_1::registerSourceForThumbnails");
}

void CompositorModuleServerV1_1::unregisterSourceForThumbnails(const UnRegisterSourceForThumbnailParams& p,
                                                               void* context)
{
    Json::Value params(Json::objectValue);
    params[MemberV1_1::sourceID] = p.sourceID;
    compositor::sendRequest(platform_, protocol_, this, MethodV1_1::unregisterSourceForThumbnails, params, context,
                            "CompositorModuleServerV1_1::unregisterSourceForThumbnails");
}

// The method argument names the request being answered, and it selects the reply handler. A
// Json::LogicError is only logged, since a response is not itself answered.
void CompositorModuleServerV1_1::handleResponse(std::string method, const JsonRpcMessage& reply, void* context)
{
    platform_->log(LOG_ROUTINE, "[CompositorModuleServerV1_1::handleResponse] %s", method.c_str());
    try {
        if (method == MethodV1_1::registerSourceForThumbnails)
            handleRegisterSourceForThumbnailReply(reply, context);
        else if (method == MethodV1_1::unregisterSourceForThumbnails)
            handleUnregisterSourceForThumbnailReply(reply, context);
        else
            CompositorModuleServer::handleResponse(method, reply, context);
    } catch (const Json::LogicError& error) {
        platform_->log(LOG_ERROR, "[CompositorModuleServerV1_1::handleResponse] %s", error.what());
    }
}

void CompositorModuleServerV1_1::handleRegisterSourceForThumbnailReply(const JsonRpcMessage& reply, void* context)
{
    // The reply is parsed before the listener is fetched, so a malformed one raises no event. A
    // peer's refusal is meant to travel inside the ErrorParams record.
    const ErrorParams result = readOkReply(reply);
    requireListenerV1_1()->registerSourceForThumbnailsReplyEvent(result, context);
}

void CompositorModuleServerV1_1::handleUnregisterSourceForThumbnailReply(const JsonRpcMessage& reply, void* context)
{
    const ErrorParams result = readOkReply(reply);
    requireListenerV1_1()->unregisterSourceForThumbnailsReplyEvent(result, context);
}

} // namespace unifiedprotocol

/*
 * Adds thumbnails, layout and state notifications, and a share reply with a source state to the
 * base compositor client. Incoming messages are chosen by method name: the added ones are handled
 * here, while other requests and replies go on to the base class. Both classes work on the same
 * tables of pending and shared sources. The listener must be set before traffic arrives, because
 * most handlers end by calling it and several throw without one. In the other direction,
 * sendThumbnail checks an image and sends it beside its JSON text, and methodReply answers a
 * thumbnail request that the listener was given.
 */
#include "unifiedprotocol/modules/compositor_module_client_v1_1.h"

#include "unifiedprotocol/engine/default_packet_channel.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"
#include "unifiedprotocol/modules/compositor_support.h"

#include <json/value.h>

namespace unifiedprotocol {

namespace Method = CompositorNames::Method;
namespace Member = CompositorNames::Member;
namespace MethodV1_1 = CompositorNamesV1_1::Method;
namespace MemberV1_1 = CompositorNamesV1_1::Member;
using compositor::isRequiredString;
using compositor::unsignedValue;

namespace {
constexpr ModuleType kModule = MODULE_COMPOSITOR;
// Shared by the two refusals in sendThumbnail, bad image arguments and a packet that is too large,
// so both name the same parameter to the caller.
const char kBinaryParameter[] = "binarySize or binary";
const char kBinaryValue[] = "invalid size/ invalid binary";
} // namespace

CompositorModuleClientV1_1::CompositorModuleClientV1_1(Platform* platform, Protocol* protocol)
    : CompositorModuleClient(platform, protocol)
{
}

// Tells the listener that the client is going away while the client's members still exist. The
// pointer is used here for the last time, so the listener must still be alive or have been cleared
// with setEventListener(nullptr). Both catches are needed: a destructor is noexcept by default,
// and an exception that left it would end the program.
CompositorModuleClientV1_1::~CompositorModuleClientV1_1()
{
    if (listenerV1_1_) {
        try {
            listenerV1_1_->moduleRemovedEvent();
        } catch (const std::exception& error) {
            platform_->log(LOG_ERROR, "Error received in CompositorModuleClientV1_1 deletion: %s", error.what());
        } catch (...) {
            platform_->log(LOG_ERROR, "Error received in CompositorModuleClientV1_1 deletion");
        }
    } else {
        platform_->log(LOG_ERROR, "~CompositorModuleClientV1_1:: EventListener not configured");
    }
}

// Accepts only a listener that implements the V1_1 interface, so a non-null listenerV1_1_ can be
// called without further checks. Null is allowed and clears the listener. The member is assigned
// before the test, so after a listener of the wrong type is refused none is set, not even the
// previous one.
void CompositorModuleClientV1_1::setEventListener(CompositorModuleClientEventListener* listener)
{
    listenerV1_1_ = dynamic_cast<CompositorModuleClientEventListenerV1_1*>(listener);
    if (listener && !listenerV1_1_)
        throw ListenerNotConfiguredError(kModule, "Invalid listener configuration", UP_LOCATION);
}

// The handlers inherited from the base class ask for their listener through this name. It yields
// the V1_1 listener as its base type, and null stays null, which those handlers test for.
CompositorModuleClient::CompositorModuleClientEventListener* CompositorModuleClientV1_1::getEventListener()
{
    return listenerV1_1_;
}

// Checks the image, then the source, then the total packet size, and sends only if all three pass.
// Bad arguments are reported by exceptions. A JsonRpcException raised while the text is built or
// sent is only logged, so a normal return does not prove that the thumbnail left.
void CompositorModuleClientV1_1::sendThumbnail(const ThumbnailNotificationParams& p, uint32_t binarySize,
                                               const uint8_t* binary)
{
    // An image of exactly kMaxThumbnailSize bytes is still accepted. The pointer is tested as well
    // as the size, because a size with no data behind it cannot be sent.
    if (binarySize == 0 || binarySize > kMaxThumbnailSize || !binary) {
        platform_->log(LOG_INFO, "[CompositorModuleClientV1_1::sendThumbnail] invalid image of %u bytes", binarySize);
        throw InvalidParameterError(kModule, kBinaryParameter, kBinaryValue, UP_LOCATION);
    }
    if (p.sourceID.empty()) {
        platform_->log(LOG_ERROR, "[CompositorModuleClientV1_1::sendThumbnail] sourceID not set");
        throw ParameterNotConfiguredError(kModule, MemberV1_1::sourceID, UP_LOCATION);
    }
    // Images go out only for sources listed in registeredSources_. An ID that is merely non-empty
    // is not enough.
    if (!registeredSources_.count(p.sourceID)) {
        platform_->log(LOG_INFO, "[CompositorModuleClientV1_1::sendThumbnail] unknown source %s", p.sourceID.c_str());
        throw InvalidParameterError(kModule, MemberV1_1::sourceID, p.sourceID, UP_LOCATION);
    }
    JsonRpcMessage message;
    // A notification has no id and gets no reply, so nothing is recorded in the pending tables for
    // it.
    message.setType(JSONRPC_NOTIFICATION);
    message.setMethod(MethodV1_1::thumbnailNotification);
    Json::Value params(Json::objectValue);
    params[MemberV1_1::sourceID] = p.sourceID;
    params[MemberV1_1::horResolution] = unsignedValue(p.horResolution);
    params[MemberV1_1::verResolution] = unsignedValue(p.verResolution);
    params[MemberV1_1::mimeType] = mimeTypeToString(p.mimeType);
    message.setParams(params);
    // The message must be complete at this point, because the size of its text is part of the
    // limit. The sum is made in 64 bits so that it cannot wrap: a text of 200 bytes and an image
    // of 1000 give 1200, which is compared with kMaxBodySize. A sum equal to the limit passes.
    try {
        // A receiver drops a packet whose text and image exceed its body
        // limit and loses its place in the stream; such a thumbnail is
        // refused here instead.
        const uint64_t body = static_cast<uint64_t>(message.toString().size()) + binarySize;
        if (body > DefaultPacketChannel::kMaxBodySize) {
            // The cast matches the argument to %llu, since uint64_t is a different underlying type
            // on some platforms.
            platform_->log(LOG_INFO, "[CompositorModuleClientV1_1::sendThumbnail] packet of %llu bytes refused",
                           static_cast<unsigned long long>(body));
            throw InvalidParameterError(kModule, kBinaryParameter, kBinaryValue, UP_LOCATION);
        }
        protocol_->sendResponseMessage(message, binary, binarySize);
        platform_->log(LOG_ROUTINE, "[CompositorModuleClientV1_1::sendThumbnail] sent %u bytes", binarySize);
    } catch (const JsonRpcException& error) {
        platform_->log(LOG_WARNING, "[CompositorModuleClientV1_1::sendThumbnail] %s", error.getText().c_str());
    }
}

// The overload is chosen by the request type, so the listener passes back the pointer it was
// given. The reply is sent under the id saved in that request. A null pointer is ignored and
// nothing is sent.
void CompositorModuleClientV1_1::methodReply(
    std::shared_ptr<IncomingCompositorRequestV1_1<UnRegisterSourceForThumbnailParams>> request)
{
    if (!request)
        return;
    compositor::sendResult(platform_, protocol_, request->id, Json::Value("OK"), "methodReply");
    platform_->log(LOG_INFO, "[CompositorModuleClientV1_1::methodReply] unregister answered");
}

// Sends the same "OK" result as the overload above, under the id of the registration request, and
// also ignores null.
void CompositorModuleClientV1_1::methodReply(
    std::shared_ptr<IncomingCompositorRequestV1_1<RegisterSourceForThumbnailParams>> request)
{
    if (!request)
        return;
    compositor::sendResult(platform_, protocol_, request->id, Json::Value("OK"), "methodReply");
    platform_->log(LOG_INFO, "[CompositorModuleClientV1_1::methodReply] register answered");
}

// Unlike handleRequest and handleResponse, this does not fall back to the base class, so the two
// base notifications are listed here as well. One added to the base must be added here too. A
// method that matches none of the names is only logged.
void CompositorModuleClientV1_1::handleNotification(const JsonRpcMessage& message)
{
    platform_->log(LOG_INFO, "[CompositorModuleClientV1_1::handleNotification] %s", message.method().c_str());
    try {
        if (message.method() == Method::receiverNotification)
            handleReceiverNotification(message);
        else if (message.method() == Method::sourcesUnsharedNotification)
            handleSourcesUnsharedNotification(message);
        else if (message.method() == MethodV1_1::sourceLayoutNotification)
            handleSourceLayoutNotification(message);
        else if (message.method() == MethodV1_1::sourceStateNotification)
            handleSourceStateNotification(message);
    } catch (const Json::LogicError& error) {
        platform_->log(LOG_ERROR, "[CompositorModuleClientV1_1::handleNotification]: error in notification parsing = %s",
                       error.what());
    }
}

// Both texts are mandatory, and without either the notification is logged and dropped. The layout
// text becomes an enum value before the listener sees it. A missing listener is logged and then
// thrown as an error.
void CompositorModuleClientV1_1::handleSourceLayoutNotification(const JsonRpcMessage& message)
{
    const Json::Value& params = message.params();
    if (!isRequiredString(params, MemberV1_1::sharedSourceID)) {
        platform_->log(LOG_ERROR,
                       "[CompositorModule: handleSourceLayoutNotification]: sharedSourceID should be string type.");
        return;
    }
    if (!isRequiredString(params, MemberV1_1::sharedLayout)) {
        platform_->log(LOG_ERROR, "[CompositorModule: handleSourceLayoutNotification]: sharedLayout should be string type.");
        return;
    }
    SourceLayoutParams layout;
    layout.sharedSourceID = params[MemberV1_1::sharedSourceID].asString();
    layout.layout = stringToLayoutOption(params[MemberV1_1::sharedLayout].asString());
    if (!listenerV1_1_) {
        platform_->log(LOG_ERROR, "[CompositorModule: handleSourceLayoutNotification]: listener not set.");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    listenerV1_1_->sourceLayoutNotificationEvent(layout);
}

// Only sourceID is mandatory. A missing or unusable sourceState is logged, and the listener is
// still called, with the state at its initial value. Without a listener this handler logs and
// returns, where handleSourceLayoutNotification throws.
void CompositorModuleClientV1_1::handleSourceStateNotification(const JsonRpcMessage& message)
{
    const Json::Value& params = message.params();
    if (!isRequiredString(params, MemberV1_1::sourceID)) {
        platform_->log(LOG_ERROR, "[CompositorModule: handlesourceStateNotification]: sourceID should be string type.");
        return;
    }
    SourceStateParams state;
    state.sourceID = params[MemberV1_1::sourceID].asString();
    if (isRequiredString(params, MemberV1_1::sourceState))
        state.sourceState = stringToSourceState(params[MemberV1_1::sourceState].asString());
    else
        platform_->log(LOG_ERROR, "[CompositorModule: handlesourceStateNotification]: sourceState should be string type.");
    if (!listenerV1_1_) {
        platform_->log(LOG_ERROR, "[CompositorModule: handlesourceStateNotification]: _clientEventListner1 not set.");
        return;
    }
    listenerV1_1_->sourceStateNotificationEvent(state);
}

void CompositorModuleClientV1_1::handleRequest(const JsonRpcMessage& message)
{
    platform_->log(LOG_INFO, "[CompositorModuleClientV1_1::handleRequest] %s", message.method().c_str());
    // The base handleRequest catches its own Json::LogicError and answers it, so the catch below
    // serves the two thumbnail requests and such a failure is not answered twice.
    try {
        if (message.method() == MethodV1_1::registerSourceForThumbnails)
            handleRegisterSourceForThumbnailsRequest(message);
        else if (message.method() == MethodV1_1::unregisterSourceForThumbnails)
            handleUnregisterSourceForThumbnailsRequest(message);
        else
            CompositorModuleClient::handleRequest(message);
    } catch (const Json::LogicError& error) {
        platform_->log(LOG_ERROR, "[CompositorModuleClientV1_1::handleRequest] %s", error.what());
        sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED,
                         errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + error.what(), message.id());
    }
}

// On false the error reply has already been sent, so the caller must return without answering
// again.
bool CompositorModuleClientV1_1::checkThumbnailSourceID(const JsonRpcMessage& message)
{
    if (isRequiredString(message.params(), MemberV1_1::sourceID))
        return true;
    platform_->log(LOG_ERROR, "[CompositorModuleClientV1_1] thumbnail request without sourceID");
    sendErrorMessage(ERR_REQUIRED_PARAMETER_NOT_RECEIVED,
                     errorCodeToString(ERR_REQUIRED_PARAMETER_NOT_RECEIVED) + ":sourceId parameter is invalid",
                     message.id());
    return false;
}

// Does not return null: without a listener it answers the receiver with an error and then throws.
// Callers can therefore use the result directly, but must call this only for requests, because it
// sends a reply under the message id.
CompositorModuleClientV1_1::CompositorModuleClientEventListenerV1_1*
CompositorModuleClientV1_1::requireListenerForRequest(const JsonRpcMessage& message)
{
    if (!listenerV1_1_) {
        platform_->log(LOG_ERROR, "[CompositorModuleClientV1_1] listener not set");
        sendErrorMessage(ERR_MODULE_LISTENER_NOT_CONFIGURED, errorCodeToString(ERR_MODULE_LISTENER_NOT_CONFIGURED),
                         message.id());
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    return listenerV1_1_;
}

// The fields are converted before the listener is required, so a malformed request is answered as
// a parameter error even when no listener is set. The filled request goes to the listener in a
// shared pointer, and the answer follows through methodReply.
void CompositorModuleClientV1_1::handleRegisterSourceForThumbnailsRequest(const JsonRpcMessage& message)
{
    if (!checkThumbnailSourceID(message))
        return;
    const Json::Value& params = message.params();
    auto request = std::make_shared<IncomingCompositorRequestV1_1<RegisterSourceForThumbnailParams>>();
    RegisterSourceForThumbnailParams& record = request->params;
    record.sourceID = params[MemberV1_1::sourceID].asString();
    // The JSON library's own conversions: missing or null gives 0, and a kind
    // it cannot convert raises its logic error (answered with 1004).
    record.horResolution = params[MemberV1_1::horResolution].asUInt();
    // The conversion is lenient with numbers and strict with texts: 12.7 becomes 12 and true
    // becomes 1, while -1 and "320" in quotes raise the logic error.
    record.verResolution = params[MemberV1_1::verResolution].asUInt();
    record.timeInterval = params[MemberV1_1::timeInterval].asUInt();
    // A missing mimeType is read as an empty text and still goes through the converter.
    record.mimeType = stringToMimeType(params[MemberV1_1::mimeType].asString());
    request->module = this;
    request->id = message.id();
    requireListenerForRequest(message)->registerSourceForThumbnailsRequestEvent(request);
}

// Needs nothing but the source ID, which has already been checked, so no further field can make
// the request fail.
void CompositorModuleClientV1_1::handleUnregisterSourceForThumbnailsRequest(const JsonRpcMessage& message)
{
    if (!checkThumbnailSourceID(message))
        return;
    auto request = std::make_shared<IncomingCompositorRequestV1_1<UnRegisterSourceForThumbnailParams>>();
    request->params.sourceID = message.params()[MemberV1_1::sourceID].asString();
    request->module = this;
    request->id = message.id();
    requireListenerForRequest(message)->unregisterSourceForThumbnailsRequestEvent(request);
}

void CompositorModuleClientV1_1::handleResponse(std::string method, const JsonRpcMessage& reply, void* context)
{
    platform_->log(LOG_ROUTINE, "[CompositorModuleClientV1_1::handleResponse] %s", method.c_str());
    // The shareSource reply is handled here because its result also holds a source state, which
    // needs the V1_1 reply type. Names not matched here go to the base class, which has its own
    // catch for JSON errors.
    try {
        if (method == Method::shareSource)
            handleShareSourceReply(reply, context);
        else if (method == Method::setupSource)
            handleSetupSourceReply(reply, context);
        else
            CompositorModuleClient::handleResponse(method, reply, context);
    } catch (const Json::LogicError& error) {
        platform_->log(LOG_ERROR, "[CompositorModuleClientV1_1::handleResponse]: Error in response parsing = %s",
                       error.what());
    }
}

// Does the work of the base handler and adds the source state. The link from shared ID to source
// is made in the same way, through the entry pending under the reply's id.
void CompositorModuleClientV1_1::handleShareSourceReply(const JsonRpcMessage& reply, void* context)
{
    ShareSourceReplyV1_1 result;
    if (reply.getType() == JSONRPC_ERROR) {
        parseErrorReply(reply, result);
    } else {
        const Json::Value& values = reply.result();
        const Json::Value& shared = values[MemberV1_1::sharedSourceID];
        if (shared.isString()) {
            result.sharedSourceID = shared.asString();
            // The state is converted before sharedSources_ is written, so a state that cannot be
            // read as text, such as an object, raises the logic error before a shared source is
            // recorded. A missing state is read as an empty text.
            result.sourceState = stringToSourceState(values[MemberV1_1::sourceState].asString());
            auto pending = pendingSourceIds_.find(reply.id());
            sharedSources_[result.sharedSourceID] = pending == pendingSourceIds_.end() ? std::string() : pending->second;
        } else {
            result.received = true;
            result.message = " :Invalid sharedSourceID received";
        }
    }
    // Runs for error replies as well, and before the listener test, so that the throw below cannot
    // leave the entry behind.
    pendingSourceIds_.erase(reply.id());
    if (!listenerV1_1_) {
        platform_->log(LOG_ERROR, "[CompositorModuleClientV1_1::handleShareSourceReply] listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    listenerV1_1_->shareSourceReplyEvent(result, context);
}

} // namespace unifiedprotocol

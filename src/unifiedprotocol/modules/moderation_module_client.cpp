/*
 * Sends the moderator's requests to the receiver and turns the replies into listener events. A
 * request method checks the listener and its arguments, builds a JSON-RPC message and passes it to
 * the protocol together with this module and the caller's context. Replies enter through
 * handleResponse, which picks a handler by method name; the handler reduces the reply to a record
 * and calls the listener. Two pieces of state link requests and replies: the pending flag, which
 * allows one start at a time, and the current moderation id, which a stop request must name.
 */
#include "unifiedprotocol/modules/moderation_module_client.h"

#include "unifiedprotocol/engine/json_readers.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

#include <exception>

namespace unifiedprotocol {

namespace {
// Names this module in the errors thrown below.
constexpr ModuleType kModule = MODULE_MODERATION;
} // namespace

// ---------------------------------------------------------------------------
// IncomingSendThumbnail

ModerationModuleClient::IncomingSendThumbnail::IncomingSendThumbnail(
    ModerationSendThumbnailParams p, ModerationModuleClient* module, JsonRpcID id)
    : params(std::move(p)), module_(module), id_(std::move(id))
{
}

// The id doubles as the state of the request: while it holds the received id the request is open,
// and a null id means it has been answered. A second call therefore throws before it reaches the
// protocol.
void ModerationModuleClient::IncomingSendThumbnail::sendReply()
{
    if (id_.getType() == JSONRPC_ID_NULL) {
        throw InvalidOperationError(kModule, "Reply/error already sent for this request", UP_LOCATION);
    }
    // Throws JsonError when the send fails, which skips the reset of the id below. The module is
    // reached through a plain pointer, so it must still exist here.
    module_->sendThumbnailReply(this);
    // Only a reply that went out marks the request as answered; a failed send
    // may be retried.
    id_ = JsonRpcID();
}

// ---------------------------------------------------------------------------
// Construction

ModerationModuleClient::ModerationModuleClient(Platform* platform, Protocol* protocol) : Module(platform, protocol)
{
}

// Tells the listener that the module is going away. Whatever the listener throws is caught and
// logged, because an exception leaving a destructor ends the program.
ModerationModuleClient::~ModerationModuleClient()
{
    if (listener_ != nullptr) {
        try {
            listener_->moduleRemovedEvent();
        } catch (const std::exception& e) {
            platform_->log(LOG_ERROR, "Error received in ModerationModuleClient deletion: %s", e.what());
        } catch (...) {
            platform_->log(LOG_ERROR, "Error received in ModerationModuleClient deletion");
        }
    } else {
        platform_->log(LOG_ERROR, "~ModerationModuleClient:: EventListener not configured");
    }
}

// Keeps the bare pointer without taking ownership. The destructor still calls the listener, so it
// must outlive the module or be replaced with null first. Null is accepted, but the request
// methods then throw.
void ModerationModuleClient::setEventListener(ModerationModuleClientEventListener* listener)
{
    listener_ = listener;
}

ModerationModuleClient::ModerationModuleClientEventListener* ModerationModuleClient::getEventListener() const
{
    return listener_;
}

// Called by the six request methods before they build anything, so that no request goes out whose
// reply would have nobody to receive it. The operation name serves only the log line.
void ModerationModuleClient::validateEventListener(const char* operation)
{
    if (listener_ == nullptr) {
        platform_->log(LOG_ERROR, "[ModerationModuleClient::%s]: EventListener not configured", operation);
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
}

// ---------------------------------------------------------------------------
// Requests to the receiver

void ModerationModuleClient::sendRequest(JsonRpcMessage& message, void* context, const char* operation)
{
    // Common exit of the request methods. The protocol gets this module and the context with the
    // message, so that the reply can be brought back to handleResponse with the same context. A
    // JsonRpcException is logged with its full text and replaced by a JsonError of this module, so
    // callers deal with module errors only for that failure.
    try {
        protocol_->sendRequestMessage(message, this, context, nullptr, 0);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[ModerationModuleClient::%s] %s", operation, e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
}

// Allows one unanswered start at a time. The flag is raised here and lowered either by
// handleStartModerationReply or, when the send throws, by the handler below. The request carries
// no params.
void ModerationModuleClient::startModeration(void* context)
{
    platform_->log(LOG_INFO, "[ModerationModuleClient::startModeration]");
    validateEventListener("startModeration");
    if (startPending_) {
        platform_->log(LOG_ERROR, "[ModerationModuleClient::startModeration]: start already pending");
        throw InvalidOperationError(kModule, "Start moderation request is pending", UP_LOCATION);
    }
    JsonRpcMessage message;
    message.setType(JSONRPC_REQUEST);
    message.setMethod(ModerationNames::Method::startModeration);
    // Raised before the send, not after it: if the reply were handled while the send was still
    // running, raising the flag afterwards would leave it set with no reply left to clear it.
    startPending_ = true;
    try {
        sendRequest(message, context, "startModeration");
    } catch (...) {
        // Nothing went out, so no reply will ever clear the flag: clear it here,
        // or every later start of this session would be refused.
        startPending_ = false;
        // The caller still gets the error, and may call startModeration again at once.
        throw;
    }
}

// Stops only the moderation that this module started: the given id must equal the one stored from
// the start reply. The stored id is not touched here; it is cleared when the stop reply arrives.
void ModerationModuleClient::stopModeration(const std::string& moderationID, void* context)
{
    platform_->log(LOG_INFO, "[ModerationModuleClient::stopModeration]");
    validateEventListener("stopModeration");
    JsonRpcMessage message;
    message.setType(JSONRPC_REQUEST);
    message.setMethod(ModerationNames::Method::stopModeration);
    // Must come before the comparison below. When no moderation is running the stored id is empty
    // too, so an empty argument would compare equal and be sent.
    if (moderationID.empty()) {
        platform_->log(LOG_ERROR, "[ModerationModuleClient::stopModeration]: moderationID not set");
        throw ParameterNotConfiguredError(kModule, ModerationNames::Member::moderationID, UP_LOCATION);
    }
    // With "m1" stored, "m2" is refused here and nothing is sent. The same happens to "m1" itself
    // before the start reply has arrived, because the stored id is still empty then.
    if (moderationID != moderationID_) {
        platform_->log(
            1, "[ModerationModuleClient::stopModeration]: moderationID %s is not ours", moderationID.c_str());
        throw InvalidParameterError(kModule, ModerationNames::Member::moderationID, moderationID, UP_LOCATION);
    }
    Json::Value params(Json::objectValue);
    params[ModerationNames::Member::moderationID] = moderationID;
    message.setParams(std::move(params));
    sendRequest(message, context, "stopModeration");
}

// Both ids must be non-empty, or the call throws before anything is sent. The position and the
// fullscreen flag are passed on as given, without a range check.
void ModerationModuleClient::addSourceToDisplay(const AddSourceToDisplayParams& p, void* context)
{
    platform_->log(LOG_INFO, "[ModerationModuleClient::addSourceToDisplay]");
    validateEventListener("addSourceToDisplay");
    JsonRpcMessage message;
    message.setType(JSONRPC_REQUEST);
    message.setMethod(ModerationNames::Method::addSourceToDisplay);
    if (p.moderationSourceID.empty()) {
        throw ParameterNotConfiguredError(kModule, ModerationNames::Member::moderationSourceID, UP_LOCATION);
    }
    if (p.displayID.empty()) {
        throw ParameterNotConfiguredError(kModule, ModerationNames::Member::displayID, UP_LOCATION);
    }
    Json::Value params(Json::objectValue);
    params[ModerationNames::Member::moderationSourceID] = p.moderationSourceID;
    params[ModerationNames::Member::displayID] = p.displayID;
    params[ModerationNames::Member::positionX] = p.positionX;
    params[ModerationNames::Member::positionY] = p.positionY;
    params[ModerationNames::Member::fullscreen] = p.fullscreen;
    message.setParams(std::move(params));
    sendRequest(message, context, "addSourceToDisplay");
}

// Takes the same two required ids as addSourceToDisplay; the pair tells the receiver which source
// to take off which display.
void ModerationModuleClient::removeSourceFromDisplay(const RemoveSourceFromDisplayParams& p, void* context)
{
    platform_->log(LOG_INFO, "[ModerationModuleClient::removeSourceFromDisplay]");
    validateEventListener("removeSourceFromDisplay");
    JsonRpcMessage message;
    message.setType(JSONRPC_REQUEST);
    message.setMethod(ModerationNames::Method::removeSourceFromDisplay);
    if (p.moderationSourceID.empty()) {
        throw ParameterNotConfiguredError(kModule, ModerationNames::Member::moderationSourceID, UP_LOCATION);
    }
    if (p.displayID.empty()) {
        throw ParameterNotConfiguredError(kModule, ModerationNames::Member::displayID, UP_LOCATION);
    }
    Json::Value params(Json::objectValue);
    params[ModerationNames::Member::moderationSourceID] = p.moderationSourceID;
    params[ModerationNames::Member::displayID] = p.displayID;
    message.setParams(std::move(params));
    sendRequest(message, context, "removeSourceFromDisplay");
}

// All or nothing: an entry without a source id throws while the list is still being built, so the
// valid entries before it aren't sent either.
void ModerationModuleClient::registerSourcesForThumbnails(const RegisterSourcesForThumbnailsParams& p, void* context)
{
    platform_->log(LOG_INFO, "[ModerationModuleClient::registerSourcesForThumbnails]");
    validateEventListener("registerSourcesForThumbnails");
    JsonRpcMessage message;
    message.setType(JSONRPC_REQUEST);
    message.setMethod(ModerationNames::Method::registerSourcesForThumbnails);
    // An empty list appends nothing and goes out as "sources": null.
    Json::Value sources;
    for (const ModerationThumbnailSourceParams& source : p.sources) {
        if (source.moderationSourceID.empty()) {
            throw ParameterNotConfiguredError(kModule, ModerationNames::Member::moderationSourceID, UP_LOCATION);
        }
        Json::Value entry(Json::objectValue);
        entry[ModerationNames::Member::moderationSourceID] = source.moderationSourceID;
        entry[ModerationNames::Member::horResolution] = source.horResolution;
        entry[ModerationNames::Member::verResolution] = source.verResolution;
        entry[ModerationNames::Member::timeInterval] = source.timeInterval;
        // The format travels as text, unlike the resolution and the interval, which stay numbers.
        entry[ModerationNames::Member::mimeType] = mimeTypeToString(source.mimeType);
        // The first append turns the null value into a JSON array. Two sources give an array of
        // two objects, in the order of the caller's list.
        sources.append(entry);
    }
    Json::Value params(Json::objectValue);
    params[ModerationNames::Member::sources] = sources;
    message.setParams(std::move(params));
    sendRequest(message, context, "registerSourcesForThumbnails");
}

// Works like registerSourcesForThumbnails, but an entry holds only the source id. One empty id
// rejects the whole list.
void ModerationModuleClient::unregisterSourcesForThumbnails(
    const UnregisterSourcesForThumbnailsParams& p, void* context)
{
    platform_->log(LOG_INFO, "[ModerationModuleClient::unregisterSourcesForThumbnails]");
    validateEventListener("unregisterSourcesForThumbnails");
    JsonRpcMessage message;
    message.setType(JSONRPC_REQUEST);
    message.setMethod(ModerationNames::Method::unregisterSourcesForThumbnails);
    // Starts as null and becomes an array with the first append, so an empty list is sent as null
    // here too.
    Json::Value sources;
    for (const ModerationSourceIDParams& source : p.sources) {
        if (source.moderationSourceID.empty()) {
            throw ParameterNotConfiguredError(kModule, ModerationNames::Member::moderationSourceID, UP_LOCATION);
        }
        Json::Value entry(Json::objectValue);
        entry[ModerationNames::Member::moderationSourceID] = source.moderationSourceID;
        sources.append(entry);
    }
    Json::Value params(Json::objectValue);
    params[ModerationNames::Member::sources] = sources;
    message.setParams(std::move(params));
    sendRequest(message, context, "unregisterSourcesForThumbnails");
}

// Sends the result "OK" under the id of the received request, which is how the receiver matches
// the two. It neither checks nor clears that id; IncomingSendThumbnail::sendReply does both around
// this call, so applications should answer through it. A null request is ignored.
void ModerationModuleClient::sendThumbnailReply(IncomingSendThumbnail* request)
{
    if (request == nullptr)
        return;
    JsonRpcMessage reply;
    reply.setType(JSONRPC_RESULT);
    reply.setId(request->id_);
    reply.setResult(Json::Value("OK"));
    try {
        protocol_->sendResponseMessage(reply, nullptr, 0);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[ModerationModuleClient::sendThumbnailReply] %s", e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
}

// Answers a request with an error instead of a result; handleRequest uses it when the params can't
// be parsed. The id must be that of the failed request.
void ModerationModuleClient::sendErrorMessage(ErrorCodes code, const std::string& message, const JsonRpcID& id)
{
    protocol_->sendErrorPacket(code, message, id);
    platform_->log(LOG_INFO, "[ModerationModuleClient::sendErrorMessage]: sending Error Message");
}

// ---------------------------------------------------------------------------
// Replies

void ModerationModuleClient::handleResponse(std::string method, const JsonRpcMessage& reply, void* context)
{
    // The method name is that of the request being answered and selects the handler; a reply to
    // another method is ignored. The JSON library raises Json::LogicError when a value is used as
    // the wrong type. It is caught here so that a malformed reply ends in a log line and doesn't
    // travel up into the protocol. The handlers below test types first, since a reply that ends
    // here produces no listener event.
    try {
        if (method == ModerationNames::Method::startModeration) {
            handleStartModerationReply(reply, context);
        } else if (method == ModerationNames::Method::stopModeration) {
            handleStopModerationReply(reply, context);
        } else if (method == ModerationNames::Method::addSourceToDisplay ||
            method == ModerationNames::Method::removeSourceFromDisplay ||
            method == ModerationNames::Method::registerSourcesForThumbnails ||
            method == ModerationNames::Method::unregisterSourcesForThumbnails) {
            handleOkReply(method, reply, context);
        }
    } catch (const Json::LogicError& e) {
        platform_->log(LOG_ERROR, "[ModerationModuleClient::handleResponse]: error in response parsing = %s", e.what());
    }
}

// Accepts the base record, so it also fills the error part of a StartModerationReply and leaves
// its moderationID alone.
void ModerationModuleClient::parseErrorReply(const JsonRpcMessage& reply, ErrorParams& error)
{
    parseErrorObject(reply, error);
    platform_->log(LOG_INFO, "[ModerationModuleClient::parseErrorReply]: code = %d, message = %s",
        static_cast<int>(error.code), error.message.c_str());
}

void ModerationModuleClient::handleStartModerationReply(const JsonRpcMessage& reply, void* context)
{
    // Any reply ends the pending start, readable or not; otherwise one odd reply
    // would lock moderation out for the rest of the session.
    startPending_ = false;
    StartModerationReply record;
    if (reply.getType() == JSONRPC_ERROR) {
        parseErrorReply(reply, record);
    } else {
        const Json::Value& result = reply.getResult();
        // The order of the tests matters. isMember raises a logic error on a value such as the
        // string "OK", and handleResponse would swallow it without telling the listener. Testing
        // isObject first sends such a result to the failure branch instead.
        if (result.isObject() && result.isMember(ModerationNames::Member::moderationID) &&
            result[ModerationNames::Member::moderationID].isString()) {
            record.moderationID = result[ModerationNames::Member::moderationID].asString();
            platform_->log(LOG_INFO, "[ModerationModuleClient::handleStartModerationReply]: moderationID = %s",
                record.moderationID.c_str());
        } else {
            // Report it as a failure rather than leave the moderator waiting.
            platform_->log(LOG_ERROR, "Invalid startModeration response");
            // Fills the record as a failed request, so the listener handles an unreadable result
            // in the same way as an error reply.
            record.received = true;
            record.message = "NotOK";
        }
    }
    // The pending flag is already down at this point, so a missing listener does not block a later
    // start. The id of the reply is not stored in that case.
    if (listener_ == nullptr) {
        platform_->log(LOG_WARNING, "[ModerationModuleClient::handleStartModerationReply]: listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    // Stored before the event, so the listener can call stopModeration with the new id from inside
    // the callback. After an error or an unreadable result the record has no id, and this leaves
    // the stored id empty.
    moderationID_ = record.moderationID;
    listener_->startModerationReplyEvent(record, context);
}

namespace {

// A result that must be the text "OK"; anything else is a failure "NotOK".
void readOkResult(const JsonRpcMessage& reply, ErrorParams& error, Platform* platform, const char* what)
{
    // On "OK" the error record is left as the caller constructed it, which is how success is
    // reported.
    const Json::Value& result = reply.getResult();
    if (result.isString() && result.asString() == "OK")
        return;
    // Only a result of the wrong type is logged. Another text, for example "Failed", is a failure
    // as well but reaches the listener without a log line from here.
    if (!result.isString())
        platform->log(LOG_ERROR, "Invalid %s response", what);
    error.received = true;
    error.message = "NotOK";
}

} // namespace

// Reduces the reply to an error record, forgets the moderation, then tells the listener.
void ModerationModuleClient::handleStopModerationReply(const JsonRpcMessage& reply, void* context)
{
    ErrorParams error;
    if (reply.getType() == JSONRPC_ERROR) {
        parseErrorReply(reply, error);
    } else {
        readOkResult(reply, error, platform_, "stopModeration");
    }
    // Cleared whatever the reply says, and before the event: inside the callback moderationID() is
    // already empty. A later stopModeration needs the id of a new start.
    moderationID_.clear();
    if (listener_ == nullptr) {
        platform_->log(LOG_WARNING, "[ModerationModuleClient::handleStopModerationReply]: listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    listener_->stopModerationReplyEvent(error, context);
}

// Shared by the four requests whose only successful result is the text "OK". They keep no state in
// this module, so the reply is just translated and passed on.
void ModerationModuleClient::handleOkReply(const std::string& method, const JsonRpcMessage& reply, void* context)
{
    ErrorParams error;
    if (reply.getType() == JSONRPC_ERROR) {
        parseErrorReply(reply, error);
    } else {
        readOkResult(reply, error, platform_, method.c_str());
    }
    if (listener_ == nullptr) {
        platform_->log(
            LOG_WARNING, "[ModerationModuleClient::handleResponse]: listener not set for %s", method.c_str());
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    // handleResponse lets only four method names through, so the last branch can stand for
    // unregisterSourcesForThumbnails without a test. A fifth method added there needs its own
    // branch here, or its reply would be reported as an unregister reply.
    if (method == ModerationNames::Method::addSourceToDisplay) {
        listener_->addSourceToDisplayReplyEvent(error, context);
    } else if (method == ModerationNames::Method::removeSourceFromDisplay) {
        listener_->removeSourceFromDisplayReplyEvent(error, context);
    } else if (method == ModerationNames::Method::registerSourcesForThumbnails) {
        listener_->registerSourcesForThumbnailsReplyEvent(error, context);
    } else {
        listener_->unregisterSourcesForThumbnailsReplyEvent(error, context);
    }
}

} // namespace unifiedprotocol

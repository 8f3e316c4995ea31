/*
 * Turns moderation requests from the remote side into listener callbacks and sends the
 * application's answers back. handleMessage passes a request to handleRequest, which picks a
 * handler by method name; the handler copies the params, the module pointer and the request id
 * into a shared holder and gives it to listener_. The application passes that holder to the
 * matching reply method, which sends a result under the stored id through sendResult. A listener
 * has to be set before requests arrive, since checkListener otherwise answers with an error and
 * throws.
 */
#include "unifiedprotocol/modules/moderation_module_server.h"

#include "unifiedprotocol/engine/json_readers.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

#include <exception>

namespace unifiedprotocol {

namespace {
constexpr ModuleType kModule = MODULE_MODERATION;
} // namespace

ModerationModuleServer::ModerationModuleServer(Platform* platform, Protocol* protocol) : Module(platform, protocol)
{
}

// Tells the listener that the module is going away, so it can drop the holders and pointers that
// refer to it. A listener destroyed earlier must first be unset with setEventListener(nullptr),
// because this call goes through the raw pointer. platform_ must still be alive too, as the
// failure paths log through it.
ModerationModuleServer::~ModerationModuleServer()
{
    if (listener_ != nullptr) {
        // A destructor is noexcept by default, so an exception leaving it would end the program
        // through std::terminate; the two catch clauses keep whatever the listener throws inside.
        try {
            listener_->moduleRemovedEvent();
        } catch (const std::exception& e) {
            platform_->log(LOG_ERROR, "Error received in ModerationModuleServer deletion: %s", e.what());
        } catch (...) {
            platform_->log(LOG_ERROR, "Error received in ModerationModuleServer deletion");
        }
    } else {
        platform_->log(LOG_ERROR, "~ModerationModuleServer:: EventListener not configured");
    }
}

// Stores the pointer without taking ownership. A second call replaces the first listener without
// notifying it, and nullptr leaves the module without one. There is no lock here, so the caller
// has to prevent a change while another thread handles a message.
void ModerationModuleServer::setEventListener(ModerationModuleServerEventListener* listener)
{
    listener_ = listener;
}

ModerationModuleServer::ModerationModuleServerEventListener* ModerationModuleServer::getEventListener() const
{
    return listener_;
}

// Also open to the application, which can refuse a request by passing the holder's id here instead
// of calling the reply method. The log line follows the send, so it is absent when sendErrorPacket
// throws.
void ModerationModuleServer::sendErrorMessage(ErrorCodes code, const std::string& message, const JsonRpcID& id)
{
    protocol_->sendErrorPacket(code, message, id);
    platform_->log(LOG_INFO, "[ModerationModuleServer::sendErrorMessage]: sending Error Message");
}

// ---------------------------------------------------------------------------
// Requests from the moderator

void ModerationModuleServer::handleMessage(const JsonRpcMessage& message)
{
    handleMessage(message, nullptr, 0);
}

// The binary parameters are unnamed and unread, so a message is handled the same way through
// either overload.
void ModerationModuleServer::handleMessage(const JsonRpcMessage& message, const uint8_t*, uint32_t)
{
    platform_->log(LOG_INFO, "[ModerationModuleServer::handleMessage]: %s", message.getMethod().c_str());
    switch (message.getType()) {
    case JSONRPC_REQUEST: handleRequest(message); break;
    case JSONRPC_NOTIFICATION: break; // the moderator sends none that this role reads
    default: platform_->log(LOG_INFO, "[ModerationModuleServer::handleMessage]: Invalid MessageType Received"); break;
    }
}

// Compares the method with the known names one after another and runs at most one handler. The try
// spans the handler together with the listener callback it makes, so a Json::LogicError from
// either is answered as an invalid parameter. The ListenerNotConfiguredError from checkListener is
// not caught here and passes on to the caller of handleMessage.
void ModerationModuleServer::handleRequest(const JsonRpcMessage& request)
{
    try {
        const std::string& method = request.getMethod();
        if (method == ModerationNames::Method::startModeration) {
            handleStartModerationRequest(request);
        } else if (method == ModerationNames::Method::stopModeration) {
            handleStopModerationRequest(request);
        } else if (method == ModerationNames::Method::addSourceToDisplay) {
            handleAddSourceToDisplayRequest(request);
        } else if (method == ModerationNames::Method::removeSourceFromDisplay) {
            handleRemoveSourceFromDisplayRequest(request);
        } else if (method == ModerationNames::Method::registerSourcesForThumbnails) {
            handleRegisterSourcesForThumbnailsRequest(request);
        } else if (method == ModerationNames::Method::unregisterSourcesForThumbnails) {
            handleUnregisterSourcesForThumbnailsRequest(request);
        }
    } catch (const Json::LogicError& e) {
        platform_->log(LOG_ERROR, "[ModerationModuleServer::handleRequest]: error in request parsing = %s", e.what());
        // The library's own text is appended to the general one for the code, so the answer also
        // carries the reason JsonCpp gave.
        sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED, errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + e.what(),
            request.getId());
    }
}

// A required text member: present, a string and not null; otherwise the
// request is answered with 1004 and handled no further.
bool ModerationModuleServer::readRequiredString(const Json::Value& params, const std::string& key, std::string& out,
    const JsonRpcMessage& request, const char* operation)
{
    // An empty text passes: {"displayID": ""} gives true with an empty out, while {"displayID": 7}
    // is refused and out keeps its old value. Params that are an array instead of an object make
    // isMember throw Json::LogicError, which handleRequest answers.
    if (params.isMember(key) && params[key].isString()) {
        out = params[key].asString();
        return true;
    }
    platform_->log(LOG_ERROR, "[ModerationModuleServer::%s]: invalid %s", operation, key.c_str());
    // The answer goes out here, so a caller that gets false must return without sending another
    // one for this id.
    sendErrorMessage(
        ERR_INVALID_PARAMETER_RECEIVED, errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED), request.getId());
    return false;
}

// Returns only when listener_ is set, so a handler may dereference it straight after the call.
// Otherwise the error answer is sent before the exception is thrown, because throwing first would
// leave the moderator without an answer.
void ModerationModuleServer::checkListener(const JsonRpcMessage& request, const char* operation)
{
    if (listener_ != nullptr)
        return;
    sendErrorMessage(
        ERR_MODULE_LISTENER_NOT_CONFIGURED, errorCodeToString(ERR_MODULE_LISTENER_NOT_CONFIGURED), request.getId());
    platform_->log(LOG_ERROR, "[ModerationModuleServer::%s]: listener not set", operation);
    throw ListenerNotConfiguredError(kModule, UP_LOCATION);
}

void ModerationModuleServer::handleStartModerationRequest(const JsonRpcMessage& request)
{
    // This handler reads no params, so the listener check can come first.
    checkListener(request, "handleStartModerationRequest");
    // Shared ownership lets the listener keep the holder after the callback returns and answer
    // later. The request is only borrowed for the length of this call, hence the copied id.
    auto holder = std::make_shared<IncomingStartModeration>();
    holder->module = this;
    holder->id = request.getId();
    listener_->startModerationRequestEvent(holder);
}

void ModerationModuleServer::handleStopModerationRequest(const JsonRpcMessage& request)
{
    auto holder = std::make_shared<IncomingStopModeration>();
    // The text is read straight into the holder. Checking it before the listener means that a
    // request without a valid moderationID gets one error answer and no
    // ListenerNotConfiguredError, even when no listener is set.
    if (!readRequiredString(request.getParams(), ModerationNames::Member::moderationID, holder->moderationID, request,
            "handleStopModerationRequest")) {
        return;
    }
    checkListener(request, "handleStopModerationRequest");
    holder->module = this;
    holder->id = request.getId();
    listener_->stopModerationRequestEvent(holder);
}

void ModerationModuleServer::handleAddSourceToDisplayRequest(const JsonRpcMessage& request)
{
    const Json::Value& params = request.getParams();
    auto holder = std::make_shared<IncomingAddSourceToDisplay>();
    AddSourceToDisplayParams& p = holder->params;
    // The || stops at the first failure, so a request lacking both ids gets one error answer and
    // one log line, for moderationSourceID, instead of two answers to the same id.
    if (!readRequiredString(params, ModerationNames::Member::moderationSourceID, p.moderationSourceID, request,
            "handleAddSourceToDisplayRequest") ||
        !readRequiredString(
            params, ModerationNames::Member::displayID, p.displayID, request, "handleAddSourceToDisplayRequest")) {
        return;
    }
    // Positions that are absent or not 32-bit integers stay 0 without complaint.
    if (params.isMember(ModerationNames::Member::positionX) && params[ModerationNames::Member::positionX].isInt()) {
        // isInt has already confirmed the range, so asInt cannot throw here. JsonCpp counts 10.0
        // as an integer and gives 10, whereas 10.5 or the text "10" is passed over.
        p.positionX = params[ModerationNames::Member::positionX].asInt();
    }
    if (params.isMember(ModerationNames::Member::positionY) && params[ModerationNames::Member::positionY].isInt()) {
        p.positionY = params[ModerationNames::Member::positionY].asInt();
    }
    // A member the JSON library cannot read as a boolean (a text) raises its
    // logic error, answered with 1004 by handleRequest.
    if (params.isMember(ModerationNames::Member::fullscreen)) {
        // JsonCpp reads null as false and a nonzero number as true, so 1 turns fullscreen on.
        // Without the member, the default from AddSourceToDisplayParams stands.
        p.fullscreen = params[ModerationNames::Member::fullscreen].asBool();
    }
    checkListener(request, "handleAddSourceToDisplayRequest");
    holder->module = this;
    holder->id = request.getId();
    listener_->addSourceToDisplayRequestEvent(holder);
}

void ModerationModuleServer::handleRemoveSourceFromDisplayRequest(const JsonRpcMessage& request)
{
    const Json::Value& params = request.getParams();
    auto holder = std::make_shared<IncomingRemoveSourceFromDisplay>();
    RemoveSourceFromDisplayParams& p = holder->params;
    // Both ids are required, and the second is not looked at once the first has failed and been
    // answered.
    if (!readRequiredString(params, ModerationNames::Member::moderationSourceID, p.moderationSourceID, request,
            "handleRemoveSourceFromDisplayRequest") ||
        !readRequiredString(
            params, ModerationNames::Member::displayID, p.displayID, request, "handleRemoveSourceFromDisplayRequest")) {
        return;
    }
    checkListener(request, "handleRemoveSourceFromDisplayRequest");
    holder->module = this;
    holder->id = request.getId();
    listener_->removeSourceFromDisplayRequestEvent(holder);
}

// More lenient than the display handlers: a sources member that is missing, null or not an array
// leaves the list empty and the listener is still called. From the holder alone the listener
// cannot tell these cases from an empty array.
void ModerationModuleServer::handleRegisterSourcesForThumbnailsRequest(const JsonRpcMessage& request)
{
    const Json::Value& params = request.getParams();
    auto holder = std::make_shared<IncomingRegisterSourcesForThumbnails>();
    if (params.isMember(ModerationNames::Member::sources) && !params[ModerationNames::Member::sources].isNull()) {
        const Json::Value& sources = params[ModerationNames::Member::sources];
        if (sources.isArray()) {
            for (const Json::Value& element : sources) {
                ModerationThumbnailSourceParams source;
                std::string error;
                // Starts as the text of the default type, so the conversion after the reads has a
                // known text to work on when readJsonString stores nothing.
                std::string mime = mimeTypeToString(source.mimeType);
                readJsonString(element, ModerationNames::Member::moderationSourceID, source.moderationSourceID, error);
                readJsonInt(element, ModerationNames::Member::horResolution, source.horResolution, error);
                readJsonInt(element, ModerationNames::Member::verResolution, source.verResolution, error);
                readJsonInt(element, ModerationNames::Member::timeInterval, source.timeInterval, error);
                readJsonString(element, ModerationNames::Member::mimeType, mime, error);
                source.mimeType = stringToMimeType(mime);
                // The five reads of this element share one error string, and its content is only
                // logged. The request is neither refused nor answered with an error because of it.
                if (!error.empty()) {
                    platform_->log(LOG_ROUTINE,
                        "[ModerationModuleServer::handleRegisterSourcesForThumbnailsRequest]:"
                        " %s",
                        error.c_str());
                }
                // An element with a reading error is added as well, so an array of three gives
                // three entries in the same order, and the listener has to check the values it
                // uses.
                holder->params.sources.push_back(std::move(source));
            }
        } else {
            platform_->log(LOG_ROUTINE,
                "[ModerationModuleServer::handleRegisterSourcesForThumbnailsRequest]: "
                "sources should be array type");
        }
    }
    checkListener(request, "handleRegisterSourcesForThumbnailsRequest");
    holder->module = this;
    holder->id = request.getId();
    listener_->registerSourcesForThumbnailsRequestEvent(holder);
}

// Takes the same shapes of sources as the registration handler, with only the id read from an
// element. Here too the listener is called with an empty list when there is no usable array.
void ModerationModuleServer::handleUnregisterSourcesForThumbnailsRequest(const JsonRpcMessage& request)
{
    const Json::Value& params = request.getParams();
    auto holder = std::make_shared<IncomingUnregisterSourcesForThumbnails>();
    if (params.isMember(ModerationNames::Member::sources) && !params[ModerationNames::Member::sources].isNull()) {
        const Json::Value& sources = params[ModerationNames::Member::sources];
        if (sources.isArray()) {
            for (const Json::Value& element : sources) {
                ModerationSourceIDParams source;
                // A fresh string for each element keeps one bad entry from being logged again for
                // those after it.
                std::string error;
                readJsonString(element, ModerationNames::Member::moderationSourceID, source.moderationSourceID, error);
                if (!error.empty()) {
                    platform_->log(
                        0, "[ModerationModuleServer::handleUnregisterSourcesForThumbnailsRequest]: %s", error.c_str());
                }
                holder->params.sources.push_back(std::move(source));
            }
        } else {
            platform_->log(LOG_ROUTINE,
                "[ModerationModuleServer::handleUnregisterSourcesForThumbnailsRequest]: "
                "sources should be array type");
        }
    }
    checkListener(request, "handleUnregisterSourcesForThumbnailsRequest");
    holder->module = this;
    holder->id = request.getId();
    listener_->unregisterSourcesForThumbnailsRequestEvent(holder);
}

// ---------------------------------------------------------------------------
// Answers. A holder is not marked as answered: a second call answers again.

void ModerationModuleServer::sendResult(const JsonRpcID& id, Json::Value result, const char* operation)
{
    JsonRpcMessage reply;
    reply.setType(JSONRPC_RESULT);
    // The moderator matches the answer to its request by this id, so it must be the one the
    // handler copied into the holder.
    reply.setId(id);
    reply.setResult(std::move(result));
    try {
        protocol_->sendResponseMessage(reply, nullptr, 0);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[ModerationModuleServer::%s] %s", operation, e.getText().c_str());
        // Replaces the Protocol's exception with the module's own error type for the application
        // that called the reply method; operation names that method in the log.
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
}

// The result is an object holding the application's moderationID, where the other replies send the
// plain text OK. A stop request must carry a moderationID too, but comparing it with this one is
// left to the application.
void ModerationModuleServer::startModerationReply(IncomingStartModeration* request, const std::string& moderationID)
{
    if (request == nullptr)
        return;
    Json::Value result(Json::objectValue);
    result[ModerationNames::Member::moderationID] = moderationID;
    sendResult(request->id, std::move(result), "startModerationReply");
}

// A null holder is ignored without a log line or exception, so the caller gets no sign that
// nothing was sent.
void ModerationModuleServer::stopModerationReply(IncomingStopModeration* request)
{
    if (request != nullptr)
        sendResult(request->id, Json::Value("OK"), "stopModerationReply");
}

void ModerationModuleServer::addSourceToDisplayReply(IncomingAddSourceToDisplay* request)
{
    if (request != nullptr)
        sendResult(request->id, Json::Value("OK"), "addSourceToDisplayReply");
}

void ModerationModuleServer::removeSourceFromDisplayReply(IncomingRemoveSourceFromDisplay* request)
{
    if (request != nullptr) {
        sendResult(request->id, Json::Value("OK"), "removeSourceFromDisplayReply");
    }
}

// A single OK stands for the whole list. This reply has no place for the outcome of one source.
void ModerationModuleServer::registerSourcesForThumbnailsReply(IncomingRegisterSourcesForThumbnails* request)
{
    if (request != nullptr) {
        sendResult(request->id, Json::Value("OK"), "registerSourcesForThumbnailsReply");
    }
}

// The list in the holder is not consulted, so this also answers a request whose sources were
// missing or not an array.
void ModerationModuleServer::unregisterSourcesForThumbnailsReply(IncomingUnregisterSourcesForThumbnails* request)
{
    if (request != nullptr) {
        sendResult(request->id, Json::Value("OK"), "unregisterSourcesForThumbnailsReply");
    }
}

} // namespace unifiedprotocol

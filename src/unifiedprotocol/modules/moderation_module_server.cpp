#include "unifiedprotocol/modules/moderation_module_server.h"

#include "unifiedprotocol/engine/default_packet_channel.h"
#include "unifiedprotocol/engine/json_readers.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

#include <climits>
#include <exception>

namespace unifiedprotocol {

namespace {
constexpr ModuleType kModule = MODULE_MODERATION;
constexpr const char* kBadImage = "invalid size/ invalid binary";
} // namespace

ModerationModuleServer::ModerationModuleServer(Platform* platform, Protocol* protocol) : Module(platform, protocol)
{
}

ModerationModuleServer::~ModerationModuleServer()
{
    if (listener_ != nullptr) {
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

void ModerationModuleServer::setEventListener(ModerationModuleServerEventListener* listener)
{
    listener_ = listener;
}

ModerationModuleServer::ModerationModuleServerEventListener* ModerationModuleServer::getEventListener() const
{
    return listener_;
}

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

void ModerationModuleServer::handleMessage(const JsonRpcMessage& message, const uint8_t*, uint32_t)
{
    platform_->log(LOG_INFO, "[ModerationModuleServer::handleMessage]: %s", message.getMethod().c_str());
    switch (message.getType()) {
    case JSONRPC_REQUEST: handleRequest(message); break;
    case JSONRPC_NOTIFICATION: break; // the moderator sends none that this role reads
    default: platform_->log(LOG_INFO, "[ModerationModuleServer::handleMessage]: Invalid MessageType Received"); break;
    }
}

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
        sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED, errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + e.what(),
            request.getId());
    }
}

// A required text member: present, a string and not null; otherwise the
// request is answered with 1004 and handled no further.
bool ModerationModuleServer::readRequiredString(const Json::Value& params, const std::string& key, std::string& out,
    const JsonRpcMessage& request, const char* operation)
{
    if (params.isMember(key) && params[key].isString()) {
        out = params[key].asString();
        return true;
    }
    platform_->log(LOG_ERROR, "[ModerationModuleServer::%s]: invalid %s", operation, key.c_str());
    sendErrorMessage(
        ERR_INVALID_PARAMETER_RECEIVED, errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED), request.getId());
    return false;
}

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
    checkListener(request, "handleStartModerationRequest");
    auto holder = std::make_shared<IncomingStartModeration>();
    holder->module = this;
    holder->id = request.getId();
    listener_->startModerationRequestEvent(holder);
}

void ModerationModuleServer::handleStopModerationRequest(const JsonRpcMessage& request)
{
    auto holder = std::make_shared<IncomingStopModeration>();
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
    if (!readRequiredString(params, ModerationNames::Member::moderationSourceID, p.moderationSourceID, request,
            "handleAddSourceToDisplayRequest") ||
        !readRequiredString(
            params, ModerationNames::Member::displayID, p.displayID, request, "handleAddSourceToDisplayRequest")) {
        return;
    }
    // Positions that are absent or not 32-bit integers stay 0 without complaint.
    if (params.isMember(ModerationNames::Member::positionX) && params[ModerationNames::Member::positionX].isInt()) {
        p.positionX = params[ModerationNames::Member::positionX].asInt();
    }
    if (params.isMember(ModerationNames::Member::positionY) && params[ModerationNames::Member::positionY].isInt()) {
        p.positionY = params[ModerationNames::Member::positionY].asInt();
    }
    // A member the JSON library cannot read as a boolean (a text) raises its
    // logic error, answered with 1004 by handleRequest.
    if (params.isMember(ModerationNames::Member::fullscreen)) {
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
                std::string mime = mimeTypeToString(source.mimeType);
                readJsonString(element, ModerationNames::Member::moderationSourceID, source.moderationSourceID, error);
                readJsonInt(element, ModerationNames::Member::horResolution, source.horResolution, error);
                readJsonInt(element, ModerationNames::Member::verResolution, source.verResolution, error);
                readJsonInt(element, ModerationNames::Member::timeInterval, source.timeInterval, error);
                readJsonString(element, ModerationNames::Member::mimeType, mime, error);
                source.mimeType = stringToMimeType(mime);
                if (!error.empty()) {
                    platform_->log(LOG_ROUTINE,
                        "[ModerationModuleServer::handleRegisterSourcesForThumbnailsRequest]:"
                        " %s",
                        error.c_str());
                }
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

void ModerationModuleServer::handleUnregisterSourcesForThumbnailsRequest(const JsonRpcMessage& request)
{
    const Json::Value& params = request.getParams();
    auto holder = std::make_shared<IncomingUnregisterSourcesForThumbnails>();
    if (params.isMember(ModerationNames::Member::sources) && !params[ModerationNames::Member::sources].isNull()) {
        const Json::Value& sources = params[ModerationNames::Member::sources];
        if (sources.isArray()) {
            for (const Json::Value& element : sources) {
                ModerationSourceIDParams source;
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
    reply.setId(id);
    reply.setResult(std::move(result));
    try {
        protocol_->sendResponseMessage(reply, nullptr, 0);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[ModerationModuleServer::%s] %s", operation, e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
}

void ModerationModuleServer::startModerationReply(IncomingStartModeration* request, const std::string& moderationID)
{
    if (request == nullptr)
        return;
    Json::Value result(Json::objectValue);
    result[ModerationNames::Member::moderationID] = moderationID;
    sendResult(request->id, std::move(result), "startModerationReply");
}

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

void ModerationModuleServer::registerSourcesForThumbnailsReply(IncomingRegisterSourcesForThumbnails* request)
{
    if (request != nullptr) {
        sendResult(request->id, Json::Value("OK"), "registerSourcesForThumbnailsReply");
    }
}

void ModerationModuleServer::unregisterSourcesForThumbnailsReply(IncomingUnregisterSourcesForThumbnails* request)
{
    if (request != nullptr) {
        sendResult(request->id, Json::Value("OK"), "unregisterSourcesForThumbnailsReply");
    }
}

// ---------------------------------------------------------------------------
// Notifications and thumbnails to the moderator

void ModerationModuleServer::sendNotification(
    JsonRpcMessage& message, const uint8_t* binary, uint32_t length, const char* operation)
{
    try {
        protocol_->sendResponseMessage(message, binary, length);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[ModerationModuleServer::%s] %s", operation, e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
}

void ModerationModuleServer::displayNotifications(const DisplayNotificationParams& p, void* context)
{
    JsonRpcMessage message;
    message.setType(JSONRPC_NOTIFICATION);
    message.setMethod(ModerationNames::Method::displayNotification);
    if (p.displays.empty()) {
        platform_->log(LOG_WARNING, "[ModerationModuleServer::displayNotifications]: parameter not configured");
    } else {
        Json::Value displays(Json::arrayValue);
        for (const DisplayObjectsParams& display : p.displays) {
            if (display.displayID.empty()) {
                throw ParameterNotConfiguredError(kModule, ModerationNames::Member::displayID, UP_LOCATION);
            }
            Json::Value entry(Json::objectValue);
            entry[ModerationNames::Member::displayID] = display.displayID;
            entry[ModerationNames::Member::name] = display.name;
            entry[ModerationNames::Member::positionX] = display.positionX;
            entry[ModerationNames::Member::positionY] = display.positionY;
            entry[ModerationNames::Member::width] = display.width;
            entry[ModerationNames::Member::height] = display.height;
            Json::Value sources; // null for a display without sources
            for (const DisplaySourceParams& source : display.sources) {
                if (source.moderationSourceID.empty()) {
                    throw ParameterNotConfiguredError(
                        kModule, ModerationNames::Member::moderationSourceID, UP_LOCATION);
                }
                Json::Value s(Json::objectValue);
                s[ModerationNames::Member::moderationSourceID] = source.moderationSourceID;
                s[ModerationNames::Member::positionX] = source.positionX;
                s[ModerationNames::Member::positionY] = source.positionY;
                s[ModerationNames::Member::width] = source.width;
                s[ModerationNames::Member::height] = source.height;
                s[ModerationNames::Member::animationTime] = source.animationTime;
                s[ModerationNames::Member::animationType] = source.animationType;
                sources.append(s);
            }
            entry[ModerationNames::Member::sources] = sources;
            displays.append(entry);
        }
        Json::Value params(Json::objectValue);
        params[ModerationNames::Member::displays] = displays;
        message.setParams(std::move(params));
    }
    // Goes out through the request path (numbered and kept pending by the
    // Protocol) while still written as a notification.
    try {
        protocol_->sendRequestMessage(message, this, context, nullptr, 0);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[ModerationModuleServer::displayNotifications] %s", e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
}

void ModerationModuleServer::sourcesNotifications(const std::vector<SourcesNotificationParams>& list)
{
    if (list.empty()) {
        platform_->log(LOG_WARNING, "[ModerationModuleServer::sourcesNotifications]: parameter not configured");
        throw ParameterNotConfiguredError(kModule, ModerationNames::Member::sources, UP_LOCATION);
    }
    Json::Value sources(Json::arrayValue);
    for (const SourcesNotificationParams& entry : list) {
        if (entry.moderationSourceID.empty()) {
            throw ParameterNotConfiguredError(kModule, ModerationNames::Member::moderationSourceID, UP_LOCATION);
        }
        if (entry.action == ModerationAction::INVALID) {
            throw ParameterNotConfiguredError(kModule, ModerationNames::Member::action, UP_LOCATION);
        }
        Json::Value s(Json::objectValue);
        s[ModerationNames::Member::moderationSourceID] = entry.moderationSourceID;
        s[ModerationNames::Member::name] = entry.name;
        s[ModerationNames::Member::action] = moderationActionToString(entry.action);
        sources.append(s);
        if (entry.action == ModerationAction::SHARE) {
            sharedSources_.insert(entry.moderationSourceID);
        } else if (entry.action == ModerationAction::UNSHARE) {
            sharedSources_.erase(entry.moderationSourceID);
        }
    }
    JsonRpcMessage message;
    message.setType(JSONRPC_NOTIFICATION);
    message.setMethod(ModerationNames::Method::sourcesNotification);
    Json::Value params(Json::objectValue);
    params[ModerationNames::Member::sources] = sources;
    message.setParams(std::move(params));
    sendNotification(message, nullptr, 0, "sourcesNotifications");
}

void ModerationModuleServer::moderationStateNotification(const ModerationStateNotificationParams& p)
{
    JsonRpcMessage message;
    message.setType(JSONRPC_NOTIFICATION);
    message.setMethod(ModerationNames::Method::moderationStateNotification);
    Json::Value params(Json::objectValue);
    params[ModerationNames::Member::moderationState] = moderationStateToString(p.moderationState);
    message.setParams(std::move(params));
    sendNotification(message, nullptr, 0, "moderationStateNotification");
}

// The packet framing refuses bodies above DefaultPacketChannel::kMaxBodySize on receipt, and a
// refused body would be lost on the moderator's side; an image that does not
// fit is refused here instead of being sent.
void ModerationModuleServer::checkImage(
    const uint8_t* image, uint32_t size, const char* parameter, const JsonRpcMessage& message)
{
    const uint64_t body = static_cast<uint64_t>(message.toString().size()) + size;
    if (body > DefaultPacketChannel::kMaxBodySize) {
        platform_->log(LOG_INFO, "[ModerationModuleServer]: image of %u bytes does not fit one packet", size);
        throw InvalidParameterError(kModule, parameter, kBadImage, UP_LOCATION);
    }
    (void)image;
}

void ModerationModuleServer::sendThumbnail(
    const ModerationSendThumbnailParams& p, uint32_t size, const uint8_t* image, void* context)
{
    if (size == 0 || size > kMaxImageSize || image == nullptr) {
        platform_->log(LOG_INFO, "[ModerationModuleServer::sendThumbnail]: invalid binary");
        throw InvalidParameterError(kModule, "binarySize or binary", kBadImage, UP_LOCATION);
    }
    if (p.moderationSourceID.empty()) {
        throw ParameterNotConfiguredError(kModule, ModerationNames::Member::moderationSourceID, UP_LOCATION);
    }
    if (sharedSources_.count(p.moderationSourceID) == 0) {
        platform_->log(
            1, "[ModerationModuleServer::sendThumbnail]: source %s is not shared", p.moderationSourceID.c_str());
        throw InvalidParameterError(
            kModule, ModerationNames::Member::moderationSourceID, p.moderationSourceID, UP_LOCATION);
    }
    JsonRpcMessage message;
    message.setType(JSONRPC_REQUEST);
    message.setMethod(ModerationNames::Method::sendThumbnail);
    Json::Value params(Json::objectValue);
    params[ModerationNames::Member::moderationSourceID] = p.moderationSourceID;
    params[ModerationNames::Member::horResolution] = p.horResolution;
    params[ModerationNames::Member::verResolution] = p.verResolution;
    params[ModerationNames::Member::mimeType] = mimeTypeToString(p.mimeType);
    message.setParams(std::move(params));
    // The widest id the Protocol can assign stands in for the one it will.
    message.setId(JsonRpcID(int32_t(INT32_MAX)));
    checkImage(image, size, "binarySize or binary", message);
    message.setId(JsonRpcID());
    try {
        protocol_->sendRequestMessage(message, this, context, image, size);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[ModerationModuleServer::sendThumbnail] %s", e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
}

void ModerationModuleServer::sendWallpaper(
    const WallpaperNotificationParams& p, const uint8_t* image, const uint32_t& size)
{
    if (size == 0 || size > kMaxImageSize || image == nullptr) {
        platform_->log(LOG_INFO, "[ModerationModuleServer::sendWallpaper]: invalid binary");
        throw InvalidParameterError(kModule, "wallpaperSize or binary", kBadImage, UP_LOCATION);
    }
    JsonRpcMessage message;
    message.setType(JSONRPC_NOTIFICATION);
    message.setMethod(ModerationNames::Method::wallpaperNotification);
    Json::Value params(Json::objectValue);
    params[ModerationNames::Member::displayID] = p.displayID;
    params[ModerationNames::Member::horResolution] = p.horResolution;
    params[ModerationNames::Member::verResolution] = p.verResolution;
    params[ModerationNames::Member::mimeType] = mimeTypeToString(p.mimeType);
    message.setParams(std::move(params));
    checkImage(image, size, "wallpaperSize or binary", message);
    sendNotification(message, image, size, "sendWallpaper");
}

// ---------------------------------------------------------------------------
// Replies to thumbnails

void ModerationModuleServer::handleResponse(std::string method, const JsonRpcMessage& reply, void* context)
{
    try {
        if (method == ModerationNames::Method::sendThumbnail)
            handleSendThumbnailReply(reply, context);
    } catch (const Json::LogicError& e) {
        platform_->log(LOG_ERROR, "[ModerationModuleServer::handleResponse]: error in response parsing = %s", e.what());
    }
}

void ModerationModuleServer::parseErrorReply(const JsonRpcMessage& reply, ErrorParams& error)
{
    parseErrorObject(reply, error);
    platform_->log(LOG_INFO, "[ModerationModuleServer::parseErrorReply]: code = %d, message = %s",
        static_cast<int>(error.code), error.message.c_str());
}

void ModerationModuleServer::handleSendThumbnailReply(const JsonRpcMessage& reply, void* context)
{
    ErrorParams error;
    if (reply.getType() == JSONRPC_ERROR) {
        parseErrorReply(reply, error);
    } else {
        const Json::Value& result = reply.getResult();
        if (!(result.isString() && result.asString() == "OK")) {
            error.received = true;
            error.message = "NotOK";
        }
    }
    if (listener_ == nullptr) {
        platform_->log(LOG_WARNING, "[ModerationModuleServer::handleSendThumbnailReply]: listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    listener_->sendThumbnailReplyEvent(error, context);
}

} // namespace unifiedprotocol

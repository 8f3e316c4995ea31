/*
 * Builds the messages a receiver sends to its moderator and handles the replies to thumbnails.
 * Source, state and wallpaper messages leave through sendNotification, while displays and
 * thumbnails go through the Protocol's request path with a caller's context. sourcesNotifications
 * keeps sharedSources_ up to date, and sendThumbnail accepts only ids in that set, so a source
 * must be announced as shared before its first thumbnail. Replies come in at handleResponse, which
 * passes the outcome of a thumbnail to the listener. A JsonRpcException raised while sending is
 * logged and rethrown as JsonError.
 */
#include "unifiedprotocol/modules/moderation_module_server.h"

#include "unifiedprotocol/engine/default_packet_channel.h"
#include "unifiedprotocol/engine/json_readers.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

#include <climits>

namespace unifiedprotocol {

namespace {
constexpr ModuleType kModule = MODULE_MODERATION;
// Used by the argument checks as well as the packet size check, so the exception text does not
// tell which limit was hit; the log lines do.
constexpr const char* kBadImage = "invalid size/ invalid binary";
} // namespace

// ---------------------------------------------------------------------------
// Notifications and thumbnails to the moderator

void ModerationModuleServer::sendNotification(
    JsonRpcMessage& message, const uint8_t* binary, uint32_t length, const char* operation)
{
    // The caller has to finish type, method and params first, since this only sends and translates
    // errors. A message without an image passes nullptr and 0.
    try {
        protocol_->sendResponseMessage(message, binary, length);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[ModerationModuleServer::%s] %s", operation, e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
}

// An empty display list is only logged, and the notification still goes out with no params set,
// whereas sourcesNotifications throws on an empty list. The context goes to the Protocol;
// handleResponse acts on sendThumbnail alone, so no listener callback follows from this method.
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
            // The message is still local at this point, so a display or source without an id stops
            // the whole notification and nothing is sent, not even the displays already built.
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
                // JsonCpp turns the null value into an array on the first append, so one source
                // gives an array of one entry.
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
        // Passing this names the module as the one that made the request; there is no image, hence
        // nullptr and 0.
        protocol_->sendRequestMessage(message, this, context, nullptr, 0);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[ModerationModuleServer::displayNotifications] %s", e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
}

// Sends the list as one notification and records in sharedSources_ which ids are shared. An entry
// needs an id and an action other than INVALID; the name is sent as given, even when empty.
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
        // The set follows the list in order, so SHARE and then UNSHARE for the same id leaves it
        // out. Sharing an id twice keeps one copy, erasing an unknown id does nothing, and another
        // action leaves the set as it was.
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

// Carries the state as text from moderationStateToString. The module keeps no copy of it, so
// repeating a state sends it again.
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
    // Counts the JSON text together with the image, so message must already have its type, method
    // and params. The sum is made in 64 bits so it cannot wrap where size_t has 32: 200 bytes of
    // text and an image of 5242880 give 5243080.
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
    // The limit itself is allowed: 5242880 bytes pass this test and 5242881 do not. Passing is not
    // enough to be sent, as checkImage later measures the image together with its JSON text.
    if (size == 0 || size > kMaxImageSize || image == nullptr) {
        platform_->log(LOG_INFO, "[ModerationModuleServer::sendThumbnail]: invalid binary");
        throw InvalidParameterError(kModule, "binarySize or binary", kBadImage, UP_LOCATION);
    }
    if (p.moderationSourceID.empty()) {
        throw ParameterNotConfiguredError(kModule, ModerationNames::Member::moderationSourceID, UP_LOCATION);
    }
    // Only an id announced with SHARE through sourcesNotifications, and not withdrawn by UNSHARE
    // since, gets past this point. An unknown id is reported as an invalid parameter, with the id
    // itself as the offending value.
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
    // INT32_MAX is 2147483647, ten digits long, so the measured text is no shorter than the one
    // sent. With an id of 7 the real text is nine characters shorter, and an image close to the
    // limit may be refused although it would just fit.
    checkImage(image, size, "binarySize or binary", message);
    // Removes the id used for measuring before the message is sent, so that it does not go out as
    // the real one.
    message.setId(JsonRpcID());
    try {
        // The class keeps neither image nor context. Registering this as the sender is what leads
        // the reply to handleResponse.
        protocol_->sendRequestMessage(message, this, context, image, size);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[ModerationModuleServer::sendThumbnail] %s", e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
}

// Unlike a thumbnail, a wallpaper is a notification: it has no context and no reply event, and
// sharedSources_ plays no part. displayID is sent as given, without a check for an empty text.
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
    // Measured without an id, since a JSON-RPC notification carries none. The params have to be in
    // place before this call, or their length would not be counted.
    checkImage(image, size, "wallpaperSize or binary", message);
    sendNotification(message, image, size, "sendWallpaper");
}

// ---------------------------------------------------------------------------
// Replies to thumbnails

void ModerationModuleServer::handleResponse(std::string method, const JsonRpcMessage& reply, void* context)
{
    // A reply to a method other than sendThumbnail is ignored. The ListenerNotConfiguredError from
    // the handler is not caught here and reaches the caller.
    try {
        if (method == ModerationNames::Method::sendThumbnail)
            handleSendThumbnailReply(reply, context);
    } catch (const Json::LogicError& e) {
        // Only logged, because a JSON-RPC response is not itself answered; handleRequest sends an
        // error packet in the same situation.
        platform_->log(LOG_ERROR, "[ModerationModuleServer::handleResponse]: error in response parsing = %s", e.what());
    }
}

// Leaves the decoding to parseErrorObject and adds a log line. The code is cast to int because it
// goes through a variable argument list to match %d.
void ModerationModuleServer::parseErrorReply(const JsonRpcMessage& reply, ErrorParams& error)
{
    parseErrorObject(reply, error);
    platform_->log(LOG_INFO, "[ModerationModuleServer::parseErrorReply]: code = %d, message = %s",
        static_cast<int>(error.code), error.message.c_str());
}

void ModerationModuleServer::handleSendThumbnailReply(const JsonRpcMessage& reply, void* context)
{
    // Left as constructed, this tells the listener that the thumbnail was accepted.
    ErrorParams error;
    if (reply.getType() == JSONRPC_ERROR) {
        parseErrorReply(reply, error);
    } else {
        const Json::Value& result = reply.getResult();
        // isString is tested first because asString throws on an array or object. Only the exact
        // text "OK" counts as success: "ok", true or {} gives the message "NotOK", with the code
        // left at its default.
        if (!(result.isString() && result.asString() == "OK")) {
            error.received = true;
            error.message = "NotOK";
        }
    }
    // Throws without sending an error packet, unlike checkListener, since there is no request from
    // the moderator to answer here.
    if (listener_ == nullptr) {
        platform_->log(LOG_WARNING, "[ModerationModuleServer::handleSendThumbnailReply]: listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    listener_->sendThumbnailReplyEvent(error, context);
}

} // namespace unifiedprotocol

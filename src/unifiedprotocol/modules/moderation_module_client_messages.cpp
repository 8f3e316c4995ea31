/*
 * Handles what the receiver sends on its own: thumbnail requests and four kinds of notification.
 * handleMessage splits by message type, handleRequest and handleNotification split by method, and
 * each handler copies the JSON into a record before calling the listener. The handlers are
 * tolerant where they can be: a bad optional field is logged and the rest is still delivered.
 * Malformed JSON structure surfaces as Json::LogicError and is caught one level up, where a
 * request is answered with an error and a notification is only logged.
 */
#include "unifiedprotocol/modules/moderation_module_client.h"

#include "unifiedprotocol/engine/json_readers.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

#include <memory>

namespace unifiedprotocol {

namespace {
// Names this module in the errors thrown for a missing listener.
constexpr ModuleType kModule = MODULE_MODERATION;
} // namespace

// ---------------------------------------------------------------------------
// Messages from the receiver

void ModerationModuleClient::handleMessage(const JsonRpcMessage& message)
{
    // A message without a binary part takes the same path with a null image of length 0.
    // Thumbnails and wallpapers that arrive this way are turned down by readImageMessage.
    handleMessage(message, nullptr, 0);
}

// Only requests and notifications are expected here, as replies come in through handleResponse.
// Another type is logged and dropped.
void ModerationModuleClient::handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t binaryLength)
{
    switch (message.getType()) {
    case JSONRPC_REQUEST: handleRequest(message, binary, binaryLength); break;
    case JSONRPC_NOTIFICATION: handleNotification(message, binary, binaryLength); break;
    default: platform_->log(LOG_INFO, "[ModerationModuleClient::handleMessage]: Invalid MessageType Received"); break;
    }
}

void ModerationModuleClient::handleRequest(const JsonRpcMessage& request, const uint8_t* binary, uint32_t length)
{
    // The JSON library raises Json::LogicError when, for example, params is an array and a member
    // is looked up in it. The receiver is waiting for an answer to its request, so the failure is
    // sent back as well as logged.
    try {
        if (request.getMethod() == ModerationNames::Method::sendThumbnail) {
            handleSendThumbnailRequest(request, binary, length);
        }
    } catch (const Json::LogicError& e) {
        platform_->log(LOG_ERROR, "[ModerationModuleClient::handleRequest]: error in request parsing = %s", e.what());
        // The error text joins the general text of the code with the library's own message, and
        // the request's id lets the receiver match it to its thumbnail.
        sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED, errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + e.what(),
            request.getId());
    }
}

// Thumbnail requests and wallpaper notifications carry an image the same way:
// a required id, its size and format, and the picture as the binary part.
// Returns false (logged) when the id or the picture is missing.
bool ModerationModuleClient::readImageMessage(const char* handler, const Json::Value& params, const std::string& idMember,
    std::string& id, uint32_t& horResolution, uint32_t& verResolution, MimeType& mimeType, const uint8_t* binary,
    uint32_t length)
{
    // Collects the complaints of the reading steps. It is examined twice: after the id, where a
    // complaint rejects the message, and after the other fields, where it is only logged.
    std::string error;
    // The id's member name is a parameter because the two messages differ in it: a thumbnail
    // belongs to a source, a wallpaper to a display.
    if (params.isMember(idMember)) {
        readJsonString(params, idMember, id, error);
    } else {
        error += idMember + " required:";
    }
    // Must be tested before the optional fields are read. They add to the same text, so a later
    // test would reject an image merely because its resolution was unreadable.
    if (!error.empty()) {
        platform_->log(LOG_ERROR, "[ModerationModuleClient::%s]: %s", handler, error.c_str());
        return false;
    }
    std::string mime;
    readJsonUInt(params, ModerationNames::Member::horResolution, horResolution, error);
    readJsonUInt(params, ModerationNames::Member::verResolution, verResolution, error);
    readJsonString(params, ModerationNames::Member::mimeType, mime, error);
    mimeType = stringToMimeType(mime);
    // Only a log line: size and format describe the picture, and the message is still delivered
    // without them.
    if (!error.empty()) {
        platform_->log(LOG_ROUTINE, "[ModerationModuleClient::%s]: %s", handler, error.c_str());
    }
    // Both tests are needed for what the listener is promised, a picture with a valid pointer and
    // at least one byte.
    if (binary == nullptr || length == 0) {
        platform_->log(LOG_ERROR, "[ModerationModuleClient::%s]: invalid parameter binary information received",
            handler);
        return false;
    }
    return true;
}

// Passes the image to the listener along with an object through which the application answers. No
// reply is sent from here; that happens when the application calls sendReply on the object.
void ModerationModuleClient::handleSendThumbnailRequest(
    const JsonRpcMessage& request, const uint8_t* binary, uint32_t length)
{
    const Json::Value& params = request.getParams();
    ModerationSendThumbnailParams record;
    if (!readImageMessage("handleSendThumbnailRequest", params, ModerationNames::Member::moderationSourceID,
            record.moderationSourceID, record.horResolution, record.verResolution, record.mimeType, binary, length))
        return;
    if (listener_ == nullptr) {
        platform_->log(LOG_ERROR, "[ModerationModuleClient::handleSendThumbnailRequest]: listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    // Shared ownership lets the application keep the request after the callback and answer it
    // later. The object holds the request's id and a plain pointer to this module. It doesn't hold
    // the picture, which is passed separately and is valid only during the call.
    auto holder = std::make_shared<IncomingSendThumbnail>(std::move(record), this, request.getId());
    listener_->sendThumbnailRequestEvent(holder, length, binary);
}

void ModerationModuleClient::handleNotification(
    const JsonRpcMessage& notification, const uint8_t* binary, uint32_t length)
{
    // A JSON-RPC notification has no id and gets no answer, so malformed params end in a log line
    // here and not in an error message as in handleRequest.
    try {
        const std::string& method = notification.getMethod();
        if (method == ModerationNames::Method::displayNotification) {
            // No request led to this notification, so there is no caller's context to hand on.
            handleDisplayNotification(notification, nullptr);
        } else if (method == ModerationNames::Method::sourcesNotification) {
            handleSourcesNotification(notification);
        } else if (method == ModerationNames::Method::wallpaperNotification) {
            handleWallpaperNotification(notification, binary, length);
        } else if (method == ModerationNames::Method::moderationStateNotification) {
            handleModerationStateNotification(notification);
        }
    } catch (const Json::LogicError& e) {
        platform_->log(LOG_ERROR,
            "[ModerationModuleClient::handleNotification]: error in notification parsing "
            "= %s",
            e.what());
    }
}

// Builds the list of displays, each with the sources shown on it, and reports it in one event.
// Missing, null or non-array displays give an empty list, and the listener is still called.
void ModerationModuleClient::handleDisplayNotification(const JsonRpcMessage& notification, void* context)
{
    const Json::Value& params = notification.getParams();
    DisplayNotificationParams record;
    if (params.isMember(ModerationNames::Member::displays) && !params[ModerationNames::Member::displays].isNull()) {
        const Json::Value& displays = params[ModerationNames::Member::displays];
        if (displays.isArray()) {
            for (const Json::Value& element : displays) {
                // Display and error text are new for each element, so a complaint about one
                // display is not logged again with the next.
                DisplayObjectsParams display;
                std::string error;
                readJsonString(element, ModerationNames::Member::displayID, display.displayID, error);
                readJsonString(element, ModerationNames::Member::name, display.name, error);
                readJsonInt(element, ModerationNames::Member::positionX, display.positionX, error);
                readJsonInt(element, ModerationNames::Member::positionY, display.positionY, error);
                readJsonInt(element, ModerationNames::Member::width, display.width, error);
                readJsonInt(element, ModerationNames::Member::height, display.height, error);
                // A display with unreadable fields is kept. If one of three displays has a width
                // of the wrong kind, that is logged and the listener still gets three.
                if (!error.empty()) {
                    platform_->log(
                        LOG_ROUTINE, "[ModerationModuleClient::handleDisplayNotification]: %s", error.c_str());
                }
                // An element that is neither an object nor null raises a logic error by this point
                // at the latest. It ends the whole notification in handleNotification, without an
                // event.
                if (element.isMember(ModerationNames::Member::sources) &&
                    !element[ModerationNames::Member::sources].isNull()) {
                    parseDisplaySources(display, element[ModerationNames::Member::sources]);
                }
                // Moved only after its sources have been added; the local display is not used
                // again.
                record.displays.push_back(std::move(display));
            }
        } else {
            platform_->log(LOG_ROUTINE, "diplay parameter should be array type");
        }
    }
    if (listener_ == nullptr) {
        platform_->log(LOG_ERROR, "[ModerationModuleClient::handleDisplayNotification]: listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    listener_->displayNotificationEvent(record, context);
}

// Appends to the sources of the given display. If the value is not an array, the display is
// reported without sources and the rest of the notification goes on.
void ModerationModuleClient::parseDisplaySources(DisplayObjectsParams& display, const Json::Value& sources)
{
    if (!sources.isArray()) {
        platform_->log(LOG_ROUTINE, "sources should be array type");
        return;
    }
    for (const Json::Value& element : sources) {
        DisplaySourceParams source;
        std::string error;
        readJsonString(element, ModerationNames::Member::moderationSourceID, source.moderationSourceID, error);
        // Position and size of a source are read as floating-point numbers, whereas those of the
        // display itself are integers.
        readJsonDouble(element, ModerationNames::Member::positionX, source.positionX, error);
        readJsonDouble(element, ModerationNames::Member::positionY, source.positionY, error);
        readJsonDouble(element, ModerationNames::Member::width, source.width, error);
        readJsonDouble(element, ModerationNames::Member::height, source.height, error);
        readJsonString(element, ModerationNames::Member::animationType, source.animationType, error);
        readJsonInt(element, ModerationNames::Member::animationTime, source.animationTime, error);
        if (!error.empty()) {
            platform_->log(LOG_ROUTINE, "[ModerationModuleClient::parseDisplaySources]: %s", error.c_str());
        }
        // Added even when a field was unreadable, the same rule as for displays.
        display.sources.push_back(std::move(source));
    }
}

// Stricter than the display notification: an entry without a usable id or a known action is left
// out, since the listener could not tell which source changed or how. The others are reported
// together, in the order received.
void ModerationModuleClient::handleSourcesNotification(const JsonRpcMessage& notification)
{
    const Json::Value& params = notification.getParams();
    std::vector<SourcesNotificationParams> list;
    if (params.isMember(ModerationNames::Member::sources) && !params[ModerationNames::Member::sources].isNull()) {
        const Json::Value& sources = params[ModerationNames::Member::sources];
        if (sources.isArray()) {
            for (const Json::Value& element : sources) {
                SourcesNotificationParams entry;
                std::string error;
                std::string action;
                // A missing member is reported by its own text. Both members are tested before
                // deciding, so one log line can name both.
                if (element.isMember(ModerationNames::Member::moderationSourceID)) {
                    readJsonString(
                        element, ModerationNames::Member::moderationSourceID, entry.moderationSourceID, error);
                } else {
                    error += "moderationSourceID required:";
                }
                if (element.isMember(ModerationNames::Member::action)) {
                    readJsonString(element, ModerationNames::Member::action, action, error);
                } else {
                    error += "action required:";
                }
                entry.action = stringToModerationAction(action);
                // Two conditions, because an action can be a readable string and still not be a
                // known one; then the error text is empty and only the second test rejects the
                // entry. Of three entries where one lacks its action, two reach the listener.
                if (error.empty() && entry.action != ModerationAction::INVALID) {
                    // Read after the decision, so the name is optional: trouble with it does not
                    // keep the entry out of the list.
                    readJsonString(element, ModerationNames::Member::name, entry.name, error);
                    list.push_back(std::move(entry));
                } else {
                    platform_->log(
                        LOG_ROUTINE, "[ModerationModuleClient::handleSourcesNotification]: %s", error.c_str());
                }
            }
        } else {
            platform_->log(LOG_ROUTINE, "sources parameter should be array type");
        }
    }
    if (listener_ == nullptr) {
        platform_->log(LOG_ERROR, "[ModerationModuleClient::handleSourcesNotification]: listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    // Also called with an empty list, when sources is missing or no entry was accepted.
    listener_->sourcesNotificationEvent(list);
}

// Delivers the state even if the text could not be read; the complaint is logged and the
// conversion gets whatever text there is.
void ModerationModuleClient::handleModerationStateNotification(const JsonRpcMessage& notification)
{
    std::string state;
    std::string error;
    readJsonString(notification.getParams(), ModerationNames::Member::moderationState, state, error);
    if (!error.empty()) {
        platform_->log(LOG_ROUTINE, "[ModerationModuleClient::handleModerationStateNotification]: %s", error.c_str());
    }
    ModerationStateNotificationParams record;
    record.moderationState = stringToModerationState(state);
    if (listener_ == nullptr) {
        platform_->log(LOG_ERROR, "[ModerationModuleClient::handleModerationStateNotification]: listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    listener_->moderationStateNotificationEvent(record);
}

// Counterpart of the thumbnail handler for a display's background picture. It is a notification,
// so the listener gets the record and image but no object to answer with.
void ModerationModuleClient::handleWallpaperNotification(
    const JsonRpcMessage& notification, const uint8_t* binary, uint32_t length)
{
    const Json::Value& params = notification.getParams();
    WallpaperNotificationParams record;
    // On false the reason has already been logged, and the listener hears nothing of this
    // wallpaper.
    if (!readImageMessage("handleWallpaperNotification", params, ModerationNames::Member::displayID,
            record.displayID, record.horResolution, record.verResolution, record.mimeType, binary, length))
        return;
    if (listener_ == nullptr) {
        platform_->log(LOG_ERROR, "[ModerationModuleClient::handleWallpaperNotification]: listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    // The event takes the size by reference, and this local exists only until the handler returns.
    // A listener must copy the value and not keep the reference.
    const uint32_t size = length;
    listener_->wallpaperNotificationEvent(record, binary, size);
}

} // namespace unifiedprotocol

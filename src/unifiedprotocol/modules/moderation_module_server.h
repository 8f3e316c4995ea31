/*
 * Ties together the module, its request holders and the listener interface an application
 * implements. A request enters through handleMessage, reaches the listener as a shared holder, and
 * is answered when the application passes that holder's raw pointer to the reply method of the
 * same kind. In the other direction, parameter structs become outgoing messages, and the outcome
 * of a thumbnail returns through handleResponse to sendThumbnailReplyEvent. The class adds the
 * listener pointer and the set of shared source ids as state, and declares no lock for either.
 */
#pragma once
// The receiver's side of the moderation module (protocol 1.1): hands each
// moderator request to its listener as a holder the application answers
// later, and sends the moderator the display, source, state and wallpaper
// notifications and the thumbnails of the shared sources.
#include "unifiedprotocol/engine/json_rpc_id.h"
#include "unifiedprotocol/engine/module.h"
#include "unifiedprotocol/modules/moderation_types.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace unifiedprotocol {

// The Module base supplies platform_ and protocol_, which the methods use without a null check, so
// both have to stay valid for as long as the object lives.
class ModerationModuleServer : public Module {
public:
    // Request holders. Each is answered by handing it to the matching reply
    // operation; the module is not owned and must outlive the holder's use.
    struct IncomingStartModeration {
        // Set by the handler just before the callback, so code that has only the holder can find
        // the object to answer through.
        ModerationModuleServer* module = nullptr;
        JsonRpcID id;
    };
    struct IncomingStopModeration {
        // Known to have been a JSON string by the time the listener sees it, though it may be
        // empty.
        std::string moderationID;
        ModerationModuleServer* module = nullptr;
        JsonRpcID id;
    };
    struct IncomingAddSourceToDisplay {
        // The two ids have been read as strings; the positions and fullscreen may still hold their
        // defaults.
        AddSourceToDisplayParams params;
        ModerationModuleServer* module = nullptr;
        JsonRpcID id;
    };
    struct IncomingRemoveSourceFromDisplay {
        RemoveSourceFromDisplayParams params;
        ModerationModuleServer* module = nullptr;
        JsonRpcID id;
    };
    struct IncomingRegisterSourcesForThumbnails {
        // The list inside may be empty, as a request without a usable sources array still reaches
        // the listener.
        RegisterSourcesForThumbnailsParams params;
        ModerationModuleServer* module = nullptr;
        JsonRpcID id;
    };
    struct IncomingUnregisterSourcesForThumbnails {
        UnregisterSourcesForThumbnailsParams params;
        ModerationModuleServer* module = nullptr;
        JsonRpcID id;
    };

    // The callbacks run synchronously inside handleMessage, handleResponse or the module's
    // destructor, so a slow one holds up that caller. A request callback may answer at once or
    // keep the shared holder for later.
    class ModerationModuleServerEventListener {
    public:
        virtual void startModerationRequestEvent(std::shared_ptr<IncomingStartModeration> request) = 0;
        virtual void stopModerationRequestEvent(std::shared_ptr<IncomingStopModeration> request) = 0;
        virtual void addSourceToDisplayRequestEvent(std::shared_ptr<IncomingAddSourceToDisplay> request) = 0;
        virtual void removeSourceFromDisplayRequestEvent(std::shared_ptr<IncomingRemoveSourceFromDisplay> request) = 0;
        virtual void registerSourcesForThumbnailsRequestEvent(
            std::shared_ptr<IncomingRegisterSourcesForThumbnails> request) = 0;
        virtual void unregisterSourcesForThumbnailsRequestEvent(
            std::shared_ptr<IncomingUnregisterSourcesForThumbnails> request) = 0;
        // Called from the module's destructor, so the module pointers in kept holders must not be
        // used afterwards.
        virtual void moduleRemovedEvent() = 0;
        // context is the pointer handleResponse was given, passed on unread; its lifetime is the
        // application's concern.
        virtual void sendThumbnailReplyEvent(const ErrorParams& reply, void* context) = 0;
        virtual ~ModerationModuleServerEventListener() = default;
    };

    // The largest image the module accepts for a thumbnail or a wallpaper.
    static constexpr uint32_t kMaxImageSize = 5242880;

    ModerationModuleServer(Platform* platform, Protocol* protocol);
    ~ModerationModuleServer() override;

    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t binaryLength) override;
    void handleMessage(const JsonRpcMessage& message) override;

    void setEventListener(ModerationModuleServerEventListener* listener);
    ModerationModuleServerEventListener* getEventListener() const;
    void sendErrorMessage(ErrorCodes code, const std::string& message, const JsonRpcID& id);

    // The reply methods read the id from the holder and keep no pointer to it, so the application
    // may release the holder once the call returns.
    void startModerationReply(IncomingStartModeration* request, const std::string& moderationID);
    void stopModerationReply(IncomingStopModeration* request);
    void addSourceToDisplayReply(IncomingAddSourceToDisplay* request);
    void removeSourceFromDisplayReply(IncomingRemoveSourceFromDisplay* request);
    void registerSourcesForThumbnailsReply(IncomingRegisterSourcesForThumbnails* request);
    void unregisterSourcesForThumbnailsReply(IncomingUnregisterSourcesForThumbnails* request);

    void displayNotifications(const DisplayNotificationParams& params, void* context);
    void sourcesNotifications(const std::vector<SourcesNotificationParams>& sources);
    void moderationStateNotification(const ModerationStateNotificationParams& params);
    void sendThumbnail(const ModerationSendThumbnailParams& params, uint32_t size, const uint8_t* image, void* context);
    // The argument order differs from sendThumbnail: here the image comes before its size.
    void sendWallpaper(const WallpaperNotificationParams& params, const uint8_t* image, const uint32_t& size);

    // Returns the live set by reference, so a later sourcesNotifications call changes what the
    // caller sees. Copy it to keep a snapshot or to outlive the module.
    const std::set<std::string>& sharedSources() const { return sharedSources_; }

private:
    void handleSendThumbnailReply(const JsonRpcMessage& reply, void* context);
    void handleRequest(const JsonRpcMessage& request);
    void handleStartModerationRequest(const JsonRpcMessage& request);
    void handleStopModerationRequest(const JsonRpcMessage& request);
    void handleAddSourceToDisplayRequest(const JsonRpcMessage& request);
    void handleRemoveSourceFromDisplayRequest(const JsonRpcMessage& request);
    void handleRegisterSourcesForThumbnailsRequest(const JsonRpcMessage& request);
    void handleUnregisterSourcesForThumbnailsRequest(const JsonRpcMessage& request);
    void parseErrorReply(const JsonRpcMessage& reply, ErrorParams& error);
    bool readRequiredString(const Json::Value& params, const std::string& key, std::string& out,
        const JsonRpcMessage& request, const char* operation);
    void checkListener(const JsonRpcMessage& request, const char* operation);
    void sendResult(const JsonRpcID& id, Json::Value result, const char* operation);
    void sendNotification(JsonRpcMessage& message, const uint8_t* binary, uint32_t length, const char* operation);
    void checkImage(const uint8_t* image, uint32_t size, const char* parameter, const JsonRpcMessage& message);

    // Not owned. Null until setEventListener is called, so it is tested before a callback is made
    // through it.
    ModerationModuleServerEventListener* listener_ = nullptr;
    // Written by sourcesNotifications and read by sendThumbnail, which refuses an id that is not
    // in it.
    std::set<std::string> sharedSources_;
};

} // namespace unifiedprotocol

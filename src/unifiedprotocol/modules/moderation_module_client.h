/*
 * Declares a module that sits between the application and the protocol. The application calls the
 * request methods and gets the outcome later through the listener, together with the context
 * pointer it passed in. Messages that the receiver starts itself arrive through handleMessage and
 * end at the same listener. Set the listener before the first request, since requests throw
 * without one.
 */
#pragma once
// The moderator's side of the moderation module (protocol 1.1): starts and
// stops moderation on the receiver, places sources on its displays, asks for
// thumbnails, and hands the receiver's notifications and thumbnail requests to
// one listener.
#include "unifiedprotocol/engine/json_rpc_id.h"
#include "unifiedprotocol/engine/module.h"
#include "unifiedprotocol/modules/moderation_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace unifiedprotocol {

class ModerationModuleClient : public Module {
public:
    class IncomingSendThumbnail;

    // Implemented by the application and not owned by the module. The calls are made from within
    // the module's handlers, and the records passed by reference are locals of those handlers, so
    // copy what is needed after the call returns.
    class ModerationModuleClientEventListener {
    public:
        // Also called for failures: an error reply fills the error part, and an unreadable result
        // arrives with received set and the message "NotOK".
        virtual void startModerationReplyEvent(const StartModerationReply& reply, void* context) = 0;
        virtual void stopModerationReplyEvent(const ErrorParams& reply, void* context) = 0;
        virtual void addSourceToDisplayReplyEvent(const ErrorParams& reply, void* context) = 0;
        virtual void removeSourceFromDisplayReplyEvent(const ErrorParams& reply, void* context) = 0;
        virtual void registerSourcesForThumbnailsReplyEvent(const ErrorParams& reply, void* context) = 0;
        virtual void unregisterSourcesForThumbnailsReplyEvent(const ErrorParams& reply, void* context) = 0;
        // The context is null here, because no request of the application stands behind a
        // notification.
        virtual void displayNotificationEvent(const DisplayNotificationParams& params, void* context) = 0;
        // The list holds only entries with a readable id and a known action, and may be empty.
        virtual void sourcesNotificationEvent(const std::vector<SourcesNotificationParams>& sources) = 0;
        virtual void moderationStateNotificationEvent(const ModerationStateNotificationParams& params) = 0;
        // The image belongs to the received packet: copy what you keep.
        virtual void sendThumbnailRequestEvent(
            std::shared_ptr<IncomingSendThumbnail> request, uint32_t size, const uint8_t* image) = 0;
        // The image is non-null and size is above zero. Both are valid only during the call, so
        // copy them if they are kept.
        virtual void wallpaperNotificationEvent(
            const WallpaperNotificationParams& params, const uint8_t* image, const uint32_t& size) = 0;
        // Comes from the module's destructor. Drop kept IncomingSendThumbnail objects here, since
        // they point to the module.
        virtual void moduleRemovedEvent() = 0;
        virtual ~ModerationModuleClientEventListener() = default;
    };

    // A received "moderation.sendThumbnail" that the application answers once,
    // possibly later. Answering after the module is gone is not allowed.
    class IncomingSendThumbnail {
    public:
        IncomingSendThumbnail(ModerationSendThumbnailParams params, ModerationModuleClient* module, JsonRpcID id);
        // Throws InvalidOperationError once a reply has gone out, and JsonError when sending
        // fails; after a JsonError it may be called again.
        void sendReply();

        ModerationSendThumbnailParams params;

    private:
        friend class ModerationModuleClient;
        // Not owned, and not reset when the module is destroyed.
        ModerationModuleClient* module_;
        // Becomes null once the reply has been sent.
        JsonRpcID id_;
    };

    ModerationModuleClient(Platform* platform, Protocol* protocol);
    ~ModerationModuleClient() override;

    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t binaryLength) override;
    void handleMessage(const JsonRpcMessage& message) override;

    void setEventListener(ModerationModuleClientEventListener* listener);
    ModerationModuleClientEventListener* getEventListener() const;

    void startModeration(void* context);
    // The id must be non-empty and equal to moderationID(), otherwise the call throws and nothing
    // is sent.
    void stopModeration(const std::string& moderationID, void* context);
    void addSourceToDisplay(const AddSourceToDisplayParams& params, void* context);
    void removeSourceFromDisplay(const RemoveSourceFromDisplayParams& params, void* context);
    void registerSourcesForThumbnails(const RegisterSourcesForThumbnailsParams& params, void* context);
    void unregisterSourcesForThumbnails(const UnregisterSourcesForThumbnailsParams& params, void* context);
    void sendThumbnailReply(IncomingSendThumbnail* request);

    // The id of the moderation this moderator started; empty when none.
    const std::string& moderationID() const { return moderationID_; }
    // True from the sending of a start request until its reply is handled or the send fails.
    bool isStartPending() const { return startPending_; }

private:
    void handleStartModerationReply(const JsonRpcMessage& reply, void* context);
    void handleStopModerationReply(const JsonRpcMessage& reply, void* context);
    void handleOkReply(const std::string& method, const JsonRpcMessage& reply, void* context);
    void handleDisplayNotification(const JsonRpcMessage& notification, void* context);
    void parseDisplaySources(DisplayObjectsParams& display, const Json::Value& sources);
    void handleSourcesNotification(const JsonRpcMessage& notification);
    void parseErrorReply(const JsonRpcMessage& reply, ErrorParams& error);
    void handleRequest(const JsonRpcMessage& request, const uint8_t* binary, uint32_t length);
    void handleNotification(const JsonRpcMessage& notification, const uint8_t* binary, uint32_t length);
    void handleModerationStateNotification(const JsonRpcMessage& notification);
    void handleSendThumbnailRequest(const JsonRpcMessage& request, const uint8_t* binary, uint32_t length);
    void handleWallpaperNotification(const JsonRpcMessage& notification, const uint8_t* binary, uint32_t length);
    // Fills the output arguments from params. They may be partly filled when it returns false.
    bool readImageMessage(const char* handler, const Json::Value& params, const std::string& idMember, std::string& id,
        uint32_t& horResolution, uint32_t& verResolution, MimeType& mimeType, const uint8_t* binary, uint32_t length);
    void validateEventListener(const char* operation);
    void sendErrorMessage(ErrorCodes code, const std::string& message, const JsonRpcID& id);
    void sendRequest(JsonRpcMessage& message, void* context, const char* operation);

    // Not owned; called for the last time in the destructor.
    ModerationModuleClientEventListener* listener_ = nullptr;
    // Set by the start reply and cleared by the stop reply.
    std::string moderationID_;
    // Refuses a second start while one is unanswered.
    bool startPending_ = false;
};

} // namespace unifiedprotocol

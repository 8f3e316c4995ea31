#pragma once
// The sender's side of compositor 1.1: everything of 1.0, plus thumbnails
// sent with the image as the packet's binary part, the receiver's thumbnail
// registrations, layout and source-state notifications, and a share answer
// that carries the source's state.
#include "unifiedprotocol/modules/compositor_module_client.h"

namespace unifiedprotocol {

class CompositorModuleClientV1_1 : public CompositorModuleClient {
public:
    // Largest image sendThumbnail takes at all; the packet framing's own limit
    // on text and image together is lower and is checked as well.
    static constexpr uint32_t kMaxThumbnailSize = 0x500000;

    // One object receives the events of both versions: the 1.0 interface is
    // a virtual base.
    class CompositorModuleClientEventListenerV1_1 : public virtual CompositorModuleClientEventListener {
    public:
        virtual void sourceLayoutNotificationEvent(const SourceLayoutParams& params) {}
        virtual void sourceStateNotificationEvent(const SourceStateParams& params) {}
        virtual void registerSourceForThumbnailsRequestEvent(
            std::shared_ptr<IncomingCompositorRequestV1_1<RegisterSourceForThumbnailParams>> request) {}
        virtual void unregisterSourceForThumbnailsRequestEvent(
            std::shared_ptr<IncomingCompositorRequestV1_1<UnRegisterSourceForThumbnailParams>> request) {}
        using CompositorModuleClientEventListener::shareSourceReplyEvent;
        virtual void shareSourceReplyEvent(const ShareSourceReplyV1_1& reply, void* context) {}
    };

    CompositorModuleClientV1_1(Platform* platform, Protocol* protocol);
    ~CompositorModuleClientV1_1() override;

    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    using CompositorModuleClient::handleMessage;

    // The listener must be a 1.1 listener; any other raises and leaves none.
    void setEventListener(CompositorModuleClientEventListener* listener) override;
    CompositorModuleClientEventListener* getEventListener() override;

    // Sends one thumbnail of an announced source; the bytes are read during
    // the call only.
    virtual void sendThumbnail(const ThumbnailNotificationParams& params, uint32_t binarySize, const uint8_t* binary);
    using CompositorModuleClient::methodReply;
    virtual void methodReply(std::shared_ptr<IncomingCompositorRequestV1_1<UnRegisterSourceForThumbnailParams>> request);
    virtual void methodReply(std::shared_ptr<IncomingCompositorRequestV1_1<RegisterSourceForThumbnailParams>> request);

protected:
    void handleRequest(const JsonRpcMessage& message) override;
    void handleNotification(const JsonRpcMessage& message) override;
    void handleShareSourceReply(const JsonRpcMessage& reply, void* context) override;
    virtual void handleRegisterSourceForThumbnailsRequest(const JsonRpcMessage& request);
    virtual void handleUnregisterSourceForThumbnailsRequest(const JsonRpcMessage& request);
    void handleSourceLayoutNotification(const JsonRpcMessage& notification);
    void handleSourceStateNotification(const JsonRpcMessage& notification);

private:
    // Whether the request names its source; answers 1003 when it does not.
    bool checkThumbnailSourceID(const JsonRpcMessage& request);
    // Without a 1.1 listener: answers 1001 and raises.
    CompositorModuleClientEventListenerV1_1* requireListenerForRequest(const JsonRpcMessage& request);

    CompositorModuleClientEventListenerV1_1* listenerV1_1_ = nullptr;
};

} // namespace unifiedprotocol

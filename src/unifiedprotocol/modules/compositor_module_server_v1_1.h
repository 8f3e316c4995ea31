#pragma once
// The receiver's side of compositor 1.1: everything of 1.0, plus the
// sender's thumbnails with their image, the answers to the receiver's
// thumbnail registrations, layout and source-state notifications, and a
// share answer that carries the source's state.
#include "unifiedprotocol/modules/compositor_module_server.h"

namespace unifiedprotocol {

class CompositorModuleServerV1_1 : public CompositorModuleServer {
public:
    using ShareRequestV1_1 = IncomingCompositorRequestWithReplyParameter<ShareSourceParams, ShareSourceReplyV1_1>;

    class CompositorModuleServerEventListenerV1_1 : public virtual CompositorModuleServerEventListener {
    public:
        using CompositorModuleServerEventListener::shareSourceRequestEvent;
        virtual void shareSourceRequestEvent(std::shared_ptr<ShareRequestV1_1> request) {}
        // The image points into the received packet and is valid during the call only.
        virtual void thumbnailNotificationEvent(const ThumbnailNotificationParams& params, uint32_t length,
                                                const uint8_t* binary) {}
        virtual void registerSourceForThumbnailsReplyEvent(const ErrorParams& reply, void* context) {}
        virtual void unregisterSourceForThumbnailsReplyEvent(const ErrorParams& reply, void* context) {}
    };

    CompositorModuleServerV1_1(Platform* platform, Protocol* protocol);
    ~CompositorModuleServerV1_1() override;

    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    using CompositorModuleServer::handleMessage;

    void setEventListener(CompositorModuleServerEventListener* listener) override;
    CompositorModuleServerEventListener* getEventListener() override;

    virtual void updateSharedSourceLayout(const SourceLayoutParams& params);
    virtual void sourceStateNotification(const SourceStateParams& params);
    using CompositorModuleServer::methodReply;
    virtual void methodReply(std::shared_ptr<ShareRequestV1_1> request, const ShareSourceReplyV1_1& reply);

    // The module has no operation of its own for asking thumbnails; these
    // send the two requests with this module as the sender, so the answers
    // come back to it.
    void registerSourceForThumbnails(const RegisterSourceForThumbnailParams& params, void* context);
    void unregisterSourceForThumbnails(const UnRegisterSourceForThumbnailParams& params, void* context);

protected:
    void handleRequest(const JsonRpcMessage& message) override;
    void handleShareSourceRequest(const JsonRpcMessage& request) override;
    virtual void handleNotification(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length);
    virtual void handleThumbnailNotification(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length);
    virtual void handleRegisterSourceForThumbnailReply(const JsonRpcMessage& reply, void* context);
    virtual void handleUnregisterSourceForThumbnailReply(const JsonRpcMessage& reply, void* context);

private:
    CompositorModuleServerEventListenerV1_1* requireListenerV1_1();

    CompositorModuleServerEventListenerV1_1* listenerV1_1_ = nullptr;
};

} // namespace unifiedprotocol

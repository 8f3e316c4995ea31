#pragma once
// The compositor adapter for version 1.1: as the 1.0 adapter, plus the
// receiver's source-state notifications (connected, visible, sharing), its
// requests for thumbnails of a source, and the thumbnail the sender sends.
// In 1.1 a share reply does not mean sharing: the state notification does.
#include "upclient/compositor_protocol_handler.h"

#include "unifiedprotocol/modules/compositor_module_client_v1_1.h"

namespace unifiedprotocol {

class CompositorProtocolHandlerV1_1 : public CompositorProtocolHandler,
                                      public CompositorModuleClientV1_1::CompositorModuleClientEventListenerV1_1 {
public:
    class DelegateV1_1 : public virtual CompositorProtocolHandler::Delegate {
    public:
        virtual void onSourceStateChanged(int sourceType, SourceState state, int32_t code) = 0;
        virtual void onThumbnailRegistery(bool registered, RegisterSourceForThumbnailParams params) = 0;
    };

    CompositorProtocolHandlerV1_1(Platform* platform, CompositorModuleClientV1_1* module);
    ~CompositorProtocolHandlerV1_1() override;

    void setDelegate(Delegate* delegate) override;
    // Tags the image with the offered source's id and sends it.
    virtual void sendThumbnail(ThumbnailNotificationParams& params, const uint8_t* image, int ignored, uint32_t size);

    // 1.1 listener.
    void sourceLayoutNotificationEvent(const SourceLayoutParams& params) override;
    void sourceStateNotificationEvent(const SourceStateParams& params) override;
    void registerSourceForThumbnailsRequestEvent(
        std::shared_ptr<IncomingCompositorRequestV1_1<RegisterSourceForThumbnailParams>> request) override;
    void unregisterSourceForThumbnailsRequestEvent(
        std::shared_ptr<IncomingCompositorRequestV1_1<UnRegisterSourceForThumbnailParams>> request) override;
    using CompositorProtocolHandler::shareSourceReplyEvent;
    void shareSourceReplyEvent(const ShareSourceReplyV1_1& reply, void* context) override;
    void setupSourceReplyEvent(const SetupSourceReply& reply, void* context) override;
    void moduleRemovedEvent() override;

    int32_t lastSourceState() const { return lastSourceState_; }

private:
    int sourceTypeFromSourceId(const std::string& id) const;
    void notifySourceState(const std::string& id, int32_t state, int32_t code);

    DelegateV1_1* delegateV1_1_ = nullptr;
    CompositorModuleClientV1_1* moduleV1_1_;
    int32_t lastSourceState_ = 0;
};

} // namespace unifiedprotocol

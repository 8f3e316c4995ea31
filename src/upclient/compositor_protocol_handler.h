#pragma once
// The sender's adapter of the compositor module (client role, version 1.0):
// it announces the sender's two sources ("1" Stream, "2" Slideshow), sets one
// up and shares it, switches between them, takes the source off the screen,
// passes the receiver's media keys on and follows the resolution the
// receiver grants. Listener operations run on the session's client loop; the
// share operations on the caller's thread, under the platform's callback
// lock that the session handler holds for them.
#include "unifiedprotocol/modules/compositor_module_client.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace unifiedprotocol {

class Platform;

struct SourceResolution {
    int32_t sourceKind = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t horPadding = 0;
    int32_t verPadding = 0;
    bool rotated = false;
};

class CompositorProtocolHandler : public virtual CompositorModuleClient::CompositorModuleClientEventListener {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void onIsSharing(bool sharing, int32_t code) = 0;
        virtual void onResolutionChanged(SourceResolution resolution) = 0;
        // The first SALSA20 entry of the receiver's capabilities, with the
        // media port it announced.
        virtual void onKeysReceived(std::string encryptionKey, std::string authenticationKey, uint16_t mediaPort) = 0;
    };

    CompositorProtocolHandler(Platform* platform, CompositorModuleClient* module);
    ~CompositorProtocolHandler() override;
    CompositorProtocolHandler(const CompositorProtocolHandler&) = delete;
    CompositorProtocolHandler& operator=(const CompositorProtocolHandler&) = delete;

    virtual void setDelegate(Delegate* delegate);
    virtual void setupClientSources();
    virtual void startNegotiation();
    virtual std::string sourceId(int kind) const;
    virtual void setSharing(bool sharing, int32_t code);
    virtual void keysReceived(std::string encryptionKey, std::string authenticationKey, uint16_t mediaPort);
    virtual void updateSourceResolution(SourceResolution resolution);

    void setResolution(int32_t width, int32_t height);
    void addToDisplay(bool fullScreen);
    void removeFromDisplay();
    void setSourceType(int32_t kind);
    void showResource(const std::string& resourceId);

    // Module listener.
    void shareSourceReplyEvent(const ShareSourceReply& reply, void* context) override;
    void unshareSourceReplyEvent(const ErrorParams& reply, void* context) override;
    void setupSourceReplyEvent(const SetupSourceReply& reply, void* context) override;
    void replaceSourceReplyEvent(const ErrorParams& reply, void* context) override;
    void showResourceReplyEvent(const ErrorParams& reply, void* context) override;
    void receiverNotificationEvent(const ReceiverCapability& capability) override;
    void sourcesUnsharedNotificationEvent(const SourcesUnsharedParams& params) override;
    void requestSetupSourceEvent(
        std::shared_ptr<IncomingCompositorRequest<RequestSetupSourceParams>> request) override;
    void requestSourceRequestEvent(std::shared_ptr<IncomingCompositorRequest<RequestSourceParams>> request) override;
    void moduleRemovedEvent() override;

    int32_t sourceKind() const { return sourceKind_; }
    // The receiver has announced its capabilities: sources can be set up.
    bool knowsReceiver() const { return receiverKnown_.load(); }
    bool isSharing() const { return sharing_; }
    const std::string& sharedSourceId() const { return sharedSourceId_; }
    int32_t grantedWidth() const { return grantedWidth_.load(); }
    int32_t grantedHeight() const { return grantedHeight_.load(); }
    CompositorModuleClient* module() const { return module_; }

protected:
    Delegate* delegate_ = nullptr;
    Platform* platform_;
    std::string sharedSourceId_;
    CompositorModuleClient* module_;
    int32_t sourceKind_ = 1;
    ReceiverCapability receiverCapability_;
    std::vector<SourceResolution> sourceResolutions_;
    bool canReplaceSource_ = false;
    bool sharing_ = false;
    int32_t width_ = 1920;
    int32_t height_ = 1080;
    std::atomic<bool> receiverKnown_{false};
    std::atomic<int32_t> grantedWidth_{0};
    std::atomic<int32_t> grantedHeight_{0};
};

} // namespace unifiedprotocol

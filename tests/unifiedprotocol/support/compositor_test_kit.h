#pragma once
// Compositor modules of both roles on the two ends of an in-memory session:
// listeners that record every event and keep the held requests, and the
// texts each end sent, cut out of its framed bytes.
#include "unifiedprotocol/modules/compositor_module_client_v1_1.h"
#include "unifiedprotocol/modules/compositor_module_server_v1_1.h"
#include "unifiedprotocol/support/session_pair.h"

#include <memory>
#include <string>
#include <vector>

namespace unifiedprotocol::test {

// One framed control-channel packet.
struct SentPacket {
    std::string text;
    std::string binary;
};
// Cuts a byte stream into packets (16-byte header, text, binary).
std::vector<SentPacket> cutPackets(const std::string& bytes);

class SenderEvents : public CompositorModuleClientV1_1::CompositorModuleClientEventListenerV1_1 {
public:
    void shareSourceReplyEvent(const ShareSourceReply& reply, void* context) override;
    void unshareSourceReplyEvent(const ErrorParams& reply, void* context) override;
    void setupSourceReplyEvent(const SetupSourceReply& reply, void* context) override;
    void replaceSourceReplyEvent(const ErrorParams& reply, void* context) override;
    void showResourceReplyEvent(const ErrorParams& reply, void* context) override;
    void receiverNotificationEvent(const ReceiverCapability& capability) override;
    void sourcesUnsharedNotificationEvent(const SourcesUnsharedParams& params) override;
    void requestSetupSourceEvent(std::shared_ptr<IncomingCompositorRequest<RequestSetupSourceParams>> r) override;
    void requestSourceRequestEvent(std::shared_ptr<IncomingCompositorRequest<RequestSourceParams>> r) override;
    void moduleRemovedEvent() override { events.push_back("moduleRemoved"); }
    void sourceLayoutNotificationEvent(const SourceLayoutParams& params) override;
    void sourceStateNotificationEvent(const SourceStateParams& params) override;
    void registerSourceForThumbnailsRequestEvent(
        std::shared_ptr<IncomingCompositorRequestV1_1<RegisterSourceForThumbnailParams>> r) override;
    void unregisterSourceForThumbnailsRequestEvent(
        std::shared_ptr<IncomingCompositorRequestV1_1<UnRegisterSourceForThumbnailParams>> r) override;
    void shareSourceReplyEvent(const ShareSourceReplyV1_1& reply, void* context) override;

    size_t count(const std::string& event) const;
    std::string last() const { return events.empty() ? std::string() : events.back(); }

    std::vector<std::string> events;
    ErrorParams lastError;
    ShareSourceReply lastShare;
    ShareSourceReplyV1_1 lastShareV1_1;
    SetupSourceReply lastSetup;
    ReceiverCapability capability;
    SourcesUnsharedParams unshared;
    SourceLayoutParams layout;
    SourceStateParams state;
    void* lastContext = nullptr;
    std::shared_ptr<IncomingCompositorRequest<RequestSetupSourceParams>> requestSetup;
    std::shared_ptr<IncomingCompositorRequest<RequestSourceParams>> requestSource;
    std::shared_ptr<IncomingCompositorRequestV1_1<RegisterSourceForThumbnailParams>> registerThumbnails;
    std::shared_ptr<IncomingCompositorRequestV1_1<UnRegisterSourceForThumbnailParams>> unregisterThumbnails;
};

// A listener of the 1.0 interface only, which a 1.1 module must refuse.
class SenderEventsV1_0 : public CompositorModuleClient::CompositorModuleClientEventListener {};

class ReceiverEvents : public CompositorModuleServerV1_1::CompositorModuleServerEventListenerV1_1 {
public:
    void shareSourceRequestEvent(std::shared_ptr<CompositorModuleServer::ShareRequest> r) override;
    void unshareSourceRequestEvent(std::shared_ptr<CompositorModuleServer::UnshareRequest> r) override;
    void setupSourceRequestEvent(std::shared_ptr<CompositorModuleServer::SetupRequest> r) override;
    void requestSetupSourceReplyEvent(const ErrorParams& reply, void* context) override;
    void senderNotificationEvent(const std::vector<SenderSourceParams>& sources) override;
    void replaceSourceRequestEvent(std::shared_ptr<CompositorModuleServer::ReplaceRequest> r) override;
    void requestSourceReplyEvent(const ErrorParams& reply, void* context) override;
    void showResourceRequestEvent(std::shared_ptr<CompositorModuleServer::ShowResourceRequest> r) override;
    void moduleRemovedEvent() override { events.push_back("moduleRemoved"); }
    void shareSourceRequestEvent(std::shared_ptr<CompositorModuleServerV1_1::ShareRequestV1_1> r) override;
    void thumbnailNotificationEvent(const ThumbnailNotificationParams& params, uint32_t length,
                                    const uint8_t* binary) override;
    void registerSourceForThumbnailsReplyEvent(const ErrorParams& reply, void* context) override;
    void unregisterSourceForThumbnailsReplyEvent(const ErrorParams& reply, void* context) override;

    size_t count(const std::string& event) const;
    std::string last() const { return events.empty() ? std::string() : events.back(); }

    std::vector<std::string> events;
    std::vector<SenderSourceParams> sources;
    ErrorParams lastReply;
    void* lastContext = nullptr;
    ThumbnailNotificationParams thumbnail;
    std::string thumbnailBytes;
    std::shared_ptr<CompositorModuleServer::ShareRequest> share;
    std::shared_ptr<CompositorModuleServerV1_1::ShareRequestV1_1> shareV1_1;
    std::shared_ptr<CompositorModuleServer::UnshareRequest> unshare;
    std::shared_ptr<CompositorModuleServer::SetupRequest> setup;
    std::shared_ptr<CompositorModuleServer::ReplaceRequest> replace;
    std::shared_ptr<CompositorModuleServer::ShowResourceRequest> showResource;
};

// Both compositor roles on a connected session of the given version.
struct CompositorSession {
    explicit CompositorSession(Version version, bool withListeners = true);
    ~CompositorSession();

    // Texts each end sent since the last call.
    std::vector<std::string> senderTexts();
    std::vector<std::string> receiverTexts();
    std::vector<SentPacket> senderPackets();
    // Delivers a raw JSON text from the receiver's end to the sender's module
    // (and the other way round), then pumps.
    void fromReceiver(const std::string& text);
    void fromSender(const std::string& text);
    void pump() { pair.pump(); }

    // Listeners first: the modules tell them goodbye when the session ends.
    SenderEvents senderEvents;
    ReceiverEvents receiverEvents;
    SessionPair pair;
    CompositorModuleClient* sender = nullptr;
    CompositorModuleServer* receiver = nullptr;
    CompositorModuleClientV1_1* senderV1_1 = nullptr;
    CompositorModuleServerV1_1* receiverV1_1 = nullptr;

private:
    size_t senderTaken_ = 0;
    size_t receiverTaken_ = 0;
};

// A receiver capability with both source types, every layout, two
// transitions, Salsa20 keys and one display.
ReceiverCapability fullCapability();
// Two sources: "screen" (audio/video) and "slides" (slide show).
std::vector<SenderSourceParams> twoSources();

} // namespace unifiedprotocol::test

#pragma once
// The receiver's side of the compositor module, version 1.0: it checks what a
// sender announces and asks, hands each request to the receiver application
// as a held request that is answered later through the module, and sends the
// receiver's capabilities, its own requests and the news of sources taken off
// its screen.
#include "unifiedprotocol/engine/error_codes.h"
#include "unifiedprotocol/engine/json_rpc_message.h"
#include "unifiedprotocol/engine/module.h"
#include "unifiedprotocol/modules/compositor_records.h"

#include <json/value.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace unifiedprotocol {

class CompositorModuleServer : public Module {
public:
    using ShareRequest = IncomingCompositorRequestWithReplyParameter<ShareSourceParams, ShareSourceReply>;
    using SetupRequest = IncomingCompositorRequestWithReplyParameter<SetupSourceParams, SetupSourceReply>;
    using UnshareRequest = IncomingCompositorRequest<UnshareSourceParams>;
    using ReplaceRequest = IncomingCompositorRequest<ReplaceSourceParams>;
    using ShowResourceRequest = IncomingCompositorRequest<ShowResourceParams>;

    // Every operation does nothing unless overridden.
    class CompositorModuleServerEventListener {
    public:
        virtual ~CompositorModuleServerEventListener() = default;
        virtual void shareSourceRequestEvent(std::shared_ptr<ShareRequest> request) {}
        virtual void unshareSourceRequestEvent(std::shared_ptr<UnshareRequest> request) {}
        virtual void setupSourceRequestEvent(std::shared_ptr<SetupRequest> request) {}
        virtual void requestSetupSourceReplyEvent(const ErrorParams& reply, void* context) {}
        virtual void senderNotificationEvent(const std::vector<SenderSourceParams>& sources) {}
        virtual void replaceSourceRequestEvent(std::shared_ptr<ReplaceRequest> request) {}
        virtual void requestSourceReplyEvent(const ErrorParams& reply, void* context) {}
        virtual void showResourceRequestEvent(std::shared_ptr<ShowResourceRequest> request) {}
        virtual void moduleRemovedEvent() {}
    };

    CompositorModuleServer(Platform* platform, Protocol* protocol);
    ~CompositorModuleServer() override;

    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    void handleMessage(const JsonRpcMessage& message) override { handleMessage(message, nullptr, 0); }
    void timerEvent(int32_t) override {}

    virtual void setEventListener(CompositorModuleServerEventListener* listener);
    virtual CompositorModuleServerEventListener* getEventListener();
    // With a held request's id and a compositor code, the way to refuse it.
    virtual void sendErrorMessage(ErrorCodes code, const std::string& message, const JsonRpcID& id);

    virtual void requestSetupSource(const std::string& sharedSourceID, void* context);
    virtual void requestSource(const std::string& sourceID, void* context);
    // Announces the receiver's capabilities and displays.
    virtual void setReceiverCapability(const ReceiverCapability& capability);
    // Tells the sender that shared sources left the screen; their pointers go.
    virtual void unshareOnScreenSource(const SourcesUnsharedParams& params);
    virtual void validateAndUnsharePointer(const std::string& sharedSourceID);

    virtual void methodReply(std::shared_ptr<ShowResourceRequest> request);
    virtual void methodReply(std::shared_ptr<ReplaceRequest> request);
    virtual void methodReply(std::shared_ptr<SetupRequest> request, const SetupSourceReply& reply);
    virtual void methodReply(std::shared_ptr<UnshareRequest> request);
    virtual void methodReply(std::shared_ptr<ShareRequest> request, const ShareSourceReply& reply);

    // Pointer registry of the pointer module's server role.
    virtual void addPointerToSharedSource(const std::string& sharedSourceID, const std::string& pointerID);
    virtual void deletePointerOfSharedSource(const std::string& pointerID);

    const std::map<std::string, std::string>& getSharedSources() const { return sharedSources_; }
    const std::map<std::string, SenderSourceParams>& getRegisteredSources() const { return registeredSources_; }
    const std::map<std::string, std::set<std::string>>& getPointersBySharedSource() const
    {
        return pointersBySharedSource_;
    }

protected:
    virtual void handleRequest(const JsonRpcMessage& message);
    virtual void handleNotification(const JsonRpcMessage& message);
    virtual void parseErrorReply(const JsonRpcMessage& reply, ErrorParams& params);
    virtual void handleRequestSourceReply(const JsonRpcMessage& reply, void* context);
    virtual void handleRequestSetupSourceReply(const JsonRpcMessage& reply, void* context);
    virtual void handleShareSourceRequest(const JsonRpcMessage& request);
    virtual void handleUnshareSourceRequest(const JsonRpcMessage& request);
    virtual void handleSetupSourceRequest(const JsonRpcMessage& request);
    virtual void handleShowResourceRequest(const JsonRpcMessage& request);
    virtual void handleReplaceSourceRequest(const JsonRpcMessage& request);
    virtual void handleSenderNotification(const JsonRpcMessage& notification);
    virtual void validateDisplayParameters(const std::vector<ReceiverDisplayParams>& displays);
    virtual Json::Value generateDisplayParameters(const std::vector<ReceiverDisplayParams>& displays);

    // Reads the share request's members; false (answered) on a bad member.
    bool readShareSourceParams(const JsonRpcMessage& request, ShareSourceParams& params);
    // Answers 1001 and raises when no listener is set.
    CompositorModuleServerEventListener* requireListener(const JsonRpcMessage& request);
    // Common answer of the receiver's two requests.
    ErrorParams readOkReply(const JsonRpcMessage& reply);
    void sendOk(const JsonRpcID& id);

    CompositorModuleServerEventListener* listener_ = nullptr;
    std::map<std::string, std::string> sharedSources_;
    std::map<std::string, SenderSourceParams> registeredSources_;
    std::map<std::string, std::set<std::string>> pointersBySharedSource_;
    std::map<std::string, std::string> sharedSourceByPointer_;
};

} // namespace unifiedprotocol

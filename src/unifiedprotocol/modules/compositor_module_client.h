#pragma once
// The sender's side of the compositor module, version 1.0: it announces the
// sender's sources, keeps the receiver's capabilities (media keys and port
// among them), asks the receiver to set up, share, replace and unshare
// sources and to show resources, and tracks which source each shared slot
// shows and which pointers sit on it.
#include "unifiedprotocol/engine/error_codes.h"
#include "unifiedprotocol/engine/json_rpc_message.h"
#include "unifiedprotocol/engine/module.h"
#include "unifiedprotocol/modules/compositor_records.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace unifiedprotocol {

class ResourceModuleClient;

class CompositorModuleClient : public Module {
public:
    // Records are valid for the duration of the call; the listener copies
    // what it keeps. Every operation does nothing unless overridden.
    class CompositorModuleClientEventListener {
    public:
        virtual void shareSourceReplyEvent(const ShareSourceReply& reply, void* context) {}
        virtual void unshareSourceReplyEvent(const ErrorParams& reply, void* context) {}
        virtual void setupSourceReplyEvent(const SetupSourceReply& reply, void* context) {}
        virtual void replaceSourceReplyEvent(const ErrorParams& reply, void* context) {}
        virtual void showResourceReplyEvent(const ErrorParams& reply, void* context) {}
        virtual void receiverNotificationEvent(const ReceiverCapability& capability) {}
        virtual void sourcesUnsharedNotificationEvent(const SourcesUnsharedParams& params) {}
        virtual void requestSetupSourceEvent(std::shared_ptr<IncomingCompositorRequest<RequestSetupSourceParams>> request) {}
        virtual void requestSourceRequestEvent(std::shared_ptr<IncomingCompositorRequest<RequestSourceParams>> request) {}
        virtual void moduleRemovedEvent() {}
        virtual ~CompositorModuleClientEventListener() = default;
    };

    CompositorModuleClient(Platform* platform, Protocol* protocol);
    ~CompositorModuleClient() override;

    // Module.
    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    void handleMessage(const JsonRpcMessage& message) override { handleMessage(message, nullptr, 0); }
    void timerEvent(int32_t) override {}

    virtual void setEventListener(CompositorModuleClientEventListener* listener);
    virtual CompositorModuleClientEventListener* getEventListener();
    virtual void sendErrorMessage(ErrorCodes code, const std::string& message, const JsonRpcID& id);

    // Requests to the receiver. Each validates first and raises before
    // anything is sent; the answer reaches the listener with the context.
    virtual void shareSource(const ShareSourceParams& params, void* context);
    virtual void unshareSource(const std::string& sharedSourceID, void* context);
    virtual void setupSource(const SetupSourceParams& params, void* context);
    virtual void showResource(const ShowResourceParams& params, void* context);
    virtual void replaceSource(const ReplaceSourceParams& params, void* context);
    // Replaces the offered sources and announces them.
    virtual void setSources(const std::vector<SenderSourceParams>& sources);
    virtual void sendSenderNotification();

    // Answers a held receiver request with "OK".
    virtual void methodReply(std::shared_ptr<IncomingCompositorRequest<RequestSourceParams>> request);
    virtual void methodReply(std::shared_ptr<IncomingCompositorRequest<RequestSetupSourceParams>> request);

    // Pointer registry of the pointer module client.
    virtual bool doesSharedSourceIDExist(const std::string& sharedSourceID);
    virtual void addPointerToSharedSource(const std::string& sharedSourceID, const std::string& pointerID);
    virtual void deletePointerOfSharedSource(const std::string& pointerID);

    // Readers.
    const ReceiverCapability& getReceiverCapability() const { return receiverCapability_; }
    const std::map<std::string, SenderSourceParams>& getRegisteredSources() const { return registeredSources_; }
    const std::map<std::string, std::string>& getSharedSources() const { return sharedSources_; }
    size_t getPendingRequestCount() const { return pendingSourceIds_.size() + pendingSharedSourceIds_.size(); }

protected:
    virtual void handleRequest(const JsonRpcMessage& message);
    virtual void handleNotification(const JsonRpcMessage& message);
    virtual void parseErrorReply(const JsonRpcMessage& reply, ErrorParams& params);
    virtual void handleShareSourceReply(const JsonRpcMessage& reply, void* context);
    virtual void handleUnshareSourceReply(const JsonRpcMessage& reply, void* context);
    virtual void handleSetupSourceReply(const JsonRpcMessage& reply, void* context);
    virtual void handleReplaceSourceReply(const JsonRpcMessage& reply, void* context);
    virtual void handleShowResourceReply(const JsonRpcMessage& reply, void* context);
    virtual void handleRequestSetupSourceReq(const JsonRpcMessage& request);
    virtual void handleRequestSourceRequest(const JsonRpcMessage& request);
    virtual void handleReceiverNotification(const JsonRpcMessage& notification);
    virtual void handleSourcesUnsharedNotification(const JsonRpcMessage& notification);
    virtual void handleDisplaysInfo(std::vector<ReceiverDisplayParams>& displays, const Json::Value& params);
    virtual void handleDisplaySourcesInfo(std::vector<ReceiverDisplaySourceParams>& sources, const Json::Value& value);
    virtual void handleEncryptionInfo(const Json::Value& params, std::vector<EncryptionParams>& encryptions);
    virtual void validateSourceID(const std::string& sourceID);
    virtual void validateSharedSourceID(const std::string& sharedSourceID);
    virtual void createAndSendReplaceSourceJson(const ReplaceSourceParams& params, void* context);
    virtual ResourceModuleClient* getResourceModuleClient();
    virtual void validateEventListener();
    virtual void validateEncryptionType(EncryptionType type);
    virtual bool isSourceInList(const std::vector<SenderSourceParams>& sources, const std::string& sourceID);

    // Removes and returns the pending entry of a reply's id ("" when none).
    static std::string takePending(std::map<JsonRpcID, std::string>& table, const JsonRpcID& id);

    CompositorModuleClientEventListener* listener_ = nullptr;
    ReceiverCapability receiverCapability_;
    std::map<std::string, SenderSourceParams> registeredSources_;
    std::map<std::string, std::string> sharedSources_;
    std::map<JsonRpcID, std::string> pendingSourceIds_;
    std::map<JsonRpcID, std::string> pendingSharedSourceIds_;
    std::map<std::string, std::set<std::string>> pointersBySharedSource_;
    std::map<std::string, std::string> sharedSourceByPointer_;
};

} // namespace unifiedprotocol

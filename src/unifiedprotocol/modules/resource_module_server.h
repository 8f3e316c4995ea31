#pragma once
// The server role of the resource module: announces how much it accepts,
// reassembles the segments its peer's client role adds, and answers removals.
// Everything it receives is bounded by the limits it announced: each
// resource by the total, and all resources in reception together by it too.
#include "unifiedprotocol/engine/json_rpc_id.h"
#include "unifiedprotocol/engine/module.h"
#include "unifiedprotocol/modules/resource_types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace unifiedprotocol {

struct ResourceRemovedParams {
    std::set<std::string> resourceIDs;
    std::string reason;
};

class ResourceModuleServer : public Module {
public:
    class RemoveResourceRequest {
    public:
        RemoveResourceRequest(std::string resourceID, ResourceModuleServer* module, JsonRpcID id);
        // Answers "OK" once; a second call raises InvalidOperationError.
        void sendReply();
        const JsonRpcID& getId() const { return id_; }

        std::string resourceID;

    private:
        ResourceModuleServer* module_;
        JsonRpcID id_;
    };

    struct RemoveAllResourcesRequest {
        ResourceModuleServer* module = nullptr;
        JsonRpcID id;
    };

    class ResourceModuleServerEventListener {
    public:
        // Declared like the client role's; this module never raises it.
        virtual void resourceRemovedNotificationEvent(const std::set<std::string>& resourceIDs) = 0;
        // The first segment of a new resource arrived. accept starts true and
        // deliverSegments false; refuse by clearing accept and filling code
        // and message; set deliverSegments to receive segment by segment.
        virtual void addResourceRequestEvent(Resource* resource, uint32_t totalSize, bool& accept,
            bool& deliverSegments, ErrorCodes& code, std::string& message) = 0;
        virtual void segmentReceivedEvent(Resource* resource, uint32_t totalSize, uint32_t nrOfSegments,
            uint32_t segment, const uint8_t* data, uint32_t length, uint32_t offset) = 0;
        // The buffer belongs to the module and is valid during the call only.
        virtual void resourceReceivedEvent(Resource* resource, const uint8_t* buffer, uint32_t totalSize) = 0;
        virtual void removeAllResourcesRequestEvent(std::shared_ptr<RemoveAllResourcesRequest> request) = 0;
        virtual void removeResourceRequestEvent(std::shared_ptr<RemoveResourceRequest> request) = 0;
        virtual void resourceAdditionFailedEvent(const ResourceRemovedParams& params) = 0;
        virtual void moduleRemovedEvent() = 0;
        virtual ~ResourceModuleServerEventListener() = default;
    };

    static constexpr uint32_t kMaxSegmentSize = 0x100000;

    ResourceModuleServer(Platform* platform, Protocol* protocol);
    ~ResourceModuleServer() override;

    using Module::handleMessage;
    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;

    void setEventListener(ResourceModuleServerEventListener* listener);
    ResourceModuleServerEventListener* getEventListener() const;
    void setBufferingCapability(const ResourceBufferingParameters& parameters);
    void resourceRemovedNotification(const ResourceRemovedParams& parameters);
    void removeResourceReply(RemoveResourceRequest* request);
    void removeAllResourcesReply(RemoveAllResourcesRequest* request);
    void sendErrorMessage(const ErrorCodes& code, const std::string& message, const JsonRpcID& id);

    const ResourceBufferingParameters& bufferingCapability() const { return buffering_; }
    bool isReceiving(const std::string& resourceID) const { return receiving_.count(resourceID) != 0; }
    const std::set<std::string>& receivedResources() const { return received_; }

private:
    void handleRequest(const JsonRpcMessage& request, const uint8_t* data, uint32_t length);
    void handleRemoveAllResourcesRequest(const JsonRpcMessage& request);
    void handleRemoveResourceRequest(const JsonRpcMessage& request);
    void handleAddResourceRequest(const JsonRpcMessage& request, const uint8_t* data, uint32_t length);
    void startResource(const JsonRpcMessage& request, const std::string& id, const uint8_t* data, uint32_t length);
    void continueResource(const JsonRpcMessage& request, const std::string& id, const uint8_t* data, uint32_t length);
    void finishResource(const JsonRpcMessage& request, std::unique_ptr<Resource> resource);
    void createResourceFromJson(const Json::Value& params, Resource& resource, std::string& error);
    void sendAddResourceAck(const JsonRpcID& id);
    void sendResult(const JsonRpcID& id, const char* operation);
    void validateEventListener(const char* operation);
    // The announced sizes of the resources in reception, together.
    uint64_t bytesInFlight() const;

    ResourceModuleServerEventListener* listener_ = nullptr;
    ResourceBufferingParameters buffering_;
    std::map<std::string, std::unique_ptr<Resource>> receiving_;
    std::set<std::string> received_;
};

} // namespace unifiedprotocol

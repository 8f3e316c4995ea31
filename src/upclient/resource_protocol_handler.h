#pragma once
// The sender's adapter of the resource module in both roles. As client it
// uploads the slide show's JPEG images (every one as resource "0") and waits
// briefly for the receiver's acknowledgement; as server (protocol 1.1) it
// takes the files a base unit pushes into one receive buffer and hands each
// complete file on.
#include "unifiedprotocol/modules/resource_module_client.h"
#include "unifiedprotocol/modules/resource_module_server.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace unifiedprotocol {

class Platform;

class ResourceProtocolHandler : public ResourceModuleClient::ResourceModuleClientEventListener,
                                public ResourceModuleServer::ResourceModuleServerEventListener {
public:
    static constexpr uint32_t kReceiveCapacity = 9999999;
    static constexpr uint32_t kMaxSegmentSize = 0x100000;
    static constexpr int kAckWaitMs = 1250;

    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void onResourceModuleReadyToSend() = 0;
        virtual void onResourceModuleReadyToShow(std::string resourceId) = 0;
        // A complete file; the bytes are the handler's until the call returns.
        virtual void onResourceReceived(std::string resourceId, const uint8_t* data, uint32_t size) = 0;
    };

    ResourceProtocolHandler(Platform* platform, ResourceModuleClient* client, ResourceModuleServer* server);
    ~ResourceProtocolHandler() override;
    ResourceProtocolHandler(const ResourceProtocolHandler&) = delete;
    ResourceProtocolHandler& operator=(const ResourceProtocolHandler&) = delete;

    virtual void setDelegate(Delegate* delegate) { delegate_ = delegate; }
    virtual void setClientModule(ResourceModuleClient* module);
    virtual void setServerModule(ResourceModuleServer* module);
    // Uploads a copy of the bytes as resource "0" and waits up to 1250 ms for
    // the acknowledgement, without holding the callback lock. "0" once the
    // receiver acknowledged it; "" when it has not announced its limits yet
    // (nothing sent), refused the upload or did not answer in time.
    std::string sendResource(const uint8_t* data, uint32_t size, const std::string& mimeType);

    bool isReadyToSend() const { return readyToSend_.load(); }
    bool lastResourceAdded() const { return resourceAdded_.load(); }
    // Made when the first file comes, never before.
    bool hasReceiveBuffer() const { return receiveBuffer_ != nullptr; }

    // Client listener.
    void resourcesNotificationEvent(const ResourceBufferingParameters& parameters) override;
    void resourceRemovedNotificationEvent(const std::set<std::string>& resourceIDs) override;
    void getSegment(std::string resourceID, uint8_t* buffer, uint32_t size, uint32_t offset,
                    uint32_t& bytesRead) override;
    void resourceAddedEvent(const AddResourceReply& reply, void* context) override;
    void removeAllResourcesReplyEvent(const ErrorParams& reply, void* context) override;
    void removeResourceReplyEvent(const ErrorParams& reply, void* context) override;
    void resourceRemovedEvent(const std::string& resourceID) override;
    void moduleRemovedEvent() override;

    // Server listener.
    void addResourceRequestEvent(Resource* resource, uint32_t totalSize, bool& accept, bool& deliverSegments,
                                 ErrorCodes& code, std::string& message) override;
    void segmentReceivedEvent(Resource* resource, uint32_t totalSize, uint32_t nrOfSegments, uint32_t segment,
                              const uint8_t* data, uint32_t length, uint32_t offset) override;
    void resourceReceivedEvent(Resource* resource, const uint8_t* buffer, uint32_t totalSize) override;
    void removeAllResourcesRequestEvent(std::shared_ptr<ResourceModuleServer::RemoveAllResourcesRequest> request) override;
    void removeResourceRequestEvent(std::shared_ptr<ResourceModuleServer::RemoveResourceRequest> request) override;
    void resourceAdditionFailedEvent(const ResourceRemovedParams& params) override;

private:
    void abandonReceive(const char* why);

    uint32_t receiveCapacity_ = kReceiveCapacity;
    uint32_t maxSegmentSize_ = kMaxSegmentSize;
    Delegate* delegate_ = nullptr;
    Platform* platform_;
    ResourceModuleClient* clientModule_ = nullptr;
    ResourceModuleServer* serverModule_ = nullptr;
    std::atomic<bool> readyToSend_{false};
    std::atomic<bool> resourceAdded_{false};
    std::unique_ptr<uint8_t[]> receiveBuffer_;
    uint32_t receivedBytes_ = 0;
    uint32_t expectedBytes_ = 0;
    std::string receivingId_;
    bool receiving_ = false;
    // Uploads sent and answered, so each waiter waits for its own answer.
    std::mutex addedMutex_;
    std::condition_variable addedCondition_;
    uint64_t uploadsSent_ = 0;
    uint64_t uploadsAnswered_ = 0;
    // Whether each recent answer (by upload number) acknowledged its upload.
    static constexpr size_t kKeptAnswers = 16;
    std::map<uint64_t, bool> answers_;
};

} // namespace unifiedprotocol

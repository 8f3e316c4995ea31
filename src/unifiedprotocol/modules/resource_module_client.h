#pragma once
// The client role of the resource module: uploads resources to the peer in
// segments, one segment per resource on the wire at a time, paced by a
// per-second bandwidth budget, and removes them again.
#include "unifiedprotocol/engine/json_rpc_id.h"
#include "unifiedprotocol/engine/module.h"
#include "unifiedprotocol/modules/resource_types.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace unifiedprotocol {

class ResourceModuleClient : public Module {
public:
    class ResourceModuleClientEventListener {
    public:
        virtual void resourcesNotificationEvent(const ResourceBufferingParameters& parameters) = 0;
        virtual void resourceRemovedNotificationEvent(const std::set<std::string>& resourceIDs) = 0;
        // Streamed uploads only: copy up to size bytes of the resource from
        // offset into buffer and say how many were copied.
        virtual void getSegment(
            std::string resourceID, uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& bytesRead) = 0;
        virtual void resourceAddedEvent(const AddResourceReply& reply, void* context) = 0;
        virtual void removeAllResourcesReplyEvent(const ErrorParams& reply, void* context) = 0;
        virtual void removeResourceReplyEvent(const ErrorParams& reply, void* context) = 0;
        // Declared for listeners; this module never raises it.
        virtual void resourceRemovedEvent(const std::string& resourceID) = 0;
        virtual void moduleRemovedEvent() = 0;
        virtual ~ResourceModuleClientEventListener() = default;
    };

    static constexpr uint32_t kMaxSegmentSize = 0x100000;
    static constexpr uint32_t kDefaultBandwidthLimit = 0x200000;
    static constexpr uint32_t kPacingPeriodMs = 1000;

    ResourceModuleClient(Platform* platform, Protocol* protocol);
    ~ResourceModuleClient() override;

    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t binaryLength) override;
    void handleMessage(const JsonRpcMessage& message) override;
    void timerEvent(int32_t timerId) override;

    void setEventListener(ResourceModuleClientEventListener* listener);
    ResourceModuleClientEventListener* getEventListener() const;

    // Streamed form: the bytes are fetched through the listener's getSegment.
    void addResource(const ResourceDescription& description, uint32_t totalSize, void* context);
    // Buffered form: takes ownership of buffer (a new[] allocation) on success.
    void addResource(const ResourceDescription& description, uint8_t* buffer, uint32_t totalSize, void* context);
    void removeAllResources(void* context);
    void removeResource(const std::string& resourceID, void* context);
    void setSenderMaxSegmentSize(uint32_t maxSegmentSize);
    void setBandwidthLimit(uint32_t bandwidthLimit);
    bool doesResourceIDExist(const std::string& resourceID);

    // Read-only views of the upload state.
    const ResourceBufferingParameters& bufferingParameters() const { return remote_; }
    uint32_t segmentSize() const;
    uint32_t bytesSentThisPeriod() const { return bytesSentThisPeriod_; }
    size_t pendingCount() const { return pending_.size(); }
    size_t inFlightCount() const { return addQueue_.size(); }
    int32_t timerId() const { return timerId_; }

private:
    void handleRequest(const JsonRpcMessage& request);
    void handleNotification(const JsonRpcMessage& notification);
    void startUpload(std::unique_ptr<Resource> resource);
    void sendNextSegment(std::unique_ptr<Resource> resource);
    void sendNextSegmentOrReport(std::unique_ptr<Resource> resource);
    void reportUploadFailure(const std::string& resourceID, void* context, ErrorCodes code, const std::string& message);
    JsonRpcMessage generateAddResourceRequest(const Resource& resource) const;
    uint32_t getNumberOfSegments(uint32_t bytes) const;
    void validateEventListener(const char* operation);
    void validateResourceBufferingParameters(uint32_t totalSize);
    void validateMimeType(const std::string& mimeType);
    void removeUnsendableResources();
    std::string getReason(const JsonRpcMessage& notification);
    void handleResourcesNotification(const JsonRpcMessage& notification);
    void handleResourceRemovedNotification(const JsonRpcMessage& notification);
    void handleResourceAdditionFailedNotification(const JsonRpcMessage& notification);
    void handleRemoveAllResourcesReply(const JsonRpcMessage& reply, void* context);
    void handleRemoveResourceReply(const JsonRpcMessage& reply, void* context);
    void handleAddResourceReply(const JsonRpcMessage& reply, void* context);
    void readOkReply(const JsonRpcMessage& reply, ErrorParams& error, const char* operation);
    uint32_t getAvailableBandwidth() const;
    bool isBandwidthAvailable(const Resource& resource) const;
    bool isResourceInPendingQueue(const std::string& resourceID) const;
    void stopTimerWhenIdle();
    void awaitingErase(const std::string& resourceID);

    ResourceModuleClientEventListener* listener_ = nullptr;
    ResourceBufferingParameters remote_;
    uint32_t senderMaxSegmentSize_ = 0;
    std::map<JsonRpcID, std::string> removeRequests_;
    std::map<JsonRpcID, std::unique_ptr<Resource>> addQueue_;
    // Counted, so that two uploads under one id keep each other awaited.
    std::multiset<std::string> awaiting_;
    std::set<std::string> added_;
    int32_t timerId_ = 0;
    uint32_t bytesSentThisPeriod_ = 0;
    std::deque<std::unique_ptr<Resource>> pending_;
    uint32_t bandwidthLimit_ = kDefaultBandwidthLimit;
};

} // namespace unifiedprotocol

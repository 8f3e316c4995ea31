/*
 * Uploads resources to the peer in numbered segments, paced by a byte budget that a timer renews.
 * addResource checks its input and starts the upload; sendNextSegment then either sends one
 * segment and files the record in addQueue_ under the request id, or parks it in pending_ until
 * timerEvent finds budget for it. The record travels as a unique_ptr, so one place owns it at a
 * time. Errors during addResource reach its caller as exceptions, while those met on a timer tick
 * go to the listener. The segment and size limits of both sides must be known before the first
 * upload.
 */
#include "unifiedprotocol/modules/resource_module_client.h"

#include "unifiedprotocol/engine/json_readers.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace unifiedprotocol {

namespace {
constexpr ModuleType kModule = MODULE_RESOURCE;
} // namespace

ResourceModuleClient::ResourceModuleClient(Platform* platform, Protocol* protocol) : Module(platform, protocol)
{
}

ResourceModuleClient::~ResourceModuleClient()
{
    // The timer goes first: it was registered with this object as its target and must not fire
    // into a module that is being destroyed.
    if (timerId_ > 0 && platform_ != nullptr)
        platform_->unregisterTimer(timerId_);
    if (listener_ != nullptr) {
        // An exception that left the destructor would terminate the process, so the callback's
        // errors end here.
        try {
            listener_->moduleRemovedEvent();
        } catch (const std::exception& e) {
            platform_->log(LOG_ERROR, "Error received in ResourceModuleClient deletion: %s", e.what());
        } catch (...) {
            platform_->log(LOG_ERROR, "Error received in ResourceModuleCient deletion");
        }
    } else {
        platform_->log(LOG_ERROR, "~ResourceModuleClient:: EventListener not configured");
    }
}

void ResourceModuleClient::setEventListener(ResourceModuleClientEventListener* listener)
{
    listener_ = listener;
}

ResourceModuleClient::ResourceModuleClientEventListener* ResourceModuleClient::getEventListener() const
{
    return listener_;
}

void ResourceModuleClient::validateEventListener(const char* operation)
{
    if (listener_ == nullptr) {
        platform_->log(
            LOG_ERROR, "[ResourceModuleClient: validateEventListener]: _eventListener not set (%s)", operation);
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
}

// ---------------------------------------------------------------------------
// Segment size and bandwidth

uint32_t ResourceModuleClient::segmentSize() const
{
    // The smaller limit wins: 65536 on this side and 4096 from the peer give 4096. The result is 0
    // while either limit is 0, and callers have to cope with that.
    return std::min(senderMaxSegmentSize_, remote_.maxSizeSegment);
}

uint32_t ResourceModuleClient::getNumberOfSegments(uint32_t bytes) const
{
    const uint32_t size = segmentSize();
    // Without a segment size there is nothing to divide by.
    if (size == 0)
        return 0;
    // Rounds up by the remainder, because adding size - 1 first could overflow for large counts.
    // 10000 bytes at 4096 make 2 full segments with 1808 bytes over, so 3.
    return bytes / size + (bytes % size != 0 ? 1 : 0);
}

// Saturates: a limit lowered below what this period already sent leaves no
// budget rather than wrapping to a huge one.
uint32_t ResourceModuleClient::getAvailableBandwidth() const
{
    return bytesSentThisPeriod_ >= bandwidthLimit_ ? 0 : bandwidthLimit_ - bytesSentThisPeriod_;
}

bool ResourceModuleClient::isBandwidthAvailable(const Resource& resource) const
{
    const uint32_t available = getAvailableBandwidth();
    // The next segment is as long as the smaller of segment size and remaining bytes, so a budget
    // that covers either is enough. With 1000 available and a segment size of 4096, a rest of 500
    // may go and a rest of 3000 waits. A segment size of 0 passes too, and sendNextSegment then
    // ends the upload instead of parking it.
    if (available < segmentSize() && available < resource.remaining) {
        platform_->log(LOG_INFO, "[ResourceModuleClient: isBandwidthAvaialble]: available bandwidth = %u", available);
        return false;
    }
    return true;
}

bool ResourceModuleClient::isResourceInPendingQueue(const std::string& resourceID) const
{
    return std::any_of(pending_.begin(), pending_.end(),
        [&](const std::unique_ptr<Resource>& r) { return r->resourceID == resourceID; });
}

// Removes at most one entry; an unknown id is ignored.
void ResourceModuleClient::awaitingErase(const std::string& resourceID)
{
    auto it = awaiting_.find(resourceID);
    if (it != awaiting_.end())
        awaiting_.erase(it);
}

void ResourceModuleClient::stopTimerWhenIdle()
{
    // Uploads in addQueue_ count as work as well, since their next segment may need the budget
    // renewed.
    if (timerId_ > 0 && addQueue_.empty() && pending_.empty()) {
        platform_->unregisterTimer(timerId_);
        platform_->log(LOG_ROUTINE, "[ResourceModuleClient]: bandwidth timer %d stopped", timerId_);
        // Back to 0, so that the next startUpload registers a new timer. The byte count is cleared
        // with it, because no tick will do so any more and the next upload would start with a
        // partly used budget.
        timerId_ = 0;
        bytesSentThisPeriod_ = 0;
    }
}

// ---------------------------------------------------------------------------
// Adding resources

void ResourceModuleClient::validateResourceBufferingParameters(uint32_t totalSize)
{
    // The problems are collected so that one exception names them all. A missing total limit also
    // trips the size check, as any size above 0 exceeds 0.
    std::string detail;
    if (senderMaxSegmentSize_ == 0)
        detail += "Maximum Segment size at sender side is not configured";
    if (remote_.maxSizeSegment == 0) {
        detail += "Maximum Segment size from remote side is not configured";
    }
    if (remote_.maxSizeTotal == 0) {
        detail += "Maximum Allowed resource size from remote side is not configured";
    }
    if (totalSize > remote_.maxSizeTotal) {
        detail += "resource size exceeds the maximum size the receiver can handle";
    }
    if (!detail.empty()) {
        platform_->log(LOG_ERROR, "[ResourceModuleClient: validateResourceBufferingParameters]: %s", detail.c_str());
        throw ResourceBufferingParametersError(
            kModule, senderMaxSegmentSize_, remote_.maxSizeSegment, remote_.maxSizeTotal, detail, UP_LOCATION);
    }
}

// MIME_ANY in the peer's set accepts any text; otherwise the type itself must be in the set.
void ResourceModuleClient::validateMimeType(const std::string& mimeType)
{
    const auto& types = remote_.supportedMimeTypes;
    if (types.count(MIME_ANY) != 0 || types.count(stringToMimeType(mimeType)) != 0)
        return;
    platform_->log(LOG_ERROR, "[ResourceModuleClient: validateMimeType]: %s not supported", mimeType.c_str());
    throw InvalidParameterError(kModule, ResourceNames::Member::mimeType, mimeType, UP_LOCATION);
}

// Starts an upload whose bytes are fetched from the listener one segment at a time. No buffer is
// set on the record, and that is how sendNextSegment tells the two kinds apart.
void ResourceModuleClient::addResource(const ResourceDescription& description, uint32_t totalSize, void* context)
{
    validateEventListener("addResource");
    if (description.resourceID.empty()) {
        throw ParameterNotConfiguredError(kModule, ResourceNames::Member::resourceID, UP_LOCATION);
    }
    if (totalSize == 0)
        throw ResourceBufferError(kModule, nullptr, 0, UP_LOCATION);
    // The checks come before the record and the timer, so a refused call leaves the module as it
    // was.
    validateResourceBufferingParameters(totalSize);
    validateMimeType(description.mimeType);
    auto resource = std::make_unique<Resource>();
    resource->resourceID = description.resourceID;
    resource->description = description.description;
    resource->mimeType = description.mimeType;
    resource->totalSize = totalSize;
    resource->remaining = totalSize;
    resource->context = context;
    startUpload(std::move(resource));
}

// Sends from the caller's buffer, which must stay valid and unchanged during the upload, because
// each segment is read from it only when it is sent.
void ResourceModuleClient::addResource(
    const ResourceDescription& description, uint8_t* buffer, uint32_t totalSize, void* context)
{
    validateEventListener("addResource");
    if (description.resourceID.empty()) {
        throw ParameterNotConfiguredError(kModule, ResourceNames::Member::resourceID, UP_LOCATION);
    }
    if (buffer == nullptr || totalSize == 0) {
        throw ResourceBufferError(kModule, buffer, totalSize, UP_LOCATION);
    }
    validateResourceBufferingParameters(totalSize);
    validateMimeType(description.mimeType);
    auto resource = std::make_unique<Resource>();
    resource->resourceID = description.resourceID;
    resource->description = description.description;
    resource->mimeType = description.mimeType;
    resource->totalSize = totalSize;
    resource->remaining = totalSize;
    resource->context = context;
    resource->buffer = buffer;
    // The buffer becomes the module's only when the call succeeds: a failed
    // first send leaves it with the caller, so the record must not free it.
    Resource* record = resource.get();
    startUpload(std::move(resource));
    // The record is still alive here: when startUpload returns normally, the unique_ptr sits in
    // addQueue_ or pending_, and moving it did not move the object.
    record->ownsBuffer = true;
}

// Uploads share one timer and one budget, so a timer is registered only when none runs. If the
// first send throws, the timer runs on until a tick finds both queues empty and stops it.
void ResourceModuleClient::startUpload(std::unique_ptr<Resource> resource)
{
    if (timerId_ == 0) {
        const int32_t id = platform_->registerTimer(protocol_, kPacingPeriodMs, this, false);
        // Only a positive id counts as registered. Otherwise timerId_ stays 0, and the next upload
        // tries again.
        if (id > 0) {
            timerId_ = id;
            platform_->log(LOG_ROUTINE, "[ResourceModuleClient: addResource]: bandwidth timer %d started", id);
        } else {
            platform_->log(LOG_ERROR, "[ResourceModuleClient: addResource]: Timer not registered");
        }
    }
    sendNextSegment(std::move(resource));
}

JsonRpcMessage ResourceModuleClient::generateAddResourceRequest(const Resource& r) const
{
    JsonRpcMessage message;
    message.setType(JSONRPC_REQUEST);
    message.setMethod(ResourceNames::Method::addResource);
    Json::Value params(Json::objectValue);
    params[ResourceNames::Member::resourceID] = r.resourceID;
    params[ResourceNames::Member::description] = r.description;
    params[ResourceNames::Member::mimeType] = r.mimeType;
    params[ResourceNames::Member::totalSize] = r.totalSize;
    params[ResourceNames::Member::nrOfSegments] = r.nrOfSegments;
    // segment counts the segments already sent, from 0, while the numbers on the wire start at 1.
    params[ResourceNames::Member::segment] = r.segment + 1;
    message.setParams(std::move(params));
    return message;
}

// Takes ownership in every case: the record ends up in pending_ or addQueue_, or is destroyed when
// an exception leaves the method, which ends the upload.
void ResourceModuleClient::sendNextSegment(std::unique_ptr<Resource> resource)
{
    if (!isBandwidthAvailable(*resource)) {
        platform_->log(
            0, "[ResourceModuleClient: sendNextSegment]: %s waits for bandwidth", resource->resourceID.c_str());
        pending_.push_back(std::move(resource));
        return;
    }
    uint32_t length = std::min(segmentSize(), resource->remaining);
    // Derived from what is left, so it stays right after short segments: 10000 in total with 5904
    // remaining gives offset 4096.
    const uint32_t offset = resource->totalSize - resource->remaining;
    std::vector<uint8_t> scratch;
    const uint8_t* data = nullptr;
    if (resource->buffer != nullptr) {
        data = resource->buffer + offset; // the buffer already holds the segment
    } else {
        scratch.resize(length);
        uint32_t bytesRead = 0;
        listener_->getSegment(resource->resourceID, scratch.data(), length, offset, bytesRead);
        // The listener may deliver less than was asked for, and the segment shrinks to that. The
        // minimum also keeps a reported count above the request from reading past scratch.
        length = std::min(length, bytesRead);
        data = scratch.data();
    }
    if (length == 0) {
        // No segment size left (the limits were withdrawn) or no bytes delivered:
        // an empty segment would never finish the upload, so it ends here.
        platform_->log(
            3, "[ResourceModuleClient: sendNextSegment]: no bytes to send for %s", resource->resourceID.c_str());
        throw ResourceBufferError(kModule, resource->buffer, 0, UP_LOCATION);
    }
    // Worked out again for each segment, because a short read or a changed limit alters the count.
    // For 10000 bytes at 4096 the first request says 0 + 1 + 2 = 3; had the listener delivered
    // only 1000, the remaining 9000 would need 3 more and it would say 4.
    resource->nrOfSegments = resource->segment + 1 + getNumberOfSegments(resource->remaining - length);
    JsonRpcMessage message = generateAddResourceRequest(*resource);
    JsonRpcID id;
    try {
        id = protocol_->sendRequestMessage(message, this, resource->context, data, length);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[ResourceModuleClient: addresource] %s", e.getText().c_str());
        throw;
    }
    // The counters move only after the send succeeded, so a failed segment uses up no budget.
    resource->remaining -= length;
    resource->segment += 1;
    bytesSentThisPeriod_ += length;
    awaiting_.insert(resource->resourceID);
    addQueue_[id] = std::move(resource);
}

// From a reply or a timer, where nobody can take an exception: a segment that
// cannot be sent ends its upload and the listener hears of it.
void ResourceModuleClient::sendNextSegmentOrReport(std::unique_ptr<Resource> resource)
{
    // Copied before the move, because the record is already gone when the handler below needs
    // them.
    const std::string id = resource->resourceID;
    void* context = resource->context;
    try {
        sendNextSegment(std::move(resource));
    } catch (const Exception& e) {
        platform_->log(
            3, "[ResourceModuleClient: sendNextSegment]: upload of %s ended: %s", id.c_str(), e.getText().c_str());
        reportUploadFailure(id, context, ERR_RESOURCE_ADDITION_FAILED, e.getMessage());
    }
}

void ResourceModuleClient::reportUploadFailure(
    const std::string& resourceID, void* context, ErrorCodes code, const std::string& message)
{
    AddResourceReply reply;
    reply.received = true;
    reply.code = code;
    reply.message = message;
    (void)resourceID; // an ended upload is reported without its id, as an error reply is
    if (listener_ != nullptr) {
        listener_->resourceAddedEvent(reply, context);
    } else {
        platform_->log(LOG_ERROR, "[ResourceModuleClient: reportUploadFailure]: _eventListener not set");
    }
}

void ResourceModuleClient::timerEvent(int32_t timerId)
{
    // Ignores ticks that belong to another timer or arrive after this one was stopped.
    if (timerId != timerId_ || timerId_ <= 0)
        return;
    // A new period starts with the full limit; budget left over from the last one is not carried
    // forward.
    bytesSentThisPeriod_ = 0;
    std::deque<std::unique_ptr<Resource>> waiting;
    // The queue is emptied before the walk because sending can reach the listener, and an
    // addResource call from there may push to pending_. Growing a deque while iterating over it
    // would invalidate the iterators.
    waiting.swap(pending_);
    std::deque<std::unique_ptr<Resource>> keep;
    for (auto& resource : waiting) {
        // An upload that must wait keeps its place, but the walk goes on, so a smaller rest behind
        // it can use what is left: with 1000 available and segments of 4096, a rest of 3000 stays
        // and a later one of 500 is sent.
        if (isBandwidthAvailable(*resource)) {
            sendNextSegmentOrReport(std::move(resource));
        } else {
            keep.push_back(std::move(resource));
        }
    }
    // Whatever arrived while the queue was walked stays behind the old entries.
    for (auto& resource : pending_)
        keep.push_back(std::move(resource));
    pending_.swap(keep);
    // Comes last, when pending_ is complete again; while the entries were held in local queues,
    // the module could have looked idle.
    stopTimerWhenIdle();
}

} // namespace unifiedprotocol

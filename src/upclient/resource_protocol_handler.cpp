/*
 * Uploads resources to the receiver and collects the files the receiver pushes. sendResource
 * numbers each upload and blocks until resourceAddedEvent has counted that many answers;
 * resourcesNotificationEvent must have come first. A pushed file is admitted by
 * addResourceRequestEvent, grows in segmentReceivedEvent and goes to the delegate when its
 * announced size is reached. The module pointers are borrowed, and moduleRemovedEvent drops both.
 */
#include "upclient/resource_protocol_handler.h"
#include "upclient/debug_lines.h"

#include "upclient/up_log.h"

#include "unifiedprotocol/engine/exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

namespace unifiedprotocol {

#define RESOURCE_LOG(level, format, ...) UP_LOG(platform_, level, "ResourceProtocolHandler", format, ##__VA_ARGS__)

namespace {

// The line is a parameter so that the trace shows the place of the caller, not of this helper.
void notYetImplemented(const char* operation, int line)
{
    upclient_detail::DebugLine("resources: %s is not supported (%d)", operation, line);
}

} // namespace

ResourceProtocolHandler::ResourceProtocolHandler(Platform* platform, ResourceModuleClient* client,
                                                 ResourceModuleServer* server)
    : platform_(platform)
{
    // Called from a constructor, these virtual setters run in this class's version even if a
    // derived class overrides them.
    if (client)
        setClientModule(client);
    if (server)
        setServerModule(server);
}

ResourceProtocolHandler::~ResourceProtocolHandler()
{
    // A module that has been given another listener meanwhile keeps it.
    if (clientModule_ && clientModule_->getEventListener() == this)
        clientModule_->setEventListener(nullptr);
    if (serverModule_ && serverModule_->getEventListener() == this)
        serverModule_->setEventListener(nullptr);
}

void ResourceProtocolHandler::setClientModule(ResourceModuleClient* module)
{
    // Stored before the calls that may throw: after a logged error the module is still the current
    // one.
    clientModule_ = module;
    if (!module)
        return;
    try {
        module->setEventListener(this);
        module->setSenderMaxSegmentSize(maxSegmentSize_);
    } catch (const ModuleError& error) {
        RESOURCE_LOG(LOG_ERROR, "%s", error.getText().c_str());
    }
}

void ResourceProtocolHandler::setServerModule(ResourceModuleServer* module)
{
    serverModule_ = module;
    if (!module)
        return;
    try {
        module->setEventListener(this);
        // The limits announced here are the ones addResourceRequestEvent and segmentReceivedEvent
        // work with: 9999999 bytes for a file, and segments of up to 0x100000, or 1048576, bytes.
        // Change them together, or the peer is promised something that is then refused.
        ResourceBufferingParameters capability;
        capability.maxSizeTotal = receiveCapacity_;
        capability.maxSizeSegment = maxSegmentSize_;
        capability.supportedMimeTypes = {MIME_ANY};
        module->setBufferingCapability(capability);
    } catch (const Exception& error) {
        RESOURCE_LOG(LOG_ERROR, "%s", error.getText().c_str());
    }
    // The receive buffer is made when the first file comes.
}

std::string ResourceProtocolHandler::sendResource(const uint8_t* data, uint32_t size, const std::string& mimeType)
{
    uint64_t ticket = 0;
    {
        // This lock ends with the inner block, before the wait: an answer delivered under it could
        // otherwise not arrive until the wait had run out.
        CallbackLock callback(platform_);
        if (!readyToSend_.load() || !clientModule_) {
            RESOURCE_LOG(LOG_ERROR, "Resource moudle is not ready for send");
            return std::string();
        }
        resourceAdded_ = false;
        ResourceDescription description;
        description.resourceID = "0";
        description.mimeType = mimeType;
        // An empty upload still gets a one-byte buffer, so the module receives a real pointer, and
        // data may then be null because nothing is copied.
        auto* copy = new uint8_t[size == 0 ? 1 : size];
        if (size != 0)
            std::memcpy(copy, data, size);
        {
            // The number is taken before addResource, so an answer that comes at once already
            // finds its upload counted. Answers carry no number of their own: the nth answer is
            // taken to belong to the nth upload.
            std::lock_guard<std::mutex> lock(addedMutex_);
            ticket = ++uploadsSent_;
        }
        try {
            // Once this returns normally the buffer is no longer freed here.
            clientModule_->addResource(description, copy, size, nullptr);
        } catch (const Exception& error) {
            // Not taken: the buffer is still ours, and no answer will come.
            delete[] copy;
            RESOURCE_LOG(LOG_ERROR, "%s", error.getText().c_str());
            // Counted as answered to keep both counters in step. With 2 uploads sent and answered,
            // a third that throws brings both to 3, so the next upload, number 4, is matched with
            // answer 4.
            std::lock_guard<std::mutex> lock(addedMutex_);
            ++uploadsAnswered_;
            return std::string();
        }
    }
    std::unique_lock<std::mutex> lock(addedMutex_);
    // The test is "at least" because further answers may be counted before this thread wakes:
    // ticket 3 is also done when 4 answers are in. The wait's own result is not used; the map
    // below decides.
    addedCondition_.wait_for(lock, std::chrono::milliseconds(kAckWaitMs),
                             [&] { return uploadsAnswered_ >= ticket; });
    // Only an upload the receiver acknowledged counts as sent; one that
    // timed out or was refused is reported as not sent (its late answer
    // still shows the resource when it comes).
    const auto answer = answers_.find(ticket);
    // No entry means no answer in time, an entry of false means a refusal; both end as not added.
    const bool added = answer != answers_.end() && answer->second;
    if (answer != answers_.end())
        answers_.erase(answer);
    if (!added) {
        RESOURCE_LOG(LOG_ERROR, "resource not acknowledged within %d ms", kAckWaitMs);
        return std::string();
    }
    return "0";
}

void ResourceProtocolHandler::resourcesNotificationEvent(const ResourceBufferingParameters&)
{
    // Set before the delegate is called, so isReadyToSend is already true inside the callback.
    // Nothing here clears it again, so sendResource tests clientModule_ as well.
    readyToSend_ = true;
    if (delegate_)
        delegate_->onResourceModuleReadyToSend();
}

void ResourceProtocolHandler::resourceAddedEvent(const AddResourceReply& reply, void*)
{
    {
        std::lock_guard<std::mutex> lock(addedMutex_);
        // The reply is an error record: received set means that an error came, so its absence is
        // the acknowledgement. The map is ordered by upload number, so when a 17th answer is
        // stored the oldest one goes.
        answers_[++uploadsAnswered_] = !reply.received;
        // Answers nobody waits for any more (timed-out uploads) are dropped.
        while (answers_.size() > kKeptAnswers)
            answers_.erase(answers_.begin());
    }
    // All waiters are woken, since each waits for a different number and a single wake-up could
    // reach the wrong one.
    addedCondition_.notify_all();
    if (reply.received) {
        resourceAdded_ = false;
        RESOURCE_LOG(LOG_ERROR, "Error: (%d) %s", static_cast<int>(reply.code), reply.message.c_str());
        return;
    }
    resourceAdded_ = true;
    // The delegate is called after addedMutex_ is released, so its code does not hold up other
    // waiters.
    if (delegate_)
        delegate_->onResourceModuleReadyToShow(reply.resourceID);
}

void ResourceProtocolHandler::removeAllResourcesReplyEvent(const ErrorParams& reply, void*)
{
    if (reply.received)
        RESOURCE_LOG(LOG_ERROR, "Error: (%d) %s", static_cast<int>(reply.code), reply.message.c_str());
}

void ResourceProtocolHandler::removeResourceReplyEvent(const ErrorParams& reply, void*)
{
    if (reply.received)
        RESOURCE_LOG(LOG_ERROR, "Error: (%d) %s", static_cast<int>(reply.code), reply.message.c_str());
}

void ResourceProtocolHandler::resourceRemovedNotificationEvent(const std::set<std::string>&)
{
    notYetImplemented(__func__, __LINE__);
}

void ResourceProtocolHandler::getSegment(std::string, uint8_t*, uint32_t, uint32_t, uint32_t& bytesRead)
{
    // The output is set even though no data is supplied, so the caller does not read an undefined
    // count.
    bytesRead = 0;
    notYetImplemented(__func__, __LINE__);
}

void ResourceProtocolHandler::resourceRemovedEvent(const std::string&)
{
    notYetImplemented(__func__, __LINE__);
}

void ResourceProtocolHandler::moduleRemovedEvent()
{
    // The modules themselves are not touched. From here on sendResource returns an empty string,
    // remove requests get no reply, and the destructor has nothing to unregister.
    clientModule_ = nullptr;
    serverModule_ = nullptr;
}

// Gives up the current file but keeps the buffer for the next one. Its remaining segments are
// ignored, as receiving_ stays false until a new offer is accepted.
void ResourceProtocolHandler::abandonReceive(const char* why)
{
    RESOURCE_LOG(LOG_ERROR, "resource %s dropped: %s", receivingId_.c_str(), why);
    receiving_ = false;
    receivedBytes_ = 0;
}

void ResourceProtocolHandler::addResourceRequestEvent(Resource* resource, uint32_t totalSize, bool& accept,
                                                      bool& deliverSegments, ErrorCodes& code, std::string& message)
{
    upclient_detail::DebugLine("resources: the receiver offers %s (%s, %d bytes) %s", resource->resourceID.c_str(),
                               resource->mimeType.c_str(), static_cast<int>(totalSize),
                               resource->description.c_str());
    // A new offer ends an unfinished file even if the offer itself is then refused.
    receivedBytes_ = 0;
    receiving_ = false;
    // Allocated once at full capacity and reused for later files. With nothrow, a lack of memory
    // becomes a refusal below instead of an exception. A file of 9999999 bytes is taken, one of
    // 10000000 is not.
    if (totalSize <= receiveCapacity_ && !receiveBuffer_)
        receiveBuffer_.reset(new (std::nothrow) uint8_t[receiveCapacity_]);
    if (totalSize > receiveCapacity_ || !receiveBuffer_) {
        // Refused at once: taking the segments that fit and acknowledging the
        // rest would tell the sender a file arrived that never can.
        upclient_detail::DebugLine("resources: refused, %d bytes do not fit the %d of the receive buffer",
                                   static_cast<int>(totalSize), static_cast<int>(receiveCapacity_));
        accept = false;
        code = ERR_RESOURCE_ADDITION_FAILED;
        message = errorCodeToString(ERR_RESOURCE_ADDITION_FAILED);
        return;
    }
    accept = true;
    deliverSegments = true;
    receiving_ = true;
    receivingId_ = resource->resourceID;
    expectedBytes_ = totalSize;
}

// Segments must arrive in order. With 1500000 bytes announced and a first segment of 1048576, the
// next must start at offset 1048576 and hold at most 451424 bytes. The limits are checked by
// subtraction, which cannot wrap because receivedBytes_ never exceeds the announced size or the
// capacity.
void ResourceProtocolHandler::segmentReceivedEvent(Resource* resource, uint32_t totalSize, uint32_t, uint32_t,
                                                   const uint8_t* data, uint32_t length, uint32_t offset)
{
    // Segments of a refused, dropped or finished file end here without an error.
    if (!receiving_ || resource->resourceID != receivingId_)
        return;
    // Only contiguous bytes within the announced size and the buffer count.
    if (totalSize != expectedBytes_ || offset != receivedBytes_ || length > receiveCapacity_ - receivedBytes_ ||
        length > expectedBytes_ - receivedBytes_) {
        abandonReceive("segment out of bounds");
        return;
    }
    if (length != 0)
        std::memcpy(receiveBuffer_.get() + receivedBytes_, data, length);
    receivedBytes_ += length;
    if (receivedBytes_ < expectedBytes_)
        return;
    // Cleared before the delegate runs, so a repeated segment cannot deliver the same file twice.
    // The next accepted file overwrites the buffer from its start.
    receiving_ = false;
    if (delegate_)
        delegate_->onResourceReceived(receivingId_, receiveBuffer_.get(), receivedBytes_);
}

// A file that arrives whole is handed on straight from the caller's buffer, without going through
// receiveBuffer_ or its size checks.
void ResourceProtocolHandler::resourceReceivedEvent(Resource* resource, const uint8_t* buffer, uint32_t totalSize)
{
    if (delegate_ && resource)
        delegate_->onResourceReceived(resource->resourceID, buffer, totalSize);
}

void ResourceProtocolHandler::removeAllResourcesRequestEvent(
    std::shared_ptr<ResourceModuleServer::RemoveAllResourcesRequest> request)
{
    notYetImplemented(__func__, __LINE__);
    // Nothing is kept beyond the last file: answering "OK" is the truth.
    if (request && serverModule_) {
        try {
            serverModule_->removeAllResourcesReply(request.get());
        } catch (const Exception& error) {
            RESOURCE_LOG(LOG_ERROR, "%s", error.getText().c_str());
        }
    }
}

void ResourceProtocolHandler::removeResourceRequestEvent(
    std::shared_ptr<ResourceModuleServer::RemoveResourceRequest> request)
{
    notYetImplemented(__func__, __LINE__);
    // The request is answered although nothing is removed, so the peer is not left waiting. Once
    // the module is gone no reply is tried.
    if (request && serverModule_) {
        try {
            request->sendReply();
        } catch (const Exception& error) {
            RESOURCE_LOG(LOG_ERROR, "%s", error.getText().c_str());
        }
    }
}

void ResourceProtocolHandler::resourceAdditionFailedEvent(const ResourceRemovedParams&)
{
    notYetImplemented(__func__, __LINE__);
}

} // namespace unifiedprotocol

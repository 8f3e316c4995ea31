// Session handler: moderation, thumbnails and the attached files of a base
// unit. Each request waits for its own answer at this session's wait points.
#include "upclient/unified_protocol_handler.h"
#include "upclient/debug_lines.h"

#include "upclient/c_base_platform.h"
#include "upclient/up_log.h"

#include "unifiedprotocol/engine/platform.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

namespace unifiedprotocol {

// Turns the asynchronous answers of the receiver into blocking calls. A request notes the current
// value of an answer counter or draws a ticket, goes out under the callback lock, and then sleeps
// on a condition variable until a delegate callback has moved the counter or stored the reply.
// Moderation waits share one mutex and condition, attached files another, while the list of
// offered files has its own lock. Source lists from the receiver feed the set of shared ids that
// placement requests are checked against, and they start and stop thumbnail registrations.
#define HANDLER_LOG(level, format, ...) UP_LOG(platform_, level, "UnifiedProtocolHandler", format, ##__VA_ARGS__)


// Moderation (application threads).

UnifiedProtocolHandler::ModerationState UnifiedProtocolHandler::setModerationMode(bool enable)
{
    ModerationState result;
    uint64_t mark = 0;
    bool sent = false;
    {
        CallbackLock callback(platform_);
        if (!moderationHandler_)
            return result;
        const bool enabled = moderationHandler_->isModerationEnabled();
        if (enable && enabled) {
            HANDLER_LOG(LOG_INFO, "Already in moderation mode.");
        } else if (!enable && !enabled) {
            HANDLER_LOG(LOG_INFO, "Not in moderation mode.");
        } else {
            {
                std::lock_guard<std::mutex> lock(moderationMutex_);
                // Taken before the request goes out, so that an answer arriving before the wait
                // begins still counts. With 4 answers so far the mark is 4, and the wait ends once
                // the counter reads 5.
                mark = controlAnswers_;
            }
            sent = moderationHandler_->startModerationControl(enable);
        }
    }
    // The answer comes through the client loop: waited for without the
    // callback lock.
    if (sent) {
        // When the mode already matched, nothing was sent and no answer would come, so the wait is
        // skipped.
        std::unique_lock<std::mutex> lock(moderationMutex_);
        moderationCondition_.wait_for(lock, std::chrono::milliseconds(replyWaitMs_.load()), [&] { return controlAnswers_ > mark; });
    }
    // The handler pointer is tested again because the callback lock was released during the wait
    // and the session may have changed meanwhile.
    CallbackLock callback(platform_);
    if (moderationHandler_) {
        result.moderationId = moderationHandler_->getModerationId();
        result.enabled = moderationHandler_->isModerationEnabled();
    }
    return result;
}

// Answers from atomics without a lock or a request: 1 or 0 for moderation on or off when
// availability is 1, -2 when availability is 0, and -1 for other values, including the initial 2.
int32_t UnifiedProtocolHandler::checkModerationMode() const
{
    switch (moderationAvailability_.load()) {
    case 1: return moderationEnabled_.load() ? 1 : 0;
    case 0: return -2;
    default: return -1;
    }
}

void UnifiedProtocolHandler::onModerationControlStateChanged(bool enabled)
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    // The exchange stores the new value and yields the old one in a single step, so
    // onRemoteControl is called on a change alone. A repeated report of the same value still
    // counts as an answer below and still reaches onModerationControlReady.
    if (moderationEnabled_.exchange(enabled) != enabled) {
        if (listener_)
            listener_->onRemoteControl(enabled);
        else
            noListener(__LINE__, "unifiedprotocol::UnifiedProtocolHandler::onRemoteControl");
    }
    {
        // The count changes under the mutex the waiter tests it with; otherwise the wake-up could
        // fall between its test and its sleep and be lost.
        std::lock_guard<std::mutex> lock(moderationMutex_);
        ++controlAnswers_;
    }
    moderationCondition_.notify_all();
    if (listener_)
        listener_->onModerationControlReady(enabled, static_cast<ErrorCodes>(0));
}

void UnifiedProtocolHandler::onModerationControl(bool ok, int32_t code)
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    // Code 0 empties the set of shared ids, so a source must be reported as shared again before it
    // can be placed. It does not count as an answer: setModerationMode is then released by
    // onModerationControlStateChanged. Other codes release it here and go to the listener.
    if (code == 0) {
        std::lock_guard<std::mutex> lock(moderationMutex_);
        sharedSources_.clear();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(moderationMutex_);
        ++controlAnswers_;
    }
    moderationCondition_.notify_all();
    if (listener_)
        listener_->onModerationControlReady(ok, static_cast<ErrorCodes>(code));
}

// Common path of adding and removing a source. The request runs under the callback lock, and only
// if the id is in the shared set; the answer's code becomes the return value. For example, with
// displayAnswers_ at 3 the mark is 3; an answer with code 0 stores 0 and raises the count to 4,
// which ends the wait and returns 0.
int32_t UnifiedProtocolHandler::placeSource(const std::string& sourceId, const std::function<void()>& request)
{
    uint64_t mark = 0;
    {
        std::lock_guard<std::mutex> lock(moderationMutex_);
        // Set before the request so that a wait without an answer returns this value rather than
        // the code of an earlier placement.
        displayResult_ = 1000;
        mark = displayAnswers_;
    }
    {
        CallbackLock callback(platform_);
        if (moderationHandler_) {
            HANDLER_LOG(LOG_INFO, "Target source ID: %s", sourceId.c_str());
            bool found = false;
            // Walks a copy of the set, so moderationMutex_ is not held while the request is sent.
            // This block must not take that mutex itself: sharedSourceIds locks it, and it is not
            // recursive.
            for (const std::string& id : sharedSourceIds()) {
                HANDLER_LOG(LOG_INFO, "Saved source ID: %s", id.c_str());
                if (id == sourceId) {
                    request();
                    found = true;
                    break;
                }
            }
            if (!found)
                HANDLER_LOG(LOG_WARNING, ": Invalid source ID!");
        }
    }
    std::unique_lock<std::mutex> lock(moderationMutex_);
    moderationCondition_.wait_for(lock, std::chrono::milliseconds(replyWaitMs_.load()),
                                  [&] { return displayAnswers_ > mark; });
    return displayResult_;
}

int32_t UnifiedProtocolHandler::addSourceToDisplay(const AddSourceToDisplayParams& params)
{
    // The lambda uses moderationHandler_ without a test because placeSource runs it under the
    // callback lock after testing the pointer.
    return placeSource(params.moderationSourceID, [&] { moderationHandler_->addSourceToDisplay(params); });
}

int32_t UnifiedProtocolHandler::removeSourceFromDisplay(const RemoveSourceFromDisplayParams& params)
{
    return placeSource(params.moderationSourceID, [&] { moderationHandler_->removeSourceFromDisplay(params); });
}

void UnifiedProtocolHandler::onModerationAddToDisplay(int32_t code)
{
    {
        std::lock_guard<std::mutex> lock(moderationMutex_);
        // The code and the count change under one lock, so a waiter that sees the new count also
        // sees its code.
        displayResult_ = code;
        ++displayAnswers_;
    }
    moderationCondition_.notify_all();
}

void UnifiedProtocolHandler::onModerationRemoveFromDisplay(int32_t code)
{
    // Both kinds of placement share one counter and one result, since placeSource waits for either
    // in the same way.
    onModerationAddToDisplay(code);
}

std::set<std::string> UnifiedProtocolHandler::sharedSourceIds() const
{
    std::lock_guard<std::mutex> lock(moderationMutex_);
    return sharedSources_;
}

void UnifiedProtocolHandler::onModerationDisplayList(const std::vector<DisplayObjectsParams>& displays)
{
    if (listener_)
        listener_->onModerationDisplayList(displays);
    else
        noListener(__LINE__, "unifiedprotocol::UnifiedProtocolHandler::onModerationDisplayList");
}

// Sorts a source list into registrations and withdrawals while updating the shared ids. With A
// shared and B unshared, A joins the set and is registered with the stored format, B leaves the
// set and is unregistered. Sources with another action change nothing here but still reach the
// listener. It calls the moderation handler without taking the callback lock, so it has to run
// inside a delegate callback.
void UnifiedProtocolHandler::moderationRequests(const std::vector<SourcesNotificationParams>& sources)
{
    // Read before moderationMutex_ is taken, so the two mutexes are never nested here.
    const ModerationThumbnailSourceParams format = getThumbnailFormat();
    RegisterSourcesForThumbnailsParams registration;
    UnregisterSourcesForThumbnailsParams unregistration;
    {
        std::lock_guard<std::mutex> lock(moderationMutex_);
        for (const SourcesNotificationParams& source : sources) {
            if (source.action == ModerationAction::SHARE) {
                HANDLER_LOG(LOG_INFO, "%s, action: share", source.moderationSourceID.c_str());
                // The stored format supplies resolution, interval and image type; the id is filled
                // in for the source at hand.
                ModerationThumbnailSourceParams entry = format;
                entry.moderationSourceID = source.moderationSourceID;
                registration.sources.push_back(entry);
                sharedSources_.insert(source.moderationSourceID);
            } else if (source.action == ModerationAction::UNSHARE) {
                HANDLER_LOG(LOG_INFO, "%s, action: unshare", source.moderationSourceID.c_str());
                ModerationSourceIDParams entry;
                entry.moderationSourceID = source.moderationSourceID;
                unregistration.sources.push_back(entry);
                sharedSources_.erase(source.moderationSourceID);
            }
        }
    }
    // Requests and the listener call come after the mutex is released, so a listener that asks for
    // the shared ids does not deadlock. Withdrawals go first, then the report, then the new
    // registrations.
    if (!unregistration.sources.empty() && moderationHandler_)
        moderationHandler_->unregisterSourcesForThumbnails(unregistration);
    if (listener_)
        listener_->onModerationSourceList(sources);
    else
        noListener(__LINE__, "unifiedprotocol::UnifiedProtocolHandler::onModerationSourceList");
    if (!registration.sources.empty() && moderationHandler_)
        moderationHandler_->registerSourcesForThumbnails(registration);
}

void UnifiedProtocolHandler::onModerationSourceList(const std::vector<SourcesNotificationParams>& sources)
{
    // Done once here; the listener only reports the list (the receiver would
    // otherwise get every registration twice).
    moderationRequests(sources);
}

void UnifiedProtocolHandler::onModerationThumbnailReceived(ModerationSendThumbnailParams params, uint32_t size,
                                                           const uint8_t* image)
{
    if (listener_)
        listener_->onModerationThumbnailReceived(params, size, image);
}

void UnifiedProtocolHandler::onModerationWallpaperReceived(const WallpaperNotificationParams& params,
                                                           const uint8_t* image, const uint32_t& size)
{
    if (listener_)
        listener_->onModerationWallpaperReceived(params, reinterpret_cast<const char*>(image), size);
}

void UnifiedProtocolHandler::registerSourcesForThumbnails(const RegisterSourcesForThumbnailsParams& params)
{
    CallbackLock callback(platform_);
    if (moderationHandler_)
        moderationHandler_->registerSourcesForThumbnails(params);
}

void UnifiedProtocolHandler::unregisterSourcesForThumbnails(const UnregisterSourcesForThumbnailsParams& params)
{
    CallbackLock callback(platform_);
    if (moderationHandler_)
        moderationHandler_->unregisterSourcesForThumbnails(params);
}

ModerationThumbnailSourceParams UnifiedProtocolHandler::getThumbnailFormat() const
{
    std::lock_guard<std::mutex> lock(thumbnailFormatMutex_);
    return thumbnailFormat_;
}

// Works in two ways. With a source id, the format is sent at once as a registration for that
// source and the stored default stays as it was. With an empty id, the default is replaced and
// applies to sources reported as shared from then on; those already registered are not sent again.
void UnifiedProtocolHandler::setThumbnailFormat(const ModerationThumbnailSourceParams& params)
{
    if (!params.moderationSourceID.empty()) {
        RegisterSourcesForThumbnailsParams registration;
        registration.sources.push_back(params);
        registerSourcesForThumbnails(registration);
        return;
    }
    std::lock_guard<std::mutex> lock(thumbnailFormatMutex_);
    thumbnailFormat_.horResolution = params.horResolution;
    thumbnailFormat_.verResolution = params.verResolution;
    thumbnailFormat_.timeInterval = params.timeInterval;
    thumbnailFormat_.mimeType = params.mimeType;
}

// Attached files.

void UnifiedProtocolHandler::onFileAvailableNotificationEvent(const FileAvailableNotificationParams& params)
{
    // Without a listener the file is not recorded either, so it takes no local id and does not
    // appear in GetAttachedFileList.
    if (!listener_) {
        upclient_detail::DebugLine("file offered by the receiver ignored, nobody listens");
        return;
    }
    Lumacast2::FileMetaData file;
    {
        std::lock_guard<std::mutex> lock(filesMutex_);
        // Local ids start at 1 and are not reused after a removal, so an id the application still
        // holds cannot come to mean a different file.
        const int32_t localId = nextFileId_++;
        attachedFileList_.emplace_back(localId, params.fileID);
        file.id = localId;
        file.name = params.fileTitle;
        file.reserved = 0;
        file.description = params.fileDescription;
        attachedFiles_.push_back(file);
    }
    // Called after filesMutex_ is released, because the listener may ask for the file list or the
    // file itself, and both take that mutex.
    listener_->onFileAttached(file);
}

// The receiver names the file by its own id; the id pairs give the local id, under which the
// metadata is found. Both entries go under one lock so that the two lists stay in step. An unknown
// id changes nothing.
void UnifiedProtocolHandler::onFileRemovedNotificationEvent(const FileRemovedNotificationParams& params)
{
    std::lock_guard<std::mutex> lock(filesMutex_);
    for (auto entry = attachedFileList_.begin(); entry != attachedFileList_.end(); ++entry) {
        if (entry->second != params.fileID)
            continue;
        for (auto file = attachedFiles_.begin(); file != attachedFiles_.end(); ++file)
            if (file->id == entry->first) {
                attachedFiles_.erase(file);
                // Erasing invalidates the iterator, so the loop must end here; the return below
                // does the same for the outer loop.
                break;
            }
        attachedFileList_.erase(entry);
        return;
    }
}

std::string UnifiedProtocolHandler::fileIdOf(int32_t localId) const
{
    std::lock_guard<std::mutex> lock(filesMutex_);
    for (const auto& entry : attachedFileList_)
        if (entry.first == localId)
            return entry.second;
    // An empty string stands for an unknown local id, and the callers test for it.
    return std::string();
}

void UnifiedProtocolHandler::StartSendingFile(int32_t localId)
{
    const std::string fileId = fileIdOf(localId);
    if (fileId.empty()) {
        HANDLER_LOG(LOG_WARNING, ": File not found!");
        return;
    }
    CallbackLock callback(platform_);
    // The null context reads as ticket 0 in the reply callback, which then stores nothing, as
    // nobody waits for this request.
    if (whiteBoardHandler_)
        whiteBoardHandler_->startSendingFile(fileId, nullptr);
}

void UnifiedProtocolHandler::onStartSendingFileReplyEvent(const StartSendingFileReply& reply, void* context)
{
    {
        std::lock_guard<std::mutex> lock(resourceMutex_);
        // The context pointer carries a number, not an address: the ticket GetAttachedFile drew.
        // Tickets begin at 1, which leaves 0 free for requests without a waiter.
        const auto ticket = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(context));
        if (ticket != 0)
            fileReplies_[ticket] = reply.resourceID;
    }
    resourceCondition_.notify_all();
}

void UnifiedProtocolHandler::onResourceReceived(std::string resourceId, const uint8_t* data, uint32_t size)
{
    // Copied at once: the resource handler reuses its buffer for the next file.
    auto bytes = std::make_shared<std::vector<uint8_t>>(data, data + size);
    {
        std::lock_guard<std::mutex> lock(resourceMutex_);
        // A resource that arrives again under the same id replaces the earlier bytes, and its
        // higher sequence number tells a waiter that it is new.
        ReceivedResource& entry = receivedResources_[resourceId];
        entry.sequence = ++resourceArrivals_;
        entry.bytes = std::move(bytes);
    }
    resourceCondition_.notify_all();
}

// Needs two events: the reply that maps the ticket to a resource id, and the arrival of that
// resource. They may come in either order, since both callbacks wake the waiter and the condition
// tests for both.
const uint8_t* UnifiedProtocolHandler::GetAttachedFile(int32_t localId, uint32_t* size)
{
    if (size)
        *size = 0;
    const std::string fileId = fileIdOf(localId);
    if (fileId.empty()) {
        HANDLER_LOG(LOG_WARNING, ": File not found!");
        return nullptr;
    }
    uint64_t ticket = 0;
    uint64_t mark = 0;
    {
        std::lock_guard<std::mutex> lock(resourceMutex_);
        ticket = ++fileTickets_;
        // Separates fresh bytes from older ones of the same resource. If 4 resources had arrived,
        // a stored copy with sequence 3 is refused and one with sequence 5 accepted.
        mark = resourceArrivals_;
    }
    {
        CallbackLock callback(platform_);
        if (!whiteBoardHandler_ ||
            !whiteBoardHandler_->startSendingFile(fileId, reinterpret_cast<void*>(static_cast<uintptr_t>(ticket))))
            return nullptr;
    }
    // The file is the resource the reply names, arrived after this request.
    std::unique_lock<std::mutex> lock(resourceMutex_);
    std::string resourceId;
    const bool arrived = resourceCondition_.wait_for(lock, std::chrono::milliseconds(replyWaitMs_.load()), [&] {
        auto reply = fileReplies_.find(ticket);
        if (reply == fileReplies_.end())
            return false;
        resourceId = reply->second;
        auto found = receivedResources_.find(resourceId);
        return found != receivedResources_.end() && found->second.sequence > mark;
    });
    // The ticket is removed on success and on time-out alike, still under the lock.
    fileReplies_.erase(ticket);
    if (!arrived) {
        HANDLER_LOG(LOG_ERROR, " Resource not found!");
        return nullptr;
    }
    // Copied under the lock into a member, so the returned pointer stays usable even if the
    // resource arrives again and its entry is replaced. The next successful call overwrites it.
    attachedFileCopy_ = *receivedResources_[resourceId].bytes;
    if (size)
        *size = static_cast<uint32_t>(attachedFileCopy_.size());
    // An empty file gives null with size 0, the same result as a file that did not arrive.
    return attachedFileCopy_.empty() ? nullptr : attachedFileCopy_.data();
}

// Returns a snapshot array owned by the session, so the caller must not free it. It stays valid
// until the next call, and later offers or removals do not alter it.
Lumacast2::FileMetaData* UnifiedProtocolHandler::GetAttachedFileList(int32_t* count)
{
    std::lock_guard<std::mutex> lock(filesMutex_);
    // Frees the previous snapshot even when the list is now empty, so a pointer from an earlier
    // call is void after any new one. An empty list gives a count of 0 and null.
    attachedFileListCopy_.reset();
    if (count)
        *count = static_cast<int32_t>(attachedFiles_.size());
    if (attachedFiles_.empty())
        return nullptr;
    attachedFileListCopy_.reset(new Lumacast2::FileMetaData[attachedFiles_.size()]);
    for (size_t i = 0; i < attachedFiles_.size(); ++i)
        attachedFileListCopy_[i] = attachedFiles_[i];
    return attachedFileListCopy_.get();
}

} // namespace unifiedprotocol

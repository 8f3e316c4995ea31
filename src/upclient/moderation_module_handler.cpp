/*
 * Sits between the moderation module and one delegate: commands go down as module calls whose
 * exceptions become false, and replies and notifications come back up as delegate calls. A command
 * that returns true has only been taken by the module; its outcome arrives later in the matching
 * reply event. The moderation id stored by a successful start reply gates the images: while it is
 * empty, thumbnails and wallpapers are not passed on. Images are copied into per-key buffers under
 * a lock held through the delegate call, and a stop reply frees those buffers.
 */
#include "upclient/moderation_module_handler.h"
#include "upclient/debug_lines.h"

#include "upclient/up_log.h"

#include "unifiedprotocol/engine/exception.h"

#include <cstdio>
#include <cstring>

namespace unifiedprotocol {

// Uses the platform_ member, so it works only inside this class's methods.
#define MODERATION_LOG(level, format, ...) UP_LOG(platform_, level, "ModerationModuleHandler", format, ##__VA_ARGS__)

// Either pointer may be null; without a module every command returns false. Events that arrive
// before setDelegate find no delegate and end in missingDelegate.
ModerationModuleHandler::ModerationModuleHandler(Platform* platform, ModerationModuleClient* module)
    : platform_(platform), module_(module)
{
    if (!platform_)
        upclient_detail::DebugLine("moderation: made without a platform");
    if (module_)
        module_->setEventListener(this);
    else if (platform_)
        platform_->log(LOG_ERROR, "[ModerationModuleHandler::ModerationModuleHandler] module is null!");
}

ModerationModuleHandler::~ModerationModuleHandler()
{
    // Another listener may have been set on the module since; its registration is left alone.
    // After moduleRemovedEvent the pointer is null, so a module that is gone is not touched here.
    if (module_ && module_->getEventListener() == this)
        module_->setEventListener(nullptr);
}

// Takes the caller's line number and method name. It writes through DebugLine and so needs no
// platform.
void ModerationModuleHandler::missingDelegate(int line, const char* operation) const
{
    upclient_detail::DebugLine("moderation: %s ignored, nobody listens (%d)", operation, line);
}

void ModerationModuleHandler::logError(int line, const char* operation, const ErrorParams& error) const
{
    // wantsLog is asked first, so nothing is formatted for a level that is switched off.
    if (platform_ && platform_->wantsLog(LOG_ERROR))
        platform_->log(LOG_ERROR, "(%04d) [ModerationModuleHandler::%s] Error: (%d) %s", line, operation,
                       static_cast<int>(error.code), error.message.c_str());
}

// Returns a copy made under the lock, so the caller can go on using it while a reply event changes
// the stored id.
std::string ModerationModuleHandler::getModerationId() const
{
    std::lock_guard<std::mutex> lock(idMutex_);
    return moderationId_;
}

// Neither branch touches the stored id: startModerationReplyEvent sets it and
// stopModerationReplyEvent clears it. Images therefore keep flowing after a stop request until its
// reply is in.
bool ModerationModuleHandler::startModerationControl(bool start)
{
    MODERATION_LOG(kUpLogEntry, "Entry");
    MODERATION_LOG(kUpLogEntry, "%s", start ? "START" : "STOP");
    if (!module_) {
        if (platform_)
            platform_->log(LOG_ERROR, "[ModerationModuleHandler::%s] Moderation module client is null!", __func__);
        return false;
    }
    try {
        if (start)
            module_->startModeration(nullptr);
        else
            module_->stopModeration(getModerationId(), nullptr);
    } catch (const Exception& error) {
        MODERATION_LOG(LOG_ERROR, "%s", error.getText().c_str());
        return false;
    }
    return true;
}

// The receiver's answer comes through addSourceToDisplayReplyEvent, which hands the delegate 0 for
// success or the error code.
bool ModerationModuleHandler::addSourceToDisplay(const AddSourceToDisplayParams& p)
{
    MODERATION_LOG(kUpLogEntry, "Source ID: %s, Display ID: %s, W:%d, H:%d, Full:%d", p.moderationSourceID.c_str(),
                   p.displayID.c_str(), p.positionX, p.positionY, p.fullscreen ? 1 : 0);
    if (!module_) {
        if (platform_)
            platform_->log(LOG_ERROR, "[ModerationModuleHandler::%s] Moderation module client is null!", __func__);
        return false;
    }
    try {
        module_->addSourceToDisplay(p, nullptr);
    } catch (const Exception& error) {
        MODERATION_LOG(LOG_ERROR, "%s", error.getText().c_str());
        return false;
    }
    return true;
}

bool ModerationModuleHandler::removeSourceFromDisplay(const RemoveSourceFromDisplayParams& p)
{
    MODERATION_LOG(kUpLogEntry, "Source ID: %s, Display ID: %s", p.moderationSourceID.c_str(), p.displayID.c_str());
    if (!module_) {
        if (platform_)
            platform_->log(LOG_ERROR, "[ModerationModuleHandler::%s] Moderation module client is null!", __func__);
        return false;
    }
    try {
        module_->removeSourceFromDisplay(p, nullptr);
    } catch (const Exception& error) {
        MODERATION_LOG(LOG_ERROR, "%s", error.getText().c_str());
        return false;
    }
    return true;
}

// A true here is all the caller learns: the reply event for this command logs an error but has no
// delegate call to report it.
bool ModerationModuleHandler::registerSourcesForThumbnails(const RegisterSourcesForThumbnailsParams& p)
{
    if (!module_) {
        if (platform_)
            platform_->log(LOG_ERROR, "[ModerationModuleHandler::%s] Moderation module client is null!", __func__);
        return false;
    }
    try {
        module_->registerSourcesForThumbnails(p, nullptr);
    } catch (const Exception& error) {
        MODERATION_LOG(LOG_ERROR, "%s", error.getText().c_str());
        return false;
    }
    return true;
}

bool ModerationModuleHandler::unregisterSourcesForThumbnails(const UnregisterSourcesForThumbnailsParams& p)
{
    if (!module_) {
        if (platform_)
            platform_->log(LOG_ERROR, "[ModerationModuleHandler::%s] Moderation module client is null!", __func__);
        return false;
    }
    try {
        module_->unregisterSourcesForThumbnails(p, nullptr);
    } catch (const Exception& error) {
        MODERATION_LOG(LOG_ERROR, "%s", error.getText().c_str());
        return false;
    }
    return true;
}

void ModerationModuleHandler::startModerationReplyEvent(const StartModerationReply& reply, void*)
{
    MODERATION_LOG(kUpLogEntry, "Entry");
    // In replies, received set means that an error came with them; unset means success, which the
    // delegate sees as code 0.
    if (reply.received) {
        logError(__LINE__, __func__, reply);
    } else {
        // The id is stored before the delegate is told, so the delegate can read it in its
        // callback. The lock ends with this block because getModerationId takes the same
        // non-recursive mutex. A failed start leaves the earlier id as it was.
        std::lock_guard<std::mutex> lock(idMutex_);
        moderationId_ = reply.moderationID;
    }
    if (delegate_)
        delegate_->onModerationControl(true, reply.received ? static_cast<int32_t>(reply.code) : 0);
    else
        missingDelegate(__LINE__, __func__);
}

void ModerationModuleHandler::stopModerationReplyEvent(const ErrorParams& reply, void*)
{
    MODERATION_LOG(kUpLogEntry, "Entry");
    if (reply.received) {
        logError(__LINE__, __func__, reply);
    } else {
        // Only a successful stop clears the id. After a refused one, moderation counts as still
        // running and images are still delivered.
        std::lock_guard<std::mutex> lock(idMutex_);
        moderationId_.clear();
    }
    if (delegate_)
        delegate_->onModerationControl(false, reply.received ? static_cast<int32_t>(reply.code) : 0);
    else
        missingDelegate(__LINE__, __func__);
    {
        // The buffers go whether or not the stop succeeded; a later image simply allocates again.
        // Taking each lock waits for a delegate call still using an image of that kind, and the
        // inner block keeps the two locks from being held together.
        std::lock_guard<std::mutex> lock(wallpaperMutex_);
        wallpaperBuffers_.clear();
    }
    std::lock_guard<std::mutex> lock(thumbnailMutex_);
    thumbnailBuffers_.clear();
}

void ModerationModuleHandler::addSourceToDisplayReplyEvent(const ErrorParams& reply, void*)
{
    MODERATION_LOG(kUpLogEntry, "Entry");
    if (reply.received)
        logError(__LINE__, __func__, reply);
    if (delegate_)
        delegate_->onModerationAddToDisplay(reply.received ? static_cast<int32_t>(reply.code) : 0);
    else
        missingDelegate(__LINE__, __func__);
}

void ModerationModuleHandler::removeSourceFromDisplayReplyEvent(const ErrorParams& reply, void*)
{
    MODERATION_LOG(kUpLogEntry, "Entry");
    if (reply.received)
        logError(__LINE__, __func__, reply);
    if (delegate_)
        delegate_->onModerationRemoveFromDisplay(reply.received ? static_cast<int32_t>(reply.code) : 0);
    else
        missingDelegate(__LINE__, __func__);
}

// The outcome is logged only; the delegate interface has no callback for it.
void ModerationModuleHandler::registerSourcesForThumbnailsReplyEvent(const ErrorParams& reply, void*)
{
    MODERATION_LOG(kUpLogEntry, "Entry");
    if (reply.received)
        logError(__LINE__, __func__, reply);
}

void ModerationModuleHandler::unregisterSourcesForThumbnailsReplyEvent(const ErrorParams& reply, void*)
{
    MODERATION_LOG(kUpLogEntry, "Entry");
    if (reply.received)
        logError(__LINE__, __func__, reply);
}

void ModerationModuleHandler::displayNotificationEvent(const DisplayNotificationParams& params, void*)
{
    MODERATION_LOG(kUpLogEntry, "Entry");
    // A notification that carries an error is logged and its display list is not passed on.
    if (params.received) {
        logError(__LINE__, __func__, params);
        return;
    }
    if (delegate_)
        delegate_->onModerationDisplayList(params.displays);
    else
        missingDelegate(__LINE__, __func__);
}

void ModerationModuleHandler::sourcesNotificationEvent(const std::vector<SourcesNotificationParams>& sources)
{
    MODERATION_LOG(kUpLogEntry, "Entry");
    // An empty list stops here, so the delegate never gets a call without sources.
    if (sources.empty())
        return;
    if (delegate_)
        delegate_->onModerationSourceList(sources);
    else
        missingDelegate(__LINE__, __func__);
}

void ModerationModuleHandler::moderationStateNotificationEvent(const ModerationStateNotificationParams& params)
{
    MODERATION_LOG(kUpLogEntry, "Entry");
    const int32_t state = static_cast<int32_t>(params.moderationState);
    // Repeats are swallowed. The state starts at 1, so the sequence 1, 0, 0, 1 gives the delegate
    // nothing, true, nothing, false. The new state is stored even when nobody listens;
    // isModerationEnabled then still reports it.
    if (moderationState_.exchange(state) == state)
        return;
    if (delegate_)
        delegate_->onModerationControlStateChanged(state == 0);
    else
        missingDelegate(__LINE__, __func__);
}

// The caller holds the mutex that belongs to the map and passes a non-null image. The returned
// pointer stays the map's: the next image for the same key overwrites or replaces it, and a stop
// reply frees it.
const uint8_t* ModerationModuleHandler::keep(std::map<std::string, ImageBuffer>& buffers, const std::string& key,
                                             const uint8_t* image, uint32_t size)
{
    auto found = buffers.find(key);
    if (found == buffers.end()) {
        // The limit applies to new keys only: with 64 held, a 65th is refused while the known 64
        // go on being updated.
        if (buffers.size() >= kMaxImageKeys) {
            MODERATION_LOG(LOG_ERROR, "Image of source %s dropped: images of %zu sources held already", key.c_str(),
                           buffers.size());
            return nullptr;
        }
        found = buffers.emplace(key, ImageBuffer()).first;
    }
    ImageBuffer& buffer = found->second;
    // Sizes 1000, 800 and 1200 for one key cost two allocations, at 1000 and 1200. The old bytes
    // need no saving since the copy below replaces the image. Capacity is set after the
    // allocation, so if that throws, the old buffer keeps its true capacity.
    if (buffer.capacity < size) {
        buffer.bytes.reset(new uint8_t[size]);
        buffer.capacity = size;
        ++allocations_;
    }
    std::memcpy(buffer.bytes.get(), image, size);
    return buffer.bytes.get();
}

void ModerationModuleHandler::sendThumbnailRequestEvent(
    std::shared_ptr<ModerationModuleClient::IncomingSendThumbnail> request, uint32_t size, const uint8_t* image)
{
    MODERATION_LOG(kUpLogEntry, "Entry");
    if (!request)
        return;
    const ModerationSendThumbnailParams params = request->params;
    if (!getModerationId().empty() && size != 0 && image) {
        if (!delegate_) {
            missingDelegate(__LINE__, __func__);
        } else {
            // Held through the delegate call so that no other thread overwrites or frees the image
            // meanwhile. The delegate must not wait for anything that needs this lock, such as a
            // stop reply being handled.
            std::lock_guard<std::mutex> lock(thumbnailMutex_);
            const uint8_t* kept = keep(thumbnailBuffers_, params.moderationSourceID, image, size);
            if (kept)
                delegate_->onModerationThumbnailReceived(params, size, kept);
        }
    }
    // Answered in every case, moderating or not.
    try {
        // A failure to send the reply is logged here and does not escape into the module that
        // raised the event.
        request->sendReply();
    } catch (const Exception& error) {
        MODERATION_LOG(LOG_ERROR, "%s", error.getText().c_str());
    }
}

// Works like the thumbnail path but has no reply to send. Buffers are keyed by display id in a map
// of their own, so a display and a source with equal ids do not share an image.
void ModerationModuleHandler::wallpaperNotificationEvent(const WallpaperNotificationParams& params,
                                                         const uint8_t* image, const uint32_t& size)
{
    MODERATION_LOG(kUpLogEntry, "Entry");
    if (getModerationId().empty() || size == 0 || !image)
        return;
    if (!delegate_) {
        missingDelegate(__LINE__, __func__);
        return;
    }
    std::lock_guard<std::mutex> lock(wallpaperMutex_);
    const uint8_t* kept = keep(wallpaperBuffers_, params.displayID, image, size);
    if (!kept)
        return;
    // The delegate takes the length by reference; this local copy keeps it independent of the
    // event's own variable.
    const uint32_t length = size;
    delegate_->onModerationWallpaperReceived(params, kept, length);
}

// From here on commands return false and the destructor leaves the module alone. The id, the
// buffers and the delegate stay as they are.
void ModerationModuleHandler::moduleRemovedEvent()
{
    module_ = nullptr;
}

} // namespace unifiedprotocol

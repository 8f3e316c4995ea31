/*
 * Plays the receiving side of the moderation, pointer and resource modules: events from a module
 * become JSON reports, and requests are answered through that module. FeatureRoles routes each
 * configured module to its role's attach, which has to run before the role can reply. It also owns
 * the map of shared sources, which the moderation and pointer roles read by reference; moderation
 * is told of changes through sourcesChanged, while the pointer role looks the map up at its next
 * request. A std::exception thrown while announcing or replying ends as a featureError report
 * instead of leaving the handler.
 */
#include "feature_roles.h"

#include <cstdio>

#include "json_lines.h"

#include "unifiedprotocol/engine/exception.h"

#include <exception>
#include <string>

namespace peers {

using namespace unifiedprotocol;

namespace {

// The one display of this receiver. Placements and pointer targets are checked against this id,
// and it also seeds the wallpaper, so changing it changes the wallpaper's checksum.
constexpr const char* kDisplayID = "display-1";

// Stand-in images: the bytes are what the tests check, by their checksum.
std::string picture(const std::string& header, const std::string& seed, size_t size)
{
    // The seed is folded into x and x then drives the filler, so equal header, seed and size give
    // equal bytes on each run. The header counts towards size: 4 header bytes and size 20000 leave
    // 19,996 generated ones. A header longer than size comes back uncut.
    std::string bytes = header;
    uint32_t x = 2166136261u;
    for (char c : seed)
        x = (x ^ uint8_t(c)) * 16777619u;
    while (bytes.size() < size) {
        // Unsigned arithmetic wraps modulo 2^32, which keeps the sequence well defined; the byte
        // taken is bits 16 to 23 of the new state.
        x = x * 1103515245u + 12345u;
        bytes.push_back(char(x >> 16));
    }
    return bytes;
}

// Callers add their own fields to the returned object, so size and sha256 sit beside the ids in
// the same report.
Json::Value checksum(const std::string& bytes)
{
    Json::Value fields(Json::objectValue);
    fields["size"] = Json::UInt64(bytes.size());
    fields["sha256"] = sha256Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return fields;
}

// What a role could not do goes into the report rather than out of the loop.
void failure(const Report& report, const char* what, const std::exception& error)
{
    Json::Value fields(Json::objectValue);
    fields["operation"] = what;
    fields["error"] = error.what();
    report("featureError", fields);
}

} // namespace

// ---------------------------------------------------------------------------
// Moderation

ModerationReceiver::~ModerationReceiver()
{
    // The module holds a plain pointer to this listener, so it is taken back before the object
    // goes. After moduleRemovedEvent module_ is null and the module is not touched.
    if (module_)
        module_->setEventListener(nullptr);
}

// A null module only clears module_, which makes sourcesChanged do nothing. Otherwise the listener
// is set first, then state, display, wallpaper and sources go out in that order; the first one to
// throw skips the rest.
void ModerationReceiver::attach(Server* module)
{
    module_ = module;
    if (!module_)
        return;
    module_->setEventListener(this);
    report_("moderationModule", Json::Value(Json::objectValue));
    try {
        announceState();
        DisplayNotificationParams displays;
        DisplayObjectsParams display;
        display.displayID = kDisplayID;
        display.name = "Test receiver";
        display.width = 1920;
        display.height = 1080;
        displays.displays.push_back(display);
        module_->displayNotifications(displays, nullptr);
        WallpaperNotificationParams wallpaper;
        wallpaper.displayID = kDisplayID;
        const std::string image = picture("\xff\xd8\xff\xe0", kDisplayID, 20000);
        const uint32_t size = uint32_t(image.size());
        module_->sendWallpaper(wallpaper, reinterpret_cast<const uint8_t*>(image.data()), size);
        // Reached only when sendWallpaper returned, so a wallpaperSent report is missing after a
        // failed send.
        Json::Value fields = checksum(image);
        fields["displayID"] = kDisplayID;
        report_("wallpaperSent", fields);
        // Covers the sources that were shared before the module was set up.
        announceSources();
    } catch (const std::exception& error) {
        failure(report_, "moderation announcements", error);
    }
}

void ModerationReceiver::announceState()
{
    ModerationStateNotificationParams state;
    // The state is not stored anywhere: a non-empty moderationID_ is what counts as a started
    // moderation. Callers therefore have to set or clear the id before announcing.
    state.moderationState = moderationID_.empty() ? ModerationModuleState::DISABLED : ModerationModuleState::ENABLED;
    module_->moderationStateNotification(state);
}

// Tells the moderator of every shared source that it has not heard of yet, and
// of those that went away.
void ModerationReceiver::announceSources()
{
    // Compares the two sets by id. With a and b shared and b and c announced, the changes are
    // SHARE a and UNSHARE c. A new name under an id already announced makes no change.
    std::vector<SourcesNotificationParams> changes;
    for (const auto& [id, name] : shared_)
        if (!announced_.count(id))
            changes.push_back({id, name, ModerationAction::SHARE});
    for (const std::string& id : announced_)
        if (!shared_.count(id))
            changes.push_back({id, "", ModerationAction::UNSHARE});
    if (changes.empty())
        return;
    // announced_ is brought up to date only after this call returns. If it throws, the old set
    // stays and the next comparison finds the same changes again.
    module_->sourcesNotifications(changes);
    announced_.clear();
    for (const auto& entry : shared_)
        announced_.insert(entry.first);
}

void ModerationReceiver::sourcesChanged()
{
    // Nothing is lost without a module: the map is already updated, and attach compares it again
    // when a module arrives.
    if (!module_)
        return;
    try {
        announceSources();
        // Sent on each change, also for sources whose thumbnail went out before. A source that was
        // registered while unshared gets its first thumbnail here once it is shared.
        sendThumbnails();
    } catch (const std::exception& error) {
        failure(report_, "sourcesNotifications", error);
    }
}

void ModerationReceiver::sendThumbnails()
{
    for (const std::string& id : registered_) {
        // An unshared source is skipped but stays registered.
        if (!shared_.count(id))
            continue;
        ModerationSendThumbnailParams params;
        params.moderationSourceID = id;
        params.horResolution = 320;
        params.verResolution = 180;
        // The source id is the seed, so a test can tell generated thumbnails of different sources
        // apart by checksum. A thumbnail set through setThumbnail is used as it is, the same for
        // each source.
        const std::string image = thumbnail_.empty() ? picture("\xff\xd8\xff\xe0", id, 3000) : thumbnail_;
        module_->sendThumbnail(params, uint32_t(image.size()), reinterpret_cast<const uint8_t*>(image.data()), nullptr);
        Json::Value fields = checksum(image);
        fields["moderationSourceID"] = id;
        report_("thumbnailSent", fields);
    }
}

void ModerationReceiver::startModerationRequestEvent(std::shared_ptr<Server::IncomingStartModeration> request)
{
    // One moderation at a time: a second start is refused until the first is stopped, and the
    // running one keeps its id.
    if (!moderationID_.empty()) {
        refuse(request->id, ERR_INVALID_STATE_OPERATION, "moderation " + moderationID_ + " already started");
        return;
    }
    // The counter is not reset on stop, so the first moderation is moderation-1 and the one after
    // a stop is moderation-2.
    moderationID_ = "moderation-" + std::to_string(++moderations_);
    Json::Value fields(Json::objectValue);
    fields["moderationID"] = moderationID_;
    report_("startModeration", fields);
    try {
        // The reply carries the new id and goes before the announcements; announceState then
        // reports ENABLED because moderationID_ is already set.
        module_->startModerationReply(request.get(), moderationID_);
        announceState();
        // The moderator starts from the full list of shared sources.
        announced_.clear();
        announceSources();
    } catch (const std::exception& error) {
        failure(report_, "startModerationReply", error);
    }
}

void ModerationReceiver::stopModerationRequestEvent(std::shared_ptr<Server::IncomingStopModeration> request)
{
    Json::Value fields(Json::objectValue);
    fields["moderationID"] = request->moderationID;
    // Reported before the id is checked, so a stop with an unknown id shows up too. That case is
    // answered directly, without a moderationRefused report, and leaves the running moderation as
    // it was.
    report_("stopModeration", fields);
    try {
        if (request->moderationID != moderationID_) {
            module_->sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED, "unknown moderation", request->id);
            return;
        }
        module_->stopModerationReply(request.get());
        // Cleared only after the reply went through, and before announceState, which would
        // otherwise still say ENABLED. Dropping the registrations makes the next moderation start
        // without thumbnails.
        moderationID_.clear();
        registered_.clear();
        announceState();
    } catch (const std::exception& error) {
        failure(report_, "stopModerationReply", error);
    }
}

void ModerationReceiver::refuse(const JsonRpcID& id, ErrorCodes code, const std::string& why)
{
    Json::Value fields(Json::objectValue);
    fields["code"] = static_cast<int>(code);
    fields["reason"] = why;
    // Reported before sending, so the refusal is on record even if the error message cannot go
    // out; that failure then follows as its own report.
    report_("moderationRefused", fields);
    try {
        module_->sendErrorMessage(code, errorCodeToString(code) + ": " + why, id);
    } catch (const std::exception& error) {
        failure(report_, "moderation refusal", error);
    }
}

// Only the moderator places sources, and only shared ones on the display.
bool ModerationReceiver::placementAllowed(const JsonRpcID& id, const std::string& source, const std::string& display)
{
    // The chain stops at the first rule broken, so a request gets one refusal at most. On false
    // the request has already been answered, and the caller must return without replying again.
    if (moderationID_.empty())
        refuse(id, ERR_INVALID_STATE_OPERATION, "no moderation started");
    else if (!shared_.count(source))
        refuse(id, ERR_INVALID_PARAMETER_RECEIVED, "source " + source + " not shared");
    else if (display != kDisplayID)
        refuse(id, ERR_INVALID_PARAMETER_RECEIVED, "no display " + display);
    else
        return true;
    return false;
}

void ModerationReceiver::addSourceToDisplayRequestEvent(std::shared_ptr<Server::IncomingAddSourceToDisplay> request)
{
    const AddSourceToDisplayParams& p = request->params;
    Json::Value fields(Json::objectValue);
    fields["moderationSourceID"] = p.moderationSourceID;
    fields["displayID"] = p.displayID;
    fields["positionX"] = p.positionX;
    fields["positionY"] = p.positionY;
    fields["fullscreen"] = p.fullscreen;
    // The request is reported as received, before the check, so a refused placement yields this
    // report followed by moderationRefused.
    report_("addSourceToDisplay", fields);
    if (!placementAllowed(request->id, p.moderationSourceID, p.displayID))
        return;
    try {
        module_->addSourceToDisplayReply(request.get());
        // After the reply the moderator gets the display with the source just placed as its single
        // entry.
        DisplayNotificationParams displays;
        DisplayObjectsParams display;
        display.displayID = p.displayID;
        display.width = 1920;
        display.height = 1080;
        DisplaySourceParams source;
        source.moderationSourceID = p.moderationSourceID;
        // The size depends on the fullscreen flag alone: 1.0 by 1.0 with it, 0.5 by 0.5 without.
        source.width = p.fullscreen ? 1.0 : 0.5;
        source.height = p.fullscreen ? 1.0 : 0.5;
        display.sources.push_back(source);
        displays.displays.push_back(display);
        module_->displayNotifications(displays, nullptr);
    } catch (const std::exception& error) {
        failure(report_, "addSourceToDisplayReply", error);
    }
}

void ModerationReceiver::removeSourceFromDisplayRequestEvent(
    std::shared_ptr<Server::IncomingRemoveSourceFromDisplay> request)
{
    Json::Value fields(Json::objectValue);
    fields["moderationSourceID"] = request->params.moderationSourceID;
    fields["displayID"] = request->params.displayID;
    report_("removeSourceFromDisplay", fields);
    // Uses the same rules as placing. No record of placements is kept, so a shared source that was
    // not placed before is answered like one that was.
    if (!placementAllowed(request->id, request->params.moderationSourceID, request->params.displayID))
        return;
    try {
        module_->removeSourceFromDisplayReply(request.get());
    } catch (const std::exception& error) {
        failure(report_, "removeSourceFromDisplayReply", error);
    }
}

void ModerationReceiver::registerSourcesForThumbnailsRequestEvent(
    std::shared_ptr<Server::IncomingRegisterSourcesForThumbnails> request)
{
    Json::Value ids(Json::arrayValue);
    // registered_ is a set, so an id named twice is registered once, though the report lists it
    // twice. Ids need not be shared yet; sendThumbnails sorts that out.
    for (const ModerationThumbnailSourceParams& source : request->params.sources) {
        ids.append(source.moderationSourceID);
        registered_.insert(source.moderationSourceID);
    }
    Json::Value fields(Json::objectValue);
    fields["sources"] = ids;
    report_("registerSourcesForThumbnails", fields);
    try {
        module_->registerSourcesForThumbnailsReply(request.get());
        // Runs after the reply and covers the whole registered set, so a second registration also
        // sends the earlier sources' thumbnails again.
        sendThumbnails();
    } catch (const std::exception& error) {
        failure(report_, "registerSourcesForThumbnailsReply", error);
    }
}

void ModerationReceiver::unregisterSourcesForThumbnailsRequestEvent(
    std::shared_ptr<Server::IncomingUnregisterSourcesForThumbnails> request)
{
    Json::Value ids(Json::arrayValue);
    for (const ModerationSourceIDParams& source : request->params.sources) {
        ids.append(source.moderationSourceID);
        // Erasing an id that was not registered does nothing, and the request is still answered
        // normally.
        registered_.erase(source.moderationSourceID);
    }
    Json::Value fields(Json::objectValue);
    fields["sources"] = ids;
    report_("unregisterSourcesForThumbnails", fields);
    try {
        module_->unregisterSourcesForThumbnailsReply(request.get());
    } catch (const std::exception& error) {
        failure(report_, "unregisterSourcesForThumbnailsReply", error);
    }
}

void ModerationReceiver::sendThumbnailReplyEvent(const ErrorParams& reply, void*)
{
    Json::Value fields(Json::objectValue);
    // Copies the received flag, the same one PointerReceiver::refuse sets on an error it sends.
    // The code is reported whatever the flag says.
    fields["error"] = reply.received;
    fields["code"] = int(reply.code);
    report_("thumbnailReply", fields);
}

// ---------------------------------------------------------------------------
// Pointer

PointerReceiver::~PointerReceiver()
{
    if (module_)
        module_->setEventListener(nullptr);
}

// Unlike the moderation role, this one sends nothing on attach; it only listens and reports that
// the module is there.
void PointerReceiver::attach(Server* module)
{
    module_ = module;
    if (module_) {
        module_->setEventListener(this);
        report_("pointerModule", Json::Value(Json::objectValue));
    }
}

void PointerReceiver::refuse(const JsonRpcID& id, const std::string& why)
{
    Json::Value fields(Json::objectValue);
    fields["reason"] = why;
    report_("pointerRefused", fields);
    // The pointer module takes its error as ErrorParams, with received marking it as an error; the
    // code is the same for each refusal and only the reason differs.
    ErrorParams error;
    error.received = true;
    error.code = ERR_INVALID_PARAMETER_RECEIVED;
    error.message = errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + ": " + why;
    try {
        module_->sendErrorMessage(id, error);
    } catch (const std::exception& failed) {
        failure(report_, "pointer refusal", failed);
    }
}

void PointerReceiver::startPointerRequestEvent(std::shared_ptr<Server::IncomingStartPointer> request)
{
    const PointerTarget& target = request->target;
    // A shared source has to be in the session's map at this moment; later unsharing does not
    // touch pointers already granted.
    if (target.targetType == POINTER_TARGET_SHARED_SOURCE && !shared_.count(target.targetID)) {
        refuse(request->id, "no shared source " + target.targetID);
        return;
    }
    // An empty target id stands for the only display, so "" and "display-1" pass while "display-2"
    // is refused. Other target types reach the grant without a check.
    if (target.targetType == POINTER_TARGET_DISPLAY && !target.targetID.empty() && target.targetID != kDisplayID) {
        refuse(request->id, "no display " + target.targetID);
        return;
    }
    // Counted after the checks, so a refused request uses up no number.
    const std::string id = "pointer-" + std::to_string(++pointers_);
    Json::Value fields(Json::objectValue);
    fields["pointerID"] = id;
    fields["targetType"] = pointerTargetTypeToString(request->target.targetType);
    fields["targetID"] = request->target.targetID;
    report_("startPointer", fields);
    try {
        module_->startPointerReply(request.get(), id);
        // Entered only once the reply went out; after a failed reply a stop for this id is refused
        // as unknown.
        granted_.insert(id);
    } catch (const std::exception& error) {
        failure(report_, "startPointerReply", error);
    }
}

void PointerReceiver::stopPointerRequestEvent(std::shared_ptr<Server::IncomingStopPointer> request)
{
    Json::Value fields(Json::objectValue);
    fields["pointerID"] = request->pointerID;
    report_("stopPointer", fields);
    // erase returns how many ids it removed: 1 for a granted pointer, 0 for an unknown one or one
    // already stopped. The pointer is gone before the reply, so a failing reply does not bring it
    // back.
    if (!granted_.erase(request->pointerID)) {
        refuse(request->id, "no pointer " + request->pointerID);
        return;
    }
    try {
        module_->stopPointerReply(request.get());
    } catch (const std::exception& error) {
        failure(report_, "stopPointerReply", error);
    }
}

// Positions are reported as they come, without looking the pointer id up in granted_.
void PointerReceiver::pointerCoordinatesEvent(const PointerCoordinates& c)
{
    Json::Value fields(Json::objectValue);
    fields["pointerID"] = c.pointerID;
    fields["x"] = c.x;
    fields["y"] = c.y;
    fields["visible"] = c.visible;
    report_("pointerCoordinates", fields);
}

void PointerReceiver::pointerDescriptionEvent(const PointerInfo& info)
{
    // Joins colour, AND and XOR data in this order, skipping null parts, so an expected checksum
    // has to be built the same way. Lengths are passed explicitly because the data may contain
    // zero bytes. With no part present the size is 0.
    std::string shape;
    if (info.colorComponent)
        shape.append(reinterpret_cast<const char*>(info.colorComponent), info.sizeColorComponent);
    if (info.andComponent)
        shape.append(reinterpret_cast<const char*>(info.andComponent), info.sizeANDComponent);
    if (info.xorComponent)
        shape.append(reinterpret_cast<const char*>(info.xorComponent), info.sizeXORComponent);
    Json::Value fields = checksum(shape);
    fields["pointerID"] = info.pointerID;
    fields["handle"] = info.handle;
    fields["x"] = info.x;
    fields["y"] = info.y;
    fields["visible"] = info.visible;
    fields["hotSpotX"] = info.hotSpotX;
    fields["hotSpotY"] = info.hotSpotY;
    report_("pointerDescription", fields);
}

// ---------------------------------------------------------------------------
// Resources

ResourceReceiver::~ResourceReceiver()
{
    if (module_)
        module_->setEventListener(nullptr);
}

void ResourceReceiver::attach(Server* module)
{
    module_ = module;
    if (!module_)
        return;
    module_->setEventListener(this);
    // The limits are announced as soon as the listener is set. If that throws, featureError is
    // reported and the resourceModule report still follows.
    ResourceBufferingParameters limits;
    limits.maxSizeTotal = kMaxSizeTotal;
    limits.maxSizeSegment = kMaxSizeSegment;
    limits.supportedMimeTypes = {MIME_ANY};
    try {
        module_->setBufferingCapability(limits);
    } catch (const std::exception& error) {
        failure(report_, "setBufferingCapability", error);
    }
    Json::Value fields(Json::objectValue);
    fields["maxSizeTotal"] = kMaxSizeTotal;
    fields["maxSizeSegment"] = kMaxSizeSegment;
    report_("resourceModule", fields);
}

// The four reference parameters are left as the module passed them, so the module's own defaults
// decide on acceptance and segment delivery.
void ResourceReceiver::addResourceRequestEvent(
    Resource* resource, uint32_t totalSize, bool&, bool&, ErrorCodes&, std::string&)
{
    Json::Value fields(Json::objectValue);
    fields["resourceID"] = resource->resourceID;
    fields["mimeType"] = resource->mimeType;
    fields["totalSize"] = totalSize;
    report_("addResource", fields);
}

void ResourceReceiver::resourceReceivedEvent(Resource* resource, const uint8_t* buffer, uint32_t totalSize)
{
    Json::Value fields = checksum(std::string(reinterpret_cast<const char*>(buffer), totalSize));
    // The file is written and closed before the report goes out, so whoever waits for
    // resourceReceived can read the bytes. Append mode puts resources one after another with no
    // separator; a file that cannot be opened is skipped without a report.
    if (!dumpFile_.empty())
        if (FILE* file = std::fopen(dumpFile_.c_str(), "ab")) {
            std::fwrite(buffer, 1, totalSize, file);
            std::fclose(file);
        }
    fields["resourceID"] = resource->resourceID;
    fields["mimeType"] = resource->mimeType;
    fields["description"] = resource->description;
    // Entered before the report, so holds already returns true when resourceReceived is seen.
    held_.insert(resource->resourceID);
    report_("resourceReceived", fields);
}

void ResourceReceiver::removeResourceRequestEvent(std::shared_ptr<Server::RemoveResourceRequest> request)
{
    Json::Value fields(Json::objectValue);
    fields["resourceID"] = request->resourceID;
    // Dropped before the report and the reply, so holds is false by then even if the reply fails.
    // An unknown id is answered the same way.
    held_.erase(request->resourceID);
    report_("removeResource", fields);
    try {
        request->sendReply();
    } catch (const std::exception& error) {
        failure(report_, "removeResourceReply", error);
    }
}

void ResourceReceiver::removeAllResourcesRequestEvent(std::shared_ptr<Server::RemoveAllResourcesRequest> request)
{
    held_.clear();
    report_("removeAllResources", Json::Value(Json::objectValue));
    try {
        module_->removeAllResourcesReply(request.get());
    } catch (const std::exception& error) {
        failure(report_, "removeAllResourcesReply", error);
    }
}

void ResourceReceiver::resourceAdditionFailedEvent(const ResourceRemovedParams& params)
{
    Json::Value ids(Json::arrayValue);
    // held_ needs no change here, since an id enters it only when the whole resource has arrived.
    for (const std::string& id : params.resourceIDs)
        ids.append(id);
    Json::Value fields(Json::objectValue);
    fields["resourceIDs"] = ids;
    report_("resourceAdditionFailed", fields);
}

// ---------------------------------------------------------------------------
// The three together

std::vector<ModuleType> FeatureRoles::offered(Version version, bool resource)
{
    // Version 1.1 with resource gives resource, pointer and moderation in that order; 1.0 without
    // it gives pointer alone. Moderation is tied to exactly 1.1, not to 1.1 and above.
    std::vector<ModuleType> types;
    if (resource)
        types.push_back(MODULE_RESOURCE);
    types.push_back(MODULE_POINTER);
    if (version == Version(1, 1))
        types.push_back(MODULE_MODERATION);
    return types;
}

void FeatureRoles::configured(ModuleType type, Module* module)
{
    // dynamic_cast yields null when the module is not the server class of that type, and attach
    // then leaves the role without a module. Other types are ignored.
    switch (type) {
    case MODULE_MODERATION: moderation_.attach(dynamic_cast<ModerationReceiver::Server*>(module)); break;
    case MODULE_POINTER: pointer_.attach(dynamic_cast<PointerReceiver::Server*>(module)); break;
    case MODULE_RESOURCE: resources_.attach(dynamic_cast<ResourceReceiver::Server*>(module)); break;
    default: break;
    }
}

void FeatureRoles::sourceShared(const std::string& sharedSourceID, const std::string& name)
{
    // The map has to change before sourcesChanged, which compares it with what was announced.
    shared_[sharedSourceID] = name;
    moderation_.sourcesChanged();
}

void FeatureRoles::sourceUnshared(const std::string& sharedSourceID)
{
    // The id is still in announced_ at this point, which is how the moderation role finds the
    // source to report as UNSHARE.
    shared_.erase(sharedSourceID);
    moderation_.sourcesChanged();
}

} // namespace peers

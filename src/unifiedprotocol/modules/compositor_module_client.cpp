/*
 * Sends compositor requests and notifications to the receiver and keeps the tables those requests
 * are checked against. An operation first checks the listener, the registered sources, the shared
 * slots and what the receiver has said it supports, and throws before anything is sent if a check
 * fails. setSources fills the source table that the later operations look their sources up in, so
 * it has to come before them. Share, unshare and replace also record their ids under the request
 * id, because the reply has to be matched to the slot or source it concerns. The pointer registry
 * feeds back into these checks: a slot that holds pointers can be neither unshared nor replaced.
 */
#include "unifiedprotocol/modules/compositor_module_client.h"

#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"
#include "unifiedprotocol/modules/compositor_support.h"
#include "unifiedprotocol/modules/resource_module_client.h"

#include <json/value.h>

namespace unifiedprotocol {

namespace Method = CompositorNames::Method;
namespace Member = CompositorNames::Member;
using compositor::unsignedValue;

namespace {
// Passed to every exception thrown here, so that a caller can tell which module raised it.
constexpr ModuleType kModule = MODULE_COMPOSITOR;
} // namespace

CompositorModuleClient::CompositorModuleClient(Platform* platform, Protocol* protocol) : Module(platform, protocol) {}

// Tells the listener that the module is going away. The listener is not deleted here, so it must
// still be alive at this point, or have been replaced with null through setEventListener.
CompositorModuleClient::~CompositorModuleClient()
{
    if (listener_) {
        // A destructor is noexcept by default, so an exception escaping from the listener would
        // end the program. Both handlers log it and go no further.
        try {
            listener_->moduleRemovedEvent();
        } catch (const std::exception& error) {
            platform_->log(LOG_ERROR, "Error received in CompositorModuleClient deletion: %s", error.what());
        } catch (...) {
            platform_->log(LOG_ERROR, "Error received in CompositorModuleClient deletion");
        }
    } else {
        platform_->log(LOG_ERROR, "~CompositorModuleClient:: EventListener not configured");
    }
}

// Stores the bare pointer without taking ownership. Null is accepted and makes the operations that
// need a listener throw ListenerNotConfiguredError.
void CompositorModuleClient::setEventListener(CompositorModuleClientEventListener* listener)
{
    listener_ = listener;
}

CompositorModuleClient::CompositorModuleClientEventListener* CompositorModuleClient::getEventListener()
{
    return listener_;
}

void CompositorModuleClient::sendErrorMessage(ErrorCodes code, const std::string& message, const JsonRpcID& id)
{
    protocol_->sendErrorPacket(code, message, id);
    platform_->log(LOG_INFO, "[CompositorModuleClient::sendErrorMessage] code %d", static_cast<int>(code));
}

// ---- operations of the application ----------------------------------------

void CompositorModuleClient::setSources(const std::vector<SenderSourceParams>& sources)
{
    // Runs before the table is touched, so a refused list leaves the old one in force. If slot
    // "s1" shows "cam" and the new list lacks "cam", the call throws and "cam" stays registered.
    for (const auto& shared : sharedSources_) {
        if (!isSourceInList(sources, shared.second)) {
            platform_->log(LOG_ERROR, "[CompositorModuleClient::setSources] shared source %s would lose its source",
                           shared.first.c_str());
            throw InvalidOperationError(kModule, "shared source ID can't be remove from list", UP_LOCATION);
        }
    }
    // The new list replaces the old one rather than being merged into it, so sources missing from
    // it disappear.
    registeredSources_.clear();
    for (const SenderSourceParams& source : sources) {
        if (source.id.empty()) {
            // A list is taken whole or not at all. With ids "a" and "", "a" has already been
            // stored when the empty id turns up, so the table is emptied again and nothing is
            // announced.
            registeredSources_.clear();
            platform_->log(LOG_ERROR, "[CompositorModuleClient::setSources] a source without id");
            throw ParameterNotConfiguredError(kModule, Member::id, UP_LOCATION);
        }
        // Keyed by id, so when two entries share an id the later one wins.
        registeredSources_[source.id] = source;
    }
    sendSenderNotification();
}

void CompositorModuleClient::sendSenderNotification()
{
    // Without a listener the source table is emptied before the throw, so a failed setSources
    // leaves no sources registered, neither the new nor the old ones.
    if (!getEventListener()) {
        registeredSources_.clear();
        platform_->log(LOG_WARNING, "[CompositorModuleClient::sendSenderNotification] listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    Json::Value sources(Json::arrayValue);
    // The map is ordered by id, so sources given as "b", "a" are announced as "a", "b".
    for (const auto& entry : registeredSources_) {
        const SenderSourceParams& source = entry.second;
        Json::Value item(Json::objectValue);
        item[Member::id] = source.id;
        item[Member::name] = source.name;
        item[Member::primary] = source.primary;
        item[Member::interactive] = source.interactive;
        item[Member::type] = sourceTypeToString(source.type);
        item[Member::horResolution] = unsignedValue(source.horResolution);
        item[Member::verResolution] = unsignedValue(source.verResolution);
        sources.append(item);
    }
    Json::Value params; // without sources the notification carries no params
    // A default Json::Value is null and turns into an object only when a member is assigned to it.
    if (!sources.empty())
        params[Member::sources] = sources;
    compositor::sendNotification(platform_, protocol_, Method::senderNotification, params,
                                 "CompositorModuleClient::sendSenderNotification");
}

// Asks the receiver to set up a source, named either directly or through a slot that already shows
// it. Attached pointers do not block this, since the slot is looked up here without
// validateSharedSourceID.
void CompositorModuleClient::setupSource(const SetupSourceParams& p, void* context)
{
    validateEventListener();
    Json::Value params(Json::objectValue);
    std::string sourceID;
    // The shared id takes precedence: when it is set, p.sourceID is ignored and only the shared id
    // is sent. The source behind the slot is still resolved, because its type decides the checks
    // below.
    if (!p.sharedSourceID.empty()) {
        auto shared = sharedSources_.find(p.sharedSourceID);
        if (shared == sharedSources_.end())
            throw InvalidParameterError(kModule, Member::sharedSourceID, p.sharedSourceID, UP_LOCATION);
        params[Member::sharedSourceID] = p.sharedSourceID;
        sourceID = shared->second;
    } else {
        if (p.sourceID.empty())
            throw ParameterNotConfiguredError(kModule, Member::sourceID, "SourceID or shareShaed Source must be set",
                                              UP_LOCATION);
        validateSourceID(p.sourceID);
        params[Member::sourceID] = p.sourceID;
        sourceID = p.sourceID;
    }
    // A slot may show a source that a later setSources dropped; such a source
    // has no type to check, so it is refused like an unknown source.
    auto source = registeredSources_.find(sourceID);
    if (source == registeredSources_.end())
        throw InvalidParameterError(kModule, Member::sourceID, sourceID, UP_LOCATION);
    const SourceType type = source->second.type;
    // The type comes from the registered source, not from the caller. An empty set of receiver
    // types refuses every source.
    if (!receiverCapability_.sourceTypes.count(type))
        throw InvalidParameterError(kModule, "sourceType", sourceTypeToString(type), UP_LOCATION);
    // Encryption and padding matter only for audio/video. For other types they are neither checked
    // nor sent, so an unset encryption type is accepted there.
    if (type == SOURCE_TYPE_AUDIO_VIDEO) {
        validateEncryptionType(p.encryptionType);
        params[Member::encryptionType] = encryptionTypeToString(p.encryptionType);
        // Zero padding is left out of the message instead of being sent as 0.
        if (p.horPadding != 0)
            params[Member::horPadding] = unsignedValue(p.horPadding);
        if (p.verPadding != 0)
            params[Member::verPadding] = unsignedValue(p.verPadding);
    }
    if (p.height == 0)
        throw InvalidParameterError(kModule, Member::height, "0", UP_LOCATION);
    if (p.width == 0)
        throw InvalidParameterError(kModule, Member::width, "0", UP_LOCATION);
    params[Member::height] = unsignedValue(p.height);
    params[Member::width] = unsignedValue(p.width);
    compositor::sendRequest(platform_, protocol_, this, Method::setupSource, params, context,
                            "CompositorModuleClient::setupSource");
}

// Asks for a new slot. sharedSources_ is not changed here, as the request alone does not create
// the slot.
void CompositorModuleClient::shareSource(const ShareSourceParams& p, void* context)
{
    validateEventListener();
    validateSourceID(p.sourceID);
    if (!receiverCapability_.layoutOptions.count(p.layoutOption))
        throw InvalidParameterError(kModule, Member::layoutOption, layoutOptionToString(p.layoutOption), UP_LOCATION);
    Json::Value params(Json::objectValue);
    params[Member::sourceID] = p.sourceID;
    params[Member::layoutOption] = layoutOptionToString(p.layoutOption);
    const JsonRpcID id = compositor::sendRequest(platform_, protocol_, this, Method::shareSource, params, context,
                                                 "CompositorModuleClient::shareSource");
    // The id is known only once sendRequest has returned. The entry lets the reply be tied back to
    // the source that was shared.
    pendingSourceIds_[id] = p.sourceID;
}

void CompositorModuleClient::unshareSource(const std::string& sharedSourceID, void* context)
{
    validateEventListener();
    // Also throws while a pointer is still attached, so pointers must be deleted from the slot
    // first.
    validateSharedSourceID(sharedSourceID);
    Json::Value params(Json::objectValue);
    params[Member::sharedSourceID] = sharedSourceID;
    const JsonRpcID id = compositor::sendRequest(platform_, protocol_, this, Method::unshareSource, params, context,
                                                 "CompositorModuleClient::unshareSource");
    // The slot stays in sharedSources_ after sending; only the pending entry notes that its
    // removal was requested.
    pendingSharedSourceIds_[id] = sharedSourceID;
}

// Puts another registered source into an existing slot. Empty ids are reported as not configured,
// unknown ones as invalid, which is why the empty checks come first.
void CompositorModuleClient::replaceSource(const ReplaceSourceParams& p, void* context)
{
    validateEventListener();
    if (p.sourceID.empty())
        throw ParameterNotConfiguredError(kModule, Member::sourceID, UP_LOCATION);
    if (p.sharedSourceID.empty())
        throw ParameterNotConfiguredError(kModule, Member::sharedSourceID, UP_LOCATION);
    if (!receiverCapability_.canReplaceSource)
        throw InvalidOperationError(kModule, "Reciever can not replace source", UP_LOCATION);
    validateSourceID(p.sourceID);
    validateSharedSourceID(p.sharedSourceID);
    createAndSendReplaceSourceJson(p, context);
}

void CompositorModuleClient::createAndSendReplaceSourceJson(const ReplaceSourceParams& p, void* context)
{
    Json::Value params(Json::objectValue);
    params[Member::sharedSourceID] = p.sharedSourceID;
    params[Member::sourceID] = p.sourceID;
    const JsonRpcID id = compositor::sendRequest(platform_, protocol_, this, Method::replaceSource, params, context,
                                                 "CompositorModuleClient::replaceSource");
    // Both halves are stored under one request id, since the reply concerns the slot as well as
    // its new source. One outstanding replacement therefore adds 2 to getPendingRequestCount.
    pendingSharedSourceIds_[id] = p.sharedSourceID;
    pendingSourceIds_[id] = p.sourceID;
}

void CompositorModuleClient::showResource(const ShowResourceParams& p, void* context)
{
    validateEventListener();
    if (p.sourceID.empty())
        throw ParameterNotConfiguredError(kModule, Member::sourceID, "sourceID must be set", UP_LOCATION);
    if (p.resourceID.empty())
        throw ParameterNotConfiguredError(kModule, Member::resourceID, "resourceID must be set", UP_LOCATION);
    validateSourceID(p.sourceID);
    // The resource module is optional, so it is looked up on each call and its absence becomes an
    // exception naming the module that is needed.
    ResourceModuleClient* resources = getResourceModuleClient();
    if (!resources)
        throw DependentModuleNotConfiguredError(kModule, MODULE_RESOURCE, UP_LOCATION);
    if (!resources->doesResourceIDExist(p.resourceID))
        throw InvalidParameterError(kModule, Member::resourceID, p.resourceID, UP_LOCATION);
    if (!receiverCapability_.transitions.count(p.transition))
        throw InvalidParameterError(kModule, Member::transition, transitionToString(p.transition), UP_LOCATION);
    Json::Value params(Json::objectValue);
    params[Member::sourceID] = p.sourceID;
    params[Member::resourceID] = p.resourceID;
    params[Member::transition] = transitionToString(p.transition);
    // The returned id is dropped: showing a resource changes no slot, so no pending entry is
    // needed.
    compositor::sendRequest(platform_, protocol_, this, Method::showResource, params, context,
                            "CompositorModuleClient::showResource");
}

void CompositorModuleClient::methodReply(std::shared_ptr<IncomingCompositorRequest<RequestSourceParams>> request)
{
    // A null request is ignored and nothing is sent. Otherwise the result goes out under the id of
    // the held request.
    if (request)
        compositor::sendResult(platform_, protocol_, request->id, Json::Value("OK"), "CompositorModuleClient::methodReply");
}

void CompositorModuleClient::methodReply(std::shared_ptr<IncomingCompositorRequest<RequestSetupSourceParams>> request)
{
    if (request)
        compositor::sendResult(platform_, protocol_, request->id, Json::Value("OK"), "CompositorModuleClient::methodReply");
}

// ---- pointer registry -----------------------------------------------------

bool CompositorModuleClient::doesSharedSourceIDExist(const std::string& sharedSourceID)
{
    return sharedSources_.count(sharedSourceID) != 0;
}

// Keeps two maps in step: slot to its set of pointers, used to block changes to the slot, and
// pointer to slot, used to find the set on deletion.
void CompositorModuleClient::addPointerToSharedSource(const std::string& sharedSourceID, const std::string& pointerID)
{
    // Keeps the empty string out of both maps, which deletePointerOfSharedSource relies on.
    if (sharedSourceID.empty() || pointerID.empty())
        return;
    pointersBySharedSource_[sharedSourceID].insert(pointerID);
    sharedSourceByPointer_[pointerID] = sharedSourceID;
}

void CompositorModuleClient::deletePointerOfSharedSource(const std::string& pointerID)
{
    if (pointerID.empty())
        return;
    auto owner = sharedSourceByPointer_.find(pointerID);
    // An unknown pointer yields an empty slot id. No set is ever filed under that key, so the
    // lookup misses and the call does nothing.
    const std::string sharedSourceID = owner == sharedSourceByPointer_.end() ? std::string() : owner->second;
    auto set = pointersBySharedSource_.find(sharedSourceID);
    if (set != pointersBySharedSource_.end()) {
        set->second.erase(pointerID);
        // Drops the set along with its last pointer. With "p1" and "p2" on "s1", deleting "p1"
        // leaves a set of one, and deleting "p2" removes the entry for "s1".
        if (set->second.empty())
            pointersBySharedSource_.erase(set);
    }
    if (owner != sharedSourceByPointer_.end())
        sharedSourceByPointer_.erase(owner);
}

// ---- validation -----------------------------------------------------------

void CompositorModuleClient::validateEventListener()
{
    if (!getEventListener()) {
        platform_->log(LOG_ERROR, "[CompositorModuleClient::validateEventListener] listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
}

void CompositorModuleClient::validateSourceID(const std::string& sourceID)
{
    if (!registeredSources_.count(sourceID)) {
        platform_->log(LOG_ERROR, "[CompositorModuleClient::validateSourceID] unknown source %s", sourceID.c_str());
        throw InvalidParameterError(kModule, Member::sourceID, sourceID, UP_LOCATION);
    }
}

// Checks more than existence: the slot must also be free of pointers. Unshare and replace both
// pass through here.
void CompositorModuleClient::validateSharedSourceID(const std::string& sharedSourceID)
{
    if (!sharedSources_.count(sharedSourceID)) {
        platform_->log(LOG_ERROR, "[CompositorModuleClient::validateSharedSourceID] unknown shared source %s",
                       sharedSourceID.c_str());
        throw InvalidParameterError(kModule, Member::sharedSourceID, sharedSourceID, UP_LOCATION);
    }
    auto pointers = pointersBySharedSource_.find(sharedSourceID);
    // Reports just one pointer, the first in string order, even if several are attached.
    if (pointers != pointersBySharedSource_.end() && !pointers->second.empty())
        throw PointerAttachedtoSourceError(kModule, sharedSourceID, *pointers->second.begin(), UP_LOCATION);
}

void CompositorModuleClient::validateEncryptionType(EncryptionType type)
{
    // An unset type is the caller's omission, so it gets a different exception from a type the
    // receiver does not offer.
    if (type == ENCRYPTION_INVALID)
        throw ParameterNotConfiguredError(kModule, Member::encryptionType, UP_LOCATION);
    // If the receiver has offered no encryptions, the loop finds nothing and every type is
    // refused.
    for (const EncryptionParams& offered : receiverCapability_.encryptions)
        if (offered.encryptionType == type)
            return;
    throw InvalidOperationError(kModule, Member::encryptionType, "encryptionType not supported by receiver",
                                UP_LOCATION);
}

bool CompositorModuleClient::isSourceInList(const std::vector<SenderSourceParams>& sources,
                                            const std::string& sourceID)
{
    // An empty list matches nothing, so setSources with no sources passes its check only while no
    // slot is shared.
    for (const SenderSourceParams& source : sources)
        if (source.id == sourceID)
            return true;
    return false;
}

ResourceModuleClient* CompositorModuleClient::getResourceModuleClient()
{
    // dynamic_cast gives null both when no module is returned and when it is of another class, so
    // the one test below covers both.
    auto* module = dynamic_cast<ResourceModuleClient*>(protocol_->getOptionalModule(MODULE_RESOURCE, ROLE_CLIENT));
    if (!module)
        platform_->log(LOG_ERROR, "[CompositorModuleClient::getResourceModuleClient] resource module not configured");
    return module;
}

} // namespace unifiedprotocol

// CompositorModuleServer: the receiver's own messages, the pointer registry
// and the answers to the receiver's requests.
#include "unifiedprotocol/modules/compositor_module_server.h"

#include "unifiedprotocol/engine/error_params.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"
#include "unifiedprotocol/modules/compositor_support.h"
#include "unifiedprotocol/modules/pointer_module_server.h"

namespace unifiedprotocol {

namespace Method = CompositorNames::Method;
namespace Member = CompositorNames::Member;
using compositor::isOkResult;
using compositor::unsignedValue;

namespace {
constexpr ModuleType kModule = MODULE_COMPOSITOR;
} // namespace

// ---- the receiver's own messages ------------------------------------------

void CompositorModuleServer::requestSetupSource(const std::string& sharedSourceID, void* context)
{
    // The answer is delivered through a listener event, so a request without a listener is refused
    // before it is sent.
    if (!getEventListener())
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    // Only ids handed out through a share answer and not yet unshared are accepted. An empty id
    // fails here too, because methodReply never registers one.
    if (!sharedSources_.count(sharedSourceID)) {
        platform_->log(LOG_ERROR, "[CompositorModuleServer::requestSetupSource] unknown shared source");
        throw InvalidParameterError(kModule, Member::sharedSourceID, sharedSourceID, UP_LOCATION);
    }
    Json::Value params(Json::objectValue);
    params[Member::sharedSourceID] = sharedSourceID;
    compositor::sendRequest(platform_, protocol_, this, Method::requestSetupSource, params, context,
                            "CompositorModuleServer::requestSetupSource");
}

// Asks for a source the sender has announced but need not have shared yet, so the id is looked up
// in registeredSources_ and not in sharedSources_.
void CompositorModuleServer::requestSource(const std::string& sourceID, void* context)
{
    if (!getEventListener())
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    // An empty id and an unknown one raise different exception types, which lets the caller tell a
    // forgotten argument from a source missing in the latest sender notification.
    if (sourceID.empty())
        throw ParameterNotConfiguredError(kModule, "SOURCEID", UP_LOCATION);
    if (!registeredSources_.count(sourceID)) {
        platform_->log(LOG_ERROR, "[CompositorModuleServer::requestSource] unknown source");
        throw InvalidParameterError(kModule, Member::sourceID, sourceID, UP_LOCATION);
    }
    Json::Value params(Json::objectValue);
    params[Member::sourceID] = sourceID;
    compositor::sendRequest(platform_, protocol_, this, Method::requestSource, params, context,
                            "CompositorModuleServer::requestSource");
}

// Builds the whole announcement and sends it as one notification at the end. Every check raises
// before that point, so a faulty capability is never announced in part.
void CompositorModuleServer::setReceiverCapability(const ReceiverCapability& c)
{
    if (c.sourceTypes.empty()) {
        platform_->log(LOG_WARNING, "[CompositorModuleServer::setReceiverCapability] no source types");
        throw ParameterNotConfiguredError(kModule, Member::sourceTypes, UP_LOCATION);
    }
    if (c.layoutOptions.empty()) {
        platform_->log(LOG_WARNING, "[CompositorModuleServer::setReceiverCapability] no layout options");
        throw ParameterNotConfiguredError(kModule, Member::layoutOptions, UP_LOCATION);
    }
    // Displays are optional. They are checked here, before any JSON is built, because
    // generateDisplayParameters copies its input without testing it.
    if (!c.displays.empty())
        validateDisplayParameters(c.displays);
    Json::Value params(Json::objectValue);
    params[Member::canPlayAudio] = c.canPlayAudio;
    params[Member::canReplaceSource] = c.canReplaceSource;
    params[Member::canRotateSource] = c.canRotateSource;
    params[Member::maximumFPS] = unsignedValue(c.maximumFPS);
    params[Member::mediaPort] = Json::Value(static_cast<Json::Int>(c.mediaPort));
    Json::Value types(Json::arrayValue);
    for (SourceType type : c.sourceTypes)
        types.append(sourceTypeToString(type));
    params[Member::sourceTypes] = types;
    Json::Value layouts(Json::arrayValue);
    for (LayoutOption layout : c.layoutOptions)
        layouts.append(layoutOptionToString(layout));
    params[Member::layoutOptions] = layouts;
    Json::Value transitions(Json::arrayValue);
    for (TransitionType transition : c.transitions)
        transitions.append(transitionToString(transition));
    // The transitions member is never sent empty: with none configured, the list becomes the
    // single automatic transition. Source types and layouts have no such default and raise above.
    if (transitions.empty())
        transitions.append(transitionToString(TRANSITION_AUTO));
    params[Member::transitions] = transitions;
    Json::Value encryptions(Json::arrayValue);
    for (const EncryptionParams& entry : c.encryptions) {
        // One invalid entry rejects the whole capability; it is not skipped in favour of the valid
        // ones.
        if (entry.encryptionType == ENCRYPTION_INVALID) {
            platform_->log(LOG_WARNING, "[CompositorModuleServer::setReceiverCapability] invalid encryption type");
            throw ParameterNotConfiguredError(kModule, Member::encryptionTypes, "encryption type should be valid type",
                                              UP_LOCATION);
        }
        Json::Value item(Json::objectValue);
        item[Member::type] = encryptionTypeToString(entry.encryptionType);
        // The null type stands alone and is announced without keys, even if the entry has some.
        // Any other type needs both an encryption key and an authentication key, and the first
        // empty one raises.
        if (entry.encryptionType != ENCRYPTION_NULL) {
            if (entry.encryptionKey.empty()) {
                platform_->log(LOG_WARNING, "[CompositorModuleServer::setReceiverCapability] no encryption key");
                throw ParameterNotConfiguredError(kModule, Member::encryptionKey, "encryption key should not be empty.",
                                                  UP_LOCATION);
            }
            item[Member::encryptionKey] = entry.encryptionKey;
            if (entry.authenticationKey.empty()) {
                platform_->log(LOG_WARNING, "[CompositorModuleServer::setReceiverCapability] no authentication key");
                throw ParameterNotConfiguredError(kModule, Member::authenticationKey,
                                                  "authentication key should not be empty.", UP_LOCATION);
            }
            item[Member::authenticationKey] = entry.authenticationKey;
        }
        encryptions.append(item);
    }
    // With no encryption configured, the announcement still carries one entry, of the null type,
    // so the list always has at least one element.
    if (encryptions.empty()) {
        Json::Value none(Json::objectValue);
        none[Member::type] = encryptionTypeToString(ENCRYPTION_NULL);
        encryptions.append(none);
    }
    params[Member::encryptionTypes] = encryptions;
    // Without displays the member is left out entirely instead of being sent as an empty list.
    if (!c.displays.empty())
        params[Member::displays] = generateDisplayParameters(c.displays);
    compositor::sendNotification(platform_, protocol_, Method::receiverNotification, params,
                                 "CompositorModuleServer::setReceiverCapability");
    platform_->log(LOG_ROUTINE, "[CompositorModuleServer::setReceiverCapability] sent");
}

// Checks only that the identifying texts are filled in, for each display and for each source shown
// on it. Positions and sizes are not tested, and the first empty text raises, which stops
// setReceiverCapability before it sends.
void CompositorModuleServer::validateDisplayParameters(const std::vector<ReceiverDisplayParams>& displays)
{
    for (const ReceiverDisplayParams& display : displays) {
        if (display.displayID.empty()) {
            platform_->log(LOG_ERROR, "[CompositorModuleServer::validateDisplayParameters] display without id");
            throw ParameterNotConfiguredError(kModule, Member::displayID, UP_LOCATION);
        }
        for (const ReceiverDisplaySourceParams& source : display.sources) {
            if (source.sharedSourceID.empty())
                throw ParameterNotConfiguredError(kModule, Member::sharedSourceID, UP_LOCATION);
            if (source.sourceID.empty())
                throw ParameterNotConfiguredError(kModule, Member::sourceID, UP_LOCATION);
            if (source.producer.empty())
                throw ParameterNotConfiguredError(kModule, Member::producer, UP_LOCATION);
        }
    }
}

// Turns the displays into a JSON array in the given order. Positions are written as signed
// integers and sizes as unsigned ones, both for the display and for the sources on it.
Json::Value CompositorModuleServer::generateDisplayParameters(const std::vector<ReceiverDisplayParams>& displays)
{
    Json::Value list(Json::arrayValue);
    for (const ReceiverDisplayParams& display : displays) {
        Json::Value item(Json::objectValue);
        item[Member::displayID] = display.displayID;
        item[Member::name] = display.name;
        item[Member::positionX] = Json::Value(static_cast<Json::Int>(display.positionX));
        item[Member::positionY] = Json::Value(static_cast<Json::Int>(display.positionY));
        item[Member::width] = unsignedValue(display.width);
        item[Member::height] = unsignedValue(display.height);
        // A display that shows nothing has no sources member, so an idle display is described by
        // its id, name and geometry alone.
        if (!display.sources.empty()) {
            Json::Value sources(Json::arrayValue);
            for (const ReceiverDisplaySourceParams& source : display.sources) {
                Json::Value s(Json::objectValue);
                s[Member::sharedSourceID] = source.sharedSourceID;
                s[Member::sourceID] = source.sourceID;
                s[Member::producer] = source.producer;
                s[Member::positionX] = Json::Value(static_cast<Json::Int>(source.positionX));
                s[Member::positionY] = Json::Value(static_cast<Json::Int>(source.positionY));
                s[Member::width] = unsignedValue(source.width);
                s[Member::height] = unsignedValue(source.height);
                sources.append(s);
            }
            item[Member::sources] = sources;
        }
        list.append(item);
    }
    return list;
}

// Removes the pointers of each named source and then reports all the sources in a single
// notification. At least one id is required.
void CompositorModuleServer::unshareOnScreenSource(const SourcesUnsharedParams& u)
{
    if (u.sharedSourcesID.empty()) {
        platform_->log(LOG_ERROR, "[CompositorModuleServer::unshareOnScreenSource] no shared source named");
        throw ParameterNotConfiguredError(kModule, "sharedSourcesD", UP_LOCATION);
    }
    Json::Value ids(Json::arrayValue);
    for (const std::string& id : u.sharedSourcesID) {
        // The notification follows the loop, so an unknown id raises before anything is announced
        // to the sender about these sources.
        if (!sharedSources_.count(id))
            throw InvalidParameterError(kModule, Member::sharedSourcesID, id, UP_LOCATION);
        ids.append(id);
        validateAndUnsharePointer(id);
    }
    Json::Value params(Json::objectValue);
    params[Member::sharedSourcesID] = ids;
    // The reason is optional, and an empty one is left out of the message.
    if (!u.reason.empty())
        params[Member::reason] = u.reason;
    compositor::sendNotification(platform_, protocol_, Method::sourcesUnsharedNotification, params,
                                 "CompositorModuleServer::unshareOnScreenSource");
    platform_->log(LOG_ROUTINE, "[CompositorModuleServer::unshareOnScreenSource] sent");
}

// Has the pointer module announce the removal of every pointer registered for the shared source,
// and takes those pointers out of the source's set.
void CompositorModuleServer::validateAndUnsharePointer(const std::string& sharedSourceID)
{
    if (!sharedSources_.count(sharedSourceID)) {
        platform_->log(LOG_ERROR, "[CompositorModuleServer::validateAndUnsharePointer] unknown shared source");
        throw InvalidParameterError(kModule, Member::sharedSourceID, sharedSourceID, UP_LOCATION);
    }
    auto entry = pointersBySharedSource_.find(sharedSourceID);
    // A source that never had a pointer is a normal case. Returning here also means that the
    // pointer module is not required for it.
    if (entry == pointersBySharedSource_.end())
        return;
    // The loop works on a copy because the registered set shrinks while it runs. Erasing the
    // current element from the set being iterated would invalidate the iterator.
    const std::set<std::string> pointers = entry->second;
    for (const std::string& pointerID : pointers) {
        auto* pointerModule =
            dynamic_cast<PointerModuleServer*>(protocol_->getOptionalModule(MODULE_POINTER, ROLE_SERVER));
        if (!pointerModule) {
            platform_->log(LOG_ERROR, "[CompositorModuleServer::validateAndUnsharePointer] pointer module missing");
            throw DependentModuleNotConfiguredError(kModule, MODULE_POINTER, UP_LOCATION);
        }
        PointerRemovedParams removal;
        removal.pointerID = pointerID;
        removal.sharedsourcesID = sharedSourceID;
        if (pointerModule->pointerRemovedNotification(removal))
            platform_->log(LOG_INFO, "[CompositorModuleServer::validateAndUnsharePointer] pointer %s removed",
                           pointerID.c_str());
        // The set is looked up again by key and not through entry, which would dangle if the
        // source's entry were dropped during the loop, as deletePointerOfSharedSource does with an
        // emptied set.
        pointersBySharedSource_[sharedSourceID].erase(pointerID);
    }
}

// Records the link in both directions, so that pointers can be found by source and the source by
// pointer. Empty ids are ignored without an error.
void CompositorModuleServer::addPointerToSharedSource(const std::string& sharedSourceID, const std::string& pointerID)
{
    if (sharedSourceID.empty() || pointerID.empty())
        return;
    // For example, adding p1 to s1 stores s1 with the set {p1} in one map and p1 with s1 in the
    // other. Repeating the same pair changes nothing.
    pointersBySharedSource_[sharedSourceID].insert(pointerID);
    sharedSourceByPointer_[pointerID] = sharedSourceID;
    platform_->log(LOG_INFO, "[CompositorModuleServer::addPointerToSharedSource]");
}

// Needs only the pointer id, since the reverse map supplies the source. Deleting an unknown
// pointer has no effect.
void CompositorModuleServer::deletePointerOfSharedSource(const std::string& pointerID)
{
    if (pointerID.empty())
        return;
    auto owner = sharedSourceByPointer_.find(pointerID);
    // An unknown pointer gives an empty source id. addPointerToSharedSource never stores that key,
    // so the lookup below finds nothing.
    const std::string sharedSourceID = owner == sharedSourceByPointer_.end() ? std::string() : owner->second;
    auto set = pointersBySharedSource_.find(sharedSourceID);
    if (set != pointersBySharedSource_.end()) {
        set->second.erase(pointerID);
        // When the last pointer goes, the source's entry goes too, so no empty set is left behind
        // by this path.
        if (set->second.empty())
            pointersBySharedSource_.erase(set);
    }
    if (owner != sharedSourceByPointer_.end())
        sharedSourceByPointer_.erase(owner);
}

// ---- answers to the receiver's requests ------------------------------------

void CompositorModuleServer::handleResponse(std::string method, const JsonRpcMessage& reply, void* context)
{
    // Answers to other methods are logged here and otherwise ignored.
    platform_->log(LOG_ROUTINE, "[CompositorModuleServer::handleResponse] %s", method.c_str());
    // A JSON type error while reading an answer is logged, and the listener then gets no event for
    // that request. The exception for an absent listener is not caught here.
    try {
        if (method == Method::requestSetupSource)
            handleRequestSetupSourceReply(reply, context);
        else if (method == Method::requestSource)
            handleRequestSourceReply(reply, context);
    } catch (const Json::LogicError& error) {
        platform_->log(LOG_ERROR, "[CompositorModuleServer::handleResponse] %s", error.what());
    }
}

// Virtual and called from readOkReply, so a derived class can change how error answers are read
// for both requests at once.
void CompositorModuleServer::parseErrorReply(const JsonRpcMessage& reply, ErrorParams& params)
{
    parseErrorObject(reply, params);
}

// Reduces an answer to one record that the listener can judge. An error answer fills it from the
// error object, a result accepted by isOkResult leaves it as constructed, and any other result
// marks it as a received error with the text "NotOK".
ErrorParams CompositorModuleServer::readOkReply(const JsonRpcMessage& reply)
{
    ErrorParams result;
    if (reply.getType() == JSONRPC_ERROR) {
        parseErrorReply(reply, result);
        return result;
    }
    // A result that is not a string is only logged at this point; the test below still decides the
    // outcome.
    if (!reply.result().isString())
        platform_->log(LOG_ERROR, "[CompositorModuleServer] answer is not a text");
    if (!isOkResult(reply)) {
        result.received = true;
        result.message = "NotOK";
    }
    return result;
}

void CompositorModuleServer::handleRequestSetupSourceReply(const JsonRpcMessage& reply, void* context)
{
    const ErrorParams result = readOkReply(reply);
    CompositorModuleServerEventListener* listener = getEventListener();
    // The listener was present when the request was sent but may have been removed since, so it is
    // checked again before the answer is delivered.
    if (!listener) {
        platform_->log(LOG_ERROR, "[CompositorModuleServer::handleRequestSetupSourceReply] listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    listener->requestSetupSourceReplyEvent(result, context);
}

void CompositorModuleServer::handleRequestSourceReply(const JsonRpcMessage& reply, void* context)
{
    const ErrorParams result = readOkReply(reply);
    CompositorModuleServerEventListener* listener = getEventListener();
    if (!listener) {
        platform_->log(LOG_ERROR, "[CompositorModuleServer::handleRequestSourceReply] listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    // Success and failure arrive through this one event, so the listener has to inspect the record
    // to tell them apart. The context is passed on untouched.
    listener->requestSourceReplyEvent(result, context);
}

} // namespace unifiedprotocol

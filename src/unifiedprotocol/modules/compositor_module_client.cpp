#include "unifiedprotocol/modules/compositor_module_client.h"

#include "unifiedprotocol/engine/json_readers.h"
#include "unifiedprotocol/engine/log_redaction.h"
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
using compositor::isOkResult;
using compositor::isRequiredString;
using compositor::unsignedValue;

namespace {
constexpr ModuleType kModule = MODULE_COMPOSITOR;
// The data-plane port must name a real TCP port; a value outside this range
// would silently become another port if it were cut to 16 bits.
constexpr uint32_t kLowestPort = 1;
constexpr uint32_t kHighestPort = 65535;
} // namespace

CompositorModuleClient::CompositorModuleClient(Platform* platform, Protocol* protocol) : Module(platform, protocol) {}

CompositorModuleClient::~CompositorModuleClient()
{
    if (listener_) {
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
    for (const auto& shared : sharedSources_) {
        if (!isSourceInList(sources, shared.second)) {
            platform_->log(LOG_ERROR, "[CompositorModuleClient::setSources] shared source %s would lose its source",
                           shared.first.c_str());
            throw InvalidOperationError(kModule, "shared source ID can't be remove from list", UP_LOCATION);
        }
    }
    registeredSources_.clear();
    for (const SenderSourceParams& source : sources) {
        if (source.id.empty()) {
            registeredSources_.clear();
            platform_->log(LOG_ERROR, "[CompositorModuleClient::setSources] a source without id");
            throw ParameterNotConfiguredError(kModule, Member::id, UP_LOCATION);
        }
        registeredSources_[source.id] = source;
    }
    sendSenderNotification();
}

void CompositorModuleClient::sendSenderNotification()
{
    if (!getEventListener()) {
        registeredSources_.clear();
        platform_->log(LOG_WARNING, "[CompositorModuleClient::sendSenderNotification] listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    Json::Value sources(Json::arrayValue);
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
    if (!sources.empty())
        params[Member::sources] = sources;
    compositor::sendNotification(platform_, protocol_, Method::senderNotification, params,
                                 "CompositorModuleClient::sendSenderNotification");
}

void CompositorModuleClient::setupSource(const SetupSourceParams& p, void* context)
{
    validateEventListener();
    Json::Value params(Json::objectValue);
    std::string sourceID;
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
    if (!receiverCapability_.sourceTypes.count(type))
        throw InvalidParameterError(kModule, "sourceType", sourceTypeToString(type), UP_LOCATION);
    if (type == SOURCE_TYPE_AUDIO_VIDEO) {
        validateEncryptionType(p.encryptionType);
        params[Member::encryptionType] = encryptionTypeToString(p.encryptionType);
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
    pendingSourceIds_[id] = p.sourceID;
}

void CompositorModuleClient::unshareSource(const std::string& sharedSourceID, void* context)
{
    validateEventListener();
    validateSharedSourceID(sharedSourceID);
    Json::Value params(Json::objectValue);
    params[Member::sharedSourceID] = sharedSourceID;
    const JsonRpcID id = compositor::sendRequest(platform_, protocol_, this, Method::unshareSource, params, context,
                                                 "CompositorModuleClient::unshareSource");
    pendingSharedSourceIds_[id] = sharedSourceID;
}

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
    compositor::sendRequest(platform_, protocol_, this, Method::showResource, params, context,
                            "CompositorModuleClient::showResource");
}

void CompositorModuleClient::methodReply(std::shared_ptr<IncomingCompositorRequest<RequestSourceParams>> request)
{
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

void CompositorModuleClient::addPointerToSharedSource(const std::string& sharedSourceID, const std::string& pointerID)
{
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
    const std::string sharedSourceID = owner == sharedSourceByPointer_.end() ? std::string() : owner->second;
    auto set = pointersBySharedSource_.find(sharedSourceID);
    if (set != pointersBySharedSource_.end()) {
        set->second.erase(pointerID);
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

void CompositorModuleClient::validateSharedSourceID(const std::string& sharedSourceID)
{
    if (!sharedSources_.count(sharedSourceID)) {
        platform_->log(LOG_ERROR, "[CompositorModuleClient::validateSharedSourceID] unknown shared source %s",
                       sharedSourceID.c_str());
        throw InvalidParameterError(kModule, Member::sharedSourceID, sharedSourceID, UP_LOCATION);
    }
    auto pointers = pointersBySharedSource_.find(sharedSourceID);
    if (pointers != pointersBySharedSource_.end() && !pointers->second.empty())
        throw PointerAttachedtoSourceError(kModule, sharedSourceID, *pointers->second.begin(), UP_LOCATION);
}

void CompositorModuleClient::validateEncryptionType(EncryptionType type)
{
    if (type == ENCRYPTION_INVALID)
        throw ParameterNotConfiguredError(kModule, Member::encryptionType, UP_LOCATION);
    for (const EncryptionParams& offered : receiverCapability_.encryptions)
        if (offered.encryptionType == type)
            return;
    throw InvalidOperationError(kModule, Member::encryptionType, "encryptionType not supported by receiver",
                                UP_LOCATION);
}

bool CompositorModuleClient::isSourceInList(const std::vector<SenderSourceParams>& sources,
                                            const std::string& sourceID)
{
    for (const SenderSourceParams& source : sources)
        if (source.id == sourceID)
            return true;
    return false;
}

ResourceModuleClient* CompositorModuleClient::getResourceModuleClient()
{
    auto* module = dynamic_cast<ResourceModuleClient*>(protocol_->getOptionalModule(MODULE_RESOURCE, ROLE_CLIENT));
    if (!module)
        platform_->log(LOG_ERROR, "[CompositorModuleClient::getResourceModuleClient] resource module not configured");
    return module;
}

// ---- received messages ----------------------------------------------------

void CompositorModuleClient::handleMessage(const JsonRpcMessage& message, const uint8_t*, uint32_t)
{
    switch (message.getType()) {
    case JSONRPC_REQUEST: handleRequest(message); break;
    case JSONRPC_NOTIFICATION: handleNotification(message); break;
    default:
        platform_->log(LOG_INFO, "[CompositorModuleClient::handleMessage]: Invalid Message type Received");
        break;
    }
}

void CompositorModuleClient::handleNotification(const JsonRpcMessage& message)
{
    try {
        if (message.method() == Method::receiverNotification)
            handleReceiverNotification(message);
        else if (message.method() == Method::sourcesUnsharedNotification)
            handleSourcesUnsharedNotification(message);
    } catch (const Json::LogicError& error) {
        platform_->log(LOG_ERROR, "[CompositorModuleClient::handleNotification]: error in notification parsing = %s",
                       error.what());
    }
}

namespace {

template <typename T>
void readTextSet(const Json::Value& value, std::set<T>& out, T (*convert)(const std::string&), Platform* platform,
                 const char* what)
{
    if (value.isArray()) {
        for (const Json::Value& item : value) {
            if (item.isString())
                out.insert(convert(item.asString()));
            else
                platform->log(LOG_WARNING, "[CompositorModuleClient::handleReceiverNotification] %s: not a text",
                              what);
        }
    } else if (value.isString()) {
        out.insert(convert(value.asString()));
    }
}

} // namespace

void CompositorModuleClient::handleReceiverNotification(const JsonRpcMessage& message)
{
    const Json::Value& params = message.params();
    ReceiverCapability capability;
    std::string error;
    readJsonBool(params, Member::canPlayAudio, capability.canPlayAudio, error);
    readJsonBool(params, Member::canReplaceSource, capability.canReplaceSource, error);
    readJsonBool(params, Member::canRotateSource, capability.canRotateSource, error);
    readJsonUInt(params, Member::maximumFPS, capability.maximumFPS, error);
    if (params.isMember(Member::mediaPort)) {
        const Json::Value& port = params[Member::mediaPort];
        if (port.isUInt() && !port.isBool() && port.asUInt() >= kLowestPort && port.asUInt() <= kHighestPort)
            capability.mediaPort = static_cast<uint16_t>(port.asUInt());
        else
            error += " :Invalid mediaPort";
    }
    const Json::Value& sourceTypes = params[Member::sourceTypes];
    if (sourceTypes.isNull())
        error += " :Invalid sourceTypes received";
    else
        readTextSet(sourceTypes, capability.sourceTypes, &stringToSourceType, platform_, "sourceTypes");
    const Json::Value& layouts = params[Member::layoutOptions];
    if (layouts.isNull())
        error += " :Invalid layout received";
    else
        readTextSet(layouts, capability.layoutOptions, &stringToLayoutOption, platform_, "layoutOptions");
    const Json::Value& transitions = params[Member::transitions];
    if (transitions.isNull())
        platform_->log(LOG_INFO, "[CompositorModuleClient::handleReceiverNotification] no transitions");
    else
        readTextSet(transitions, capability.transitions, &stringToTransition, platform_, "transitions");
    if (params[Member::encryptionTypes].isNull())
        platform_->log(LOG_INFO, "[CompositorModuleClient::handleReceiverNotification] no encryption types");
    else
        handleEncryptionInfo(params, capability.encryptions);
    if (!error.empty()) {
        // The body carries the media keys: it is logged masked.
        platform_->log(LOG_ERROR, "[CompositorModuleClient::handleReceiverNotification] %s%s",
                       redactedMessageText(message).c_str(), error.c_str());
        return;
    }
    if (!params[Member::displays].isNull())
        handleDisplaysInfo(capability.displays, params);
    CompositorModuleClientEventListener* listener = getEventListener();
    if (!listener) {
        platform_->log(LOG_ERROR, "[CompositorModuleClient::handleReceiverNotification] listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    receiverCapability_ = capability;
    listener->receiverNotificationEvent(receiverCapability_);
}

void CompositorModuleClient::handleEncryptionInfo(const Json::Value& params, std::vector<EncryptionParams>& encryptions)
{
    const Json::Value& entries = params[Member::encryptionTypes];
    if (!entries.isArray()) {
        platform_->log(LOG_WARNING, "[CompositorModuleClient::handleEncryptionInfo] encryptionTypes is not an array");
        return;
    }
    for (const Json::Value& entry : entries) {
        EncryptionParams encryption;
        std::string type;
        std::string error;
        readJsonString(entry, Member::type, type, error);
        if (!type.empty())
            encryption.encryptionType = stringToEncryptionType(type);
        readJsonString(entry, Member::encryptionKey, encryption.encryptionKey, error);
        readJsonString(entry, Member::authenticationKey, encryption.authenticationKey, error);
        if (!error.empty())
            platform_->log(LOG_WARNING, "[CompositorModuleClient::handleEncryptionInfo]%s", error.c_str());
        encryptions.push_back(encryption);
    }
}

void CompositorModuleClient::handleDisplaysInfo(std::vector<ReceiverDisplayParams>& displays, const Json::Value& params)
{
    const Json::Value& entries = params[Member::displays];
    if (!entries.isArray()) {
        platform_->log(LOG_WARNING, "[CompositorModuleClient::handleDisplaysInfo] displays is not an array");
        return;
    }
    for (const Json::Value& entry : entries) {
        ReceiverDisplayParams display;
        std::string error;
        readJsonString(entry, Member::displayID, display.displayID, error);
        readJsonString(entry, Member::name, display.name, error);
        readJsonInt(entry, Member::positionX, display.positionX, error);
        readJsonInt(entry, Member::positionY, display.positionY, error);
        readJsonUInt(entry, Member::width, display.width, error);
        readJsonUInt(entry, Member::height, display.height, error);
        if (!entry[Member::sources].isNull())
            handleDisplaySourcesInfo(display.sources, entry[Member::sources]);
        if (!error.empty())
            platform_->log(LOG_ROUTINE, "[CompositorModuleClient::handleDisplaysInfo]%s", error.c_str());
        displays.push_back(display);
    }
}

void CompositorModuleClient::handleDisplaySourcesInfo(std::vector<ReceiverDisplaySourceParams>& sources,
                                                      const Json::Value& value)
{
    if (!value.isArray()) {
        platform_->log(LOG_WARNING, "[CompositorModuleClient::handleDisplaySourcesInfo] sources is not an array");
        return;
    }
    for (const Json::Value& entry : value) {
        ReceiverDisplaySourceParams source;
        std::string error;
        readJsonString(entry, Member::sharedSourceID, source.sharedSourceID, error);
        readJsonString(entry, Member::sourceID, source.sourceID, error);
        readJsonString(entry, Member::producer, source.producer, error);
        readJsonInt(entry, Member::positionX, source.positionX, error);
        readJsonInt(entry, Member::positionY, source.positionY, error);
        readJsonUInt(entry, Member::width, source.width, error);
        readJsonUInt(entry, Member::height, source.height, error);
        if (!error.empty())
            platform_->log(LOG_ROUTINE, "[CompositorModuleClient::handleDisplaySourcesInfo]%s", error.c_str());
        sources.push_back(source);
    }
}

void CompositorModuleClient::handleSourcesUnsharedNotification(const JsonRpcMessage& message)
{
    const Json::Value& params = message.params();
    const Json::Value& ids = params[Member::sharedSourcesID];
    if (!ids.isArray()) {
        platform_->log(LOG_ERROR, "[CompositorModule: handleSourcesUnsharedNotification]: Invalid params received.");
        return;
    }
    SourcesUnsharedParams unshared;
    for (const Json::Value& id : ids) {
        if (id.isString())
            unshared.sharedSourcesID.insert(id.asString());
        else
            platform_->log(LOG_WARNING, "[CompositorModule: handleSourcesUnsharedNotification]: id is not a text");
    }
    const Json::Value& reason = params[Member::reason];
    if (reason.isString())
        unshared.reason = reason.asString();
    else
        platform_->log(LOG_INFO, "[CompositorModule: handleSourcesUnsharedNotification]: no reason");
    for (const std::string& id : unshared.sharedSourcesID)
        sharedSources_.erase(id);
    CompositorModuleClientEventListener* listener = getEventListener();
    if (!listener)
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    listener->sourcesUnsharedNotificationEvent(unshared);
}

void CompositorModuleClient::handleRequest(const JsonRpcMessage& message)
{
    try {
        if (message.method() == Method::requestSetupSource)
            handleRequestSetupSourceReq(message);
        else if (message.method() == Method::requestSource)
            handleRequestSourceRequest(message);
    } catch (const Json::LogicError& error) {
        platform_->log(LOG_ERROR, "[CompositorModuleClient::handleRequest] %s", error.what());
        sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED,
                         errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + error.what(), message.id());
    }
}

void CompositorModuleClient::handleRequestSetupSourceReq(const JsonRpcMessage& message)
{
    const Json::Value& params = message.params();
    if (!isRequiredString(params, Member::sharedSourceID)) {
        sendErrorMessage(ERR_REQUIRED_PARAMETER_NOT_RECEIVED,
                         errorCodeToString(ERR_REQUIRED_PARAMETER_NOT_RECEIVED) + ":sharedSourceId parameter is invalid",
                         message.id());
        return;
    }
    CompositorModuleClientEventListener* listener = getEventListener();
    if (!listener) {
        sendErrorMessage(ERR_MODULE_LISTENER_NOT_CONFIGURED, errorCodeToString(ERR_MODULE_LISTENER_NOT_CONFIGURED),
                         message.id());
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    auto request = std::make_shared<IncomingCompositorRequest<RequestSetupSourceParams>>();
    request->params.sharedSourceID = params[Member::sharedSourceID].asString();
    request->module = this;
    request->id = message.id();
    listener->requestSetupSourceEvent(request);
}

void CompositorModuleClient::handleRequestSourceRequest(const JsonRpcMessage& message)
{
    const Json::Value& params = message.params();
    if (!isRequiredString(params, Member::sourceID)) {
        sendErrorMessage(ERR_REQUIRED_PARAMETER_NOT_RECEIVED,
                         errorCodeToString(ERR_REQUIRED_PARAMETER_NOT_RECEIVED) + ":sourceId parameter is invalid",
                         message.id());
        return;
    }
    CompositorModuleClientEventListener* listener = getEventListener();
    if (!listener) {
        sendErrorMessage(ERR_MODULE_LISTENER_NOT_CONFIGURED, errorCodeToString(ERR_MODULE_LISTENER_NOT_CONFIGURED),
                         message.id());
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    auto request = std::make_shared<IncomingCompositorRequest<RequestSourceParams>>();
    request->params.sourceID = params[Member::sourceID].asString();
    request->module = this;
    request->id = message.id();
    listener->requestSourceRequestEvent(request);
}

// ---- replies --------------------------------------------------------------

void CompositorModuleClient::handleResponse(std::string method, const JsonRpcMessage& reply, void* context)
{
    try {
        if (method == Method::shareSource)
            handleShareSourceReply(reply, context);
        else if (method == Method::unshareSource)
            handleUnshareSourceReply(reply, context);
        else if (method == Method::setupSource)
            handleSetupSourceReply(reply, context);
        else if (method == Method::showResource)
            handleShowResourceReply(reply, context);
        else if (method == Method::replaceSource)
            handleReplaceSourceReply(reply, context);
    } catch (const Json::LogicError& error) {
        platform_->log(LOG_ERROR, "[CompositorModuleClient::handleResponse]: Error in response parsing = %s",
                       error.what());
    }
}

void CompositorModuleClient::parseErrorReply(const JsonRpcMessage& reply, ErrorParams& params)
{
    parseErrorObject(reply, params);
}

std::string CompositorModuleClient::takePending(std::map<JsonRpcID, std::string>& table, const JsonRpcID& id)
{
    auto found = table.find(id);
    if (found == table.end())
        return std::string();
    std::string value = found->second;
    table.erase(found);
    return value;
}

void CompositorModuleClient::handleShareSourceReply(const JsonRpcMessage& reply, void* context)
{
    ShareSourceReply result;
    if (reply.getType() == JSONRPC_ERROR) {
        parseErrorReply(reply, result);
    } else {
        const Json::Value& shared = reply.result()[Member::sharedSourceID];
        if (shared.isString()) {
            result.sharedSourceID = shared.asString();
            auto pending = pendingSourceIds_.find(reply.id());
            sharedSources_[result.sharedSourceID] = pending == pendingSourceIds_.end() ? std::string() : pending->second;
        } else {
            result.received = true;
            result.message = " :Invalid sharedSourceID received";
        }
    }
    pendingSourceIds_.erase(reply.id());
    CompositorModuleClientEventListener* listener = getEventListener();
    if (!listener)
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    listener->shareSourceReplyEvent(result, context);
}

void CompositorModuleClient::handleSetupSourceReply(const JsonRpcMessage& reply, void* context)
{
    SetupSourceReply result;
    if (reply.getType() == JSONRPC_ERROR) {
        parseErrorReply(reply, result);
    } else {
        const Json::Value& values = reply.result();
        std::string error;
        const Json::Value& height = values[Member::height];
        if (height.isUInt() && !height.isBool())
            result.height = height.asUInt();
        else
            error += " :Invalid height ID";
        const Json::Value& width = values[Member::width];
        if (width.isUInt() && !width.isBool())
            result.width = width.asUInt();
        else
            error += " :Invalid width ID";
        std::string paddingError;
        readJsonUInt(values, Member::horPadding, result.horPadding, paddingError);
        readJsonUInt(values, Member::verPadding, result.verPadding, paddingError);
        error += paddingError;
        if (!error.empty()) {
            result.received = true;
            result.message = error;
        }
    }
    CompositorModuleClientEventListener* listener = getEventListener();
    if (!listener)
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    listener->setupSourceReplyEvent(result, context);
}

void CompositorModuleClient::handleUnshareSourceReply(const JsonRpcMessage& reply, void* context)
{
    ErrorParams result;
    if (reply.getType() == JSONRPC_ERROR) {
        parseErrorReply(reply, result);
    } else if (!isOkResult(reply)) {
        result.received = true;
        result.message = "NotOK";
    }
    const std::string sharedSourceID = takePending(pendingSharedSourceIds_, reply.id());
    if (!result.received)
        sharedSources_.erase(sharedSourceID);
    CompositorModuleClientEventListener* listener = getEventListener();
    if (!listener)
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    listener->unshareSourceReplyEvent(result, context);
}

void CompositorModuleClient::handleReplaceSourceReply(const JsonRpcMessage& reply, void* context)
{
    ErrorParams result;
    if (reply.getType() == JSONRPC_ERROR) {
        parseErrorReply(reply, result);
    } else if (!isOkResult(reply)) {
        result.received = true;
        result.message = "NotOK";
    }
    const std::string sharedSourceID = takePending(pendingSharedSourceIds_, reply.id());
    const std::string sourceID = takePending(pendingSourceIds_, reply.id());
    if (!result.received)
        sharedSources_[sharedSourceID] = sourceID;
    CompositorModuleClientEventListener* listener = getEventListener();
    if (!listener)
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    listener->replaceSourceReplyEvent(result, context);
}

void CompositorModuleClient::handleShowResourceReply(const JsonRpcMessage& reply, void* context)
{
    ErrorParams result;
    if (reply.getType() == JSONRPC_ERROR) {
        parseErrorReply(reply, result);
    } else if (!isOkResult(reply)) {
        result.received = true;
        result.message = "NotOK";
    }
    CompositorModuleClientEventListener* listener = getEventListener();
    if (!listener)
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    listener->showResourceReplyEvent(result, context);
}

} // namespace unifiedprotocol

/*
 * Checks what a sender announces and asks, passes valid requests to the application's listener as
 * held objects, and sends the answers when the application returns them. handleMessage sorts by
 * message type, and handleRequest or handleNotification then picks a handler by method name, which
 * reads the JSON members and raises one listener event. A held request keeps the JSON-RPC id that
 * methodReply later answers with. sharedSources_ gains an entry when a share is answered and loses
 * it when an unshare is answered, while registeredSources_ is rebuilt from sender notifications. A
 * listener must be set first, because valid requests are otherwise refused with an exception.
 */
#include "unifiedprotocol/modules/compositor_module_server.h"

#include "unifiedprotocol/engine/error_params.h"
#include "unifiedprotocol/engine/json_readers.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"
#include "unifiedprotocol/modules/compositor_support.h"

namespace unifiedprotocol {

namespace Method = CompositorNames::Method;
namespace Member = CompositorNames::Member;
using compositor::isOkResult;
using compositor::isRequiredString;
using compositor::unsignedValue;

namespace {
constexpr ModuleType kModule = MODULE_COMPOSITOR;

// Present, a number with an unsigned 32-bit integral value (720.0 counts).
bool isRequiredUnsigned(const Json::Value& object, const std::string& key)
{
    if (!object.isMember(key))
        return false;
    const Json::Value& value = object[key];
    // The explicit boolean test keeps true from ever counting as 1. For example 1080 passes, while
    // -1, 720.5 and the text "720" are turned down.
    return value.isUInt() && !value.isBool();
}
} // namespace

CompositorModuleServer::CompositorModuleServer(Platform* platform, Protocol* protocol) : Module(platform, protocol) {}

// Tells the listener that the module is going away. The listener is a plain pointer that is still
// used here, so it must outlive the module or be replaced with null beforehand.
CompositorModuleServer::~CompositorModuleServer()
{
    if (listener_) {
        // A destructor is noexcept by default, so an exception leaving it would end the program.
        // Whatever the listener throws is therefore logged and dropped here.
        try {
            listener_->moduleRemovedEvent();
        } catch (const std::exception& error) {
            platform_->log(LOG_ERROR, "Error received in CompositorModuleServer deletion: %s", error.what());
        } catch (...) {
            platform_->log(LOG_ERROR, "Error received in CompoditorModuleServer deletion");
        }
    } else {
        platform_->log(LOG_ERROR, "~CompositorModuleServer:: EventListener not configured");
    }
}

// Stores the pointer without taking ownership. Null is accepted and means that no listener is set,
// which the handlers detect before they use it.
void CompositorModuleServer::setEventListener(CompositorModuleServerEventListener* listener)
{
    listener_ = listener;
    platform_->log(LOG_INFO, "[CompositorModuleServer::setEventListener]");
}

CompositorModuleServer::CompositorModuleServerEventListener* CompositorModuleServer::getEventListener()
{
    return listener_;
}

// Sends the refusal straight to the protocol and leaves the source registries alone, so refusing a
// held unshare request keeps its shared source known.
void CompositorModuleServer::sendErrorMessage(ErrorCodes code, const std::string& message, const JsonRpcID& id)
{
    protocol_->sendErrorPacket(code, message, id);
    platform_->log(LOG_INFO, "[CompositorModuleServer::sendErrorMessage] code %d", static_cast<int>(code));
}

// ---- received messages ----------------------------------------------------

void CompositorModuleServer::handleMessage(const JsonRpcMessage& message, const uint8_t*, uint32_t)
{
    // Only requests and notifications are dispatched here. Answers to the receiver's own requests
    // come in through handleResponse, and the binary part of a packet is ignored by this version.
    switch (message.getType()) {
    case JSONRPC_REQUEST: handleRequest(message); break;
    case JSONRPC_NOTIFICATION: handleNotification(message); break;
    default: platform_->log(LOG_INFO, "[CompositorModuleServer::handleMessage]: Invalid Message type Received"); break;
    }
}

void CompositorModuleServer::handleNotification(const JsonRpcMessage& message)
{
    // A notification has no id to answer, so a JSON type error in it can only be logged. Other
    // exceptions, such as the one for an absent listener, pass through to the caller.
    try {
        if (message.method() == Method::senderNotification)
            handleSenderNotification(message);
    } catch (const Json::LogicError& error) {
        platform_->log(LOG_ERROR, "[CompositorModuleServer::handleNotification] %s", error.what());
    }
}

// Rebuilds the set of announced sources from the message and then reports it. Both the registry
// and the listener's list are built from the same accepted entries.
void CompositorModuleServer::handleSenderNotification(const JsonRpcMessage& message)
{
    std::vector<SenderSourceParams> sources;
    std::string error;
    // Reading a missing member of a const JsonCpp object yields null and adds nothing, so an
    // absent list and an explicit null take the same path below.
    const Json::Value& list = message.params()[Member::sources];
    if (list.isNull()) {
        platform_->log(LOG_INFO, "[CompositorModuleServer::handleSenderNotification]: setSources list is empty");
    } else if (!list.isArray()) {
        platform_->log(LOG_ERROR, "[CompositorModuleServer::handleSenderNotification]: Invalind sender notification");
    } else {
        // Entries are judged one by one: a bad one is logged and skipped, and the others still
        // count. With three entries of which the second has a wrongly typed name, the first and
        // third are kept.
        for (const Json::Value& item : list) {
            SenderSourceParams source;
            std::string type;
            readJsonString(item, Member::id, source.id, error);
            readJsonString(item, Member::name, source.name, error);
            readJsonBool(item, Member::primary, source.primary, error);
            readJsonBool(item, Member::interactive, source.interactive, error);
            readJsonString(item, Member::type, type, error);
            source.type = stringToSourceType(type);
            readJsonUInt(item, Member::horResolution, source.horResolution, error);
            readJsonUInt(item, Member::verResolution, source.verResolution, error);
            if (!error.empty()) {
                platform_->log(LOG_ERROR,
                               "[CompositorModuleServer::handleSenderNotification]: Invalind parameters received %s",
                               error.c_str());
                // The text is shared by the whole loop, so it has to be emptied here. Otherwise
                // every later entry would look faulty as well.
                error.clear();
                continue;
            }
            sources.push_back(source);
        }
    }
    // Each notification replaces the former set completely: after A and B, a message naming only C
    // leaves only C. A null or malformed list empties the registry too. If an id occurs twice, the
    // map keeps the later entry, while the listener's list holds both.
    registeredSources_.clear();
    for (const SenderSourceParams& source : sources)
        registeredSources_[source.id] = source;
    // The registry is already updated at this point, so getRegisteredSources shows the new sources
    // during the event, and also when the missing listener raises.
    CompositorModuleServerEventListener* listener = getEventListener();
    if (!listener) {
        platform_->log(LOG_ERROR, "[CompositorModuleServer::handleSenderNotification] listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    listener->senderNotificationEvent(sources);
}

void CompositorModuleServer::handleRequest(const JsonRpcMessage& message)
{
    // JsonCpp raises Json::LogicError when a value is used as a type it is not, for instance when
    // params is an array where an object is needed. Catching it around all handlers gives the
    // sender an answer in that case as well.
    try {
        const std::string& method = message.method();
        if (method == Method::shareSource)
            handleShareSourceRequest(message);
        else if (method == Method::unshareSource)
            handleUnshareSourceRequest(message);
        else if (method == Method::setupSource)
            handleSetupSourceRequest(message);
        else if (method == Method::showResource)
            handleShowResourceRequest(message);
        else if (method == Method::replaceSource)
            handleReplaceSourceRequest(message);
    } catch (const Json::LogicError& error) {
        platform_->log(LOG_ERROR, "[CompositorModuleServer::handleRequest] %s", error.what());
        sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED,
                         errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + error.what(), message.id());
    }
}

// Handlers call this after checking the members, so a malformed request gets its parameter error
// even when no listener is set.
CompositorModuleServer::CompositorModuleServerEventListener*
CompositorModuleServer::requireListener(const JsonRpcMessage& message)
{
    CompositorModuleServerEventListener* listener = getEventListener();
    if (!listener) {
        platform_->log(LOG_ERROR, "[CompositorModuleServer] listener not set");
        // The answer goes out before the exception, because afterwards nothing in this class would
        // reply to the request.
        sendErrorMessage(ERR_MODULE_LISTENER_NOT_CONFIGURED, errorCodeToString(ERR_MODULE_LISTENER_NOT_CONFIGURED),
                         message.id());
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    return listener;
}

// Collects the faults of both members before answering, so one reply can name them all. After
// false the request is already answered and the caller must only return.
bool CompositorModuleServer::readShareSourceParams(const JsonRpcMessage& message, ShareSourceParams& record)
{
    const Json::Value& params = message.params();
    std::string error;
    if (isRequiredString(params, Member::sourceID))
        record.sourceID = params[Member::sourceID].asString();
    else
        error += " :Invalid(missing) type sourceID received,";
    // The layout option is optional: when absent, the record keeps its initial value. When present
    // it must be a string, so a number such as 3 is refused.
    if (params.isMember(Member::layoutOption)) {
        if (params[Member::layoutOption].isString())
            record.layoutOption = stringToLayoutOption(params[Member::layoutOption].asString());
        else
            error += " :Layout oprion should be string type";
    }
    if (error.empty())
        return true;
    sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED, errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + error,
                     message.id());
    return false;
}

void CompositorModuleServer::handleShareSourceRequest(const JsonRpcMessage& message)
{
    // Shared ownership lets the application keep the request beyond the event and answer it later
    // through methodReply.
    auto request = std::make_shared<ShareRequest>();
    if (!readShareSourceParams(message, request->params))
        return;
    CompositorModuleServerEventListener* listener = requireListener(message);
    // The id ties the later answer to this request. It is filled in before the event because a
    // listener may call methodReply from inside it.
    request->module = this;
    request->id = message.id();
    listener->shareSourceRequestEvent(request);
}

void CompositorModuleServer::handleUnshareSourceRequest(const JsonRpcMessage& message)
{
    const Json::Value& params = message.params();
    if (!isRequiredString(params, Member::sharedSourceID)) {
        sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED, errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED),
                         message.id());
        return;
    }
    // The listener is looked up before the held request is built, so without one the sender is
    // answered and no object is created.
    CompositorModuleServerEventListener* listener = requireListener(message);
    auto request = std::make_shared<UnshareRequest>();
    request->params.sharedSourceID = params[Member::sharedSourceID].asString();
    request->module = this;
    request->id = message.id();
    listener->unshareSourceRequestEvent(request);
}

void CompositorModuleServer::handleSetupSourceRequest(const JsonRpcMessage& message)
{
    const Json::Value& params = message.params();
    auto request = std::make_shared<SetupRequest>();
    SetupSourceParams& record = request->params;
    std::string error;
    // The shared id takes precedence: when both ids are valid strings, only sharedSourceID is
    // stored and sourceID stays unset. The fault is noted only if neither is usable.
    if (isRequiredString(params, Member::sharedSourceID))
        record.sharedSourceID = params[Member::sharedSourceID].asString();
    else if (isRequiredString(params, Member::sourceID))
        record.sourceID = params[Member::sourceID].asString();
    else
        error += " :SourceId/shareSourceId not(invalid) received";
    if (isRequiredUnsigned(params, Member::height))
        record.height = params[Member::height].asUInt();
    else
        error += " :Height not(invalid) received";
    if (isRequiredUnsigned(params, Member::width))
        record.width = params[Member::width].asUInt();
    else
        error += " :Width not(invalid) received";
    // Missing mandatory members are answered with their own code, before the optional ones are
    // read. The text accumulates, so a request lacking both height and width gets one answer
    // naming both.
    if (!error.empty()) {
        sendErrorMessage(ERR_REQUIRED_PARAMETER_NOT_RECEIVED,
                         errorCodeToString(ERR_REQUIRED_PARAMETER_NOT_RECEIVED) + error, message.id());
        return;
    }
    // From here on error is empty again and collects faults in optional members, which are
    // answered with the invalid-parameter code instead.
    readJsonUInt(params, Member::horPadding, record.horPadding, error);
    readJsonUInt(params, Member::verPadding, record.verPadding, error);
    std::string encryption;
    readJsonString(params, Member::encryptionType, encryption, error);
    record.encryptionType = stringToEncryptionType(encryption);
    // The membership test limits this refusal to requests that really carry an encryption type.
    // Leaving the member out is not an error here.
    if (params.isMember(Member::encryptionType) && record.encryptionType == ENCRYPTION_INVALID)
        error += " :Invalid encrytionType received.";
    if (!error.empty()) {
        sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED, errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + error,
                         message.id());
        return;
    }
    CompositorModuleServerEventListener* listener = requireListener(message);
    request->module = this;
    request->id = message.id();
    listener->setupSourceRequestEvent(request);
}

void CompositorModuleServer::handleShowResourceRequest(const JsonRpcMessage& message)
{
    const Json::Value& params = message.params();
    auto request = std::make_shared<ShowResourceRequest>();
    ShowResourceParams& record = request->params;
    std::string error;
    if (isRequiredString(params, Member::sourceID))
        record.sourceID = params[Member::sourceID].asString();
    else
        error += ":Invalid sourceID.";
    if (isRequiredString(params, Member::resourceID))
        record.resourceID = params[Member::resourceID].asString();
    else
        error += " :Invalid resourceID.";
    // The transition may be left out, and the record then keeps its initial value. Only a member
    // that is present but not a string counts as a fault.
    if (params.isMember(Member::transition)) {
        if (params[Member::transition].isString())
            record.transition = stringToTransition(params[Member::transition].asString());
        else
            error += " :Transition shoulde be string type.";
    }
    if (!error.empty()) {
        sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED, errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + error,
                         message.id());
        return;
    }
    CompositorModuleServerEventListener* listener = requireListener(message);
    request->module = this;
    request->id = message.id();
    listener->showResourceRequestEvent(request);
}

void CompositorModuleServer::handleReplaceSourceRequest(const JsonRpcMessage& message)
{
    const Json::Value& params = message.params();
    // Both ids are needed, the new source and the shared one it replaces, and a fault in either
    // gives the same answer without naming which.
    if (!isRequiredString(params, Member::sourceID) || !isRequiredString(params, Member::sharedSourceID)) {
        sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED, errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED),
                         message.id());
        return;
    }
    CompositorModuleServerEventListener* listener = requireListener(message);
    auto request = std::make_shared<ReplaceRequest>();
    request->params.sourceID = params[Member::sourceID].asString();
    request->params.sharedSourceID = params[Member::sharedSourceID].asString();
    request->module = this;
    request->id = message.id();
    listener->replaceSourceRequestEvent(request);
}

// ---- answers to held requests ---------------------------------------------

void CompositorModuleServer::sendOk(const JsonRpcID& id)
{
    compositor::sendResult(platform_, protocol_, id, Json::Value("OK"), "CompositorModuleServer::methodReply");
    platform_->log(LOG_INFO, "[CompositorModuleServer::methodReply] answered");
}

void CompositorModuleServer::methodReply(std::shared_ptr<ShowResourceRequest> request)
{
    // A null request is ignored silently, as in the other methodReply overloads.
    if (request)
        sendOk(request->id);
}

void CompositorModuleServer::methodReply(std::shared_ptr<ReplaceRequest> request)
{
    if (request)
        sendOk(request->id);
}

void CompositorModuleServer::methodReply(std::shared_ptr<UnshareRequest> request)
{
    if (!request)
        return;
    // The shared source stays registered until the application agrees to the unshare. The id is
    // erased after the answer is sent, and erasing one that is not in the map does nothing.
    sendOk(request->id);
    sharedSources_.erase(request->params.sharedSourceID);
}

void CompositorModuleServer::methodReply(std::shared_ptr<SetupRequest> request, const SetupSourceReply& reply)
{
    if (!request)
        return;
    // Zero sizes raise before anything is sent, so the request is still unanswered and the
    // application can reply again with proper values.
    if (reply.height == 0)
        throw InvalidParameterError(kModule, Member::height, "0", UP_LOCATION);
    if (reply.width == 0)
        throw InvalidParameterError(kModule, Member::width, "0", UP_LOCATION);
    Json::Value result(Json::objectValue);
    result[Member::height] = unsignedValue(reply.height);
    result[Member::width] = unsignedValue(reply.width);
    // Padding is optional in the answer and zero is expressed by leaving it out. A reply of 1280
    // by 720 with horizontal padding 8 and vertical padding 0 carries width, height and horPadding
    // only.
    if (reply.horPadding != 0)
        result[Member::horPadding] = unsignedValue(reply.horPadding);
    if (reply.verPadding != 0)
        result[Member::verPadding] = unsignedValue(reply.verPadding);
    compositor::sendResult(platform_, protocol_, request->id, result, "CompositorModuleServer::methodReply");
    platform_->log(LOG_INFO, "[CompositorModuleServer::methodReply] setupSource answered");
}

void CompositorModuleServer::methodReply(std::shared_ptr<ShareRequest> request, const ShareSourceReply& reply)
{
    if (!request)
        return;
    // The sender needs this id to refer to the share later, and it is also the registry key, so an
    // empty one raises before anything is sent or stored.
    if (reply.sharedSourceID.empty()) {
        platform_->log(LOG_INFO, "[CompositorModuleServer::methodReply] sharedSourceID not set");
        throw ParameterNotConfiguredError(kModule, Member::sharedSourceID, UP_LOCATION);
    }
    Json::Value result(Json::objectValue);
    result[Member::sharedSourceID] = reply.sharedSourceID;
    compositor::sendResult(platform_, protocol_, request->id, result, "CompositorModuleServer::methodReply");
    // This entry is what makes the id acceptable to requestSetupSource and unshareOnScreenSource.
    // It maps the shared id to the sender's source id, and answering again with the same shared id
    // overwrites the former source.
    sharedSources_[reply.sharedSourceID] = request->params.sourceID;
    platform_->log(LOG_INFO, "[CompositorModuleServer::methodReply] shareSource answered");
}

} // namespace unifiedprotocol

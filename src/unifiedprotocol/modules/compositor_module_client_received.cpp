// CompositorModuleClient: what the receiver sends, its notifications, requests and replies.
#include "unifiedprotocol/modules/compositor_module_client.h"

#include "unifiedprotocol/engine/json_readers.h"
#include "unifiedprotocol/engine/log_redaction.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"
#include "unifiedprotocol/modules/compositor_support.h"

#include <json/value.h>

namespace unifiedprotocol {

namespace Method = CompositorNames::Method;
namespace Member = CompositorNames::Member;
using compositor::isOkResult;
using compositor::isRequiredString;
using compositor::unsignedValue;

namespace {
// Passed as the first argument of each ListenerNotConfiguredError thrown in this namespace's
// handlers, so that the error carries the module it came from.
constexpr ModuleType kModule = MODULE_COMPOSITOR;
// The data-plane port must name a real TCP port; a value outside this range
// would silently become another port if it were cut to 16 bits.
constexpr uint32_t kLowestPort = 1;
constexpr uint32_t kHighestPort = 65535;
} // namespace

// ---- received messages ----------------------------------------------------

void CompositorModuleClient::handleMessage(const JsonRpcMessage& message, const uint8_t*, uint32_t)
{
    // Only requests and notifications are dispatched here. Replies take another path,
    // handleResponse, because they need the method name and the context of the call they answer.
    // The binary part of the packet is left unnamed in the signature, so a payload that arrives
    // with either kind of message is ignored.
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
    // The catch covers Json::LogicError, which jsoncpp raises when a value is indexed or converted
    // in a way its kind does not allow. Such a notification is logged and dropped, since a
    // notification has no id and cannot be answered. An exception of another type passes on to the
    // caller.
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

// T is the enum behind one capability set, and convert maps the received text to it. Both an array
// of texts and a single text are accepted, so "a" and ["a"] give the same set. An array item that
// is not a text is logged and skipped without losing the others: ["a", 5, "b"] converts "a" and
// "b" and logs one warning. Items that convert to the same value leave one entry, and an empty
// array leaves the set empty without an error.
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

// Fills a local ReceiverCapability and copies it to receiverCapability_ only at the end, so a
// notification that is rejected or raises an exception on the way leaves the previous capability
// untouched. Problems with basic fields are collected in one string and reject the whole
// notification. Problems found in the encryption and display lists are logged by their own helpers
// and do not add to that string.
void CompositorModuleClient::handleReceiverNotification(const JsonRpcMessage& message)
{
    const Json::Value& params = message.params();
    ReceiverCapability capability;
    std::string error;
    // The readers and the checks below append to the same error string instead of stopping at the
    // first problem, so that one log line can list them together.
    readJsonBool(params, Member::canPlayAudio, capability.canPlayAudio, error);
    readJsonBool(params, Member::canReplaceSource, capability.canReplaceSource, error);
    readJsonBool(params, Member::canRotateSource, capability.canRotateSource, error);
    readJsonUInt(params, Member::maximumFPS, capability.maximumFPS, error);
    // The port is optional: when the member is absent, capability.mediaPort keeps its initial
    // value and no error is recorded.
    if (params.isMember(Member::mediaPort)) {
        const Json::Value& port = params[Member::mediaPort];
        // The range test must come before the cast to 16 bits. For example, 70000 would become
        // 70000 - 65536 = 4464, and 65536 would become 0. Both ends are inclusive, so 1 and 65535
        // pass. The kind test comes first because asUInt raises a logic error for a value it
        // cannot convert, such as -1 or a text.
        if (port.isUInt() && !port.isBool() && port.asUInt() >= kLowestPort && port.asUInt() <= kHighestPort)
            capability.mediaPort = static_cast<uint16_t>(port.asUInt());
        else
            error += " :Invalid mediaPort";
    }
    // On a const value, indexing a missing member yields jsoncpp's null value, so an absent member
    // and an explicit null are treated alike. Source types and layout options are mandatory, and
    // null here adds to the error string. Transitions and encryption types further down may be
    // null and only cause an informational log line.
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
    // The helper gets the whole params object and looks the member up again itself. This test
    // keeps a missing list apart from one of the wrong kind, which the helper logs as a warning.
    if (params[Member::encryptionTypes].isNull())
        platform_->log(LOG_INFO, "[CompositorModuleClient::handleReceiverNotification] no encryption types");
    else
        handleEncryptionInfo(params, capability.encryptions);
    if (!error.empty()) {
        // The body carries the media keys: it is logged masked.
        platform_->log(LOG_ERROR, "[CompositorModuleClient::handleReceiverNotification] %s%s",
                       redactedMessageText(message).c_str(), error.c_str());
        // Returning here means the listener is not called and the last accepted capability stays
        // in force.
        return;
    }
    // Displays are read after the error check, so what their readers report is logged but cannot
    // reject the capability.
    if (!params[Member::displays].isNull())
        handleDisplaysInfo(capability.displays, params);
    CompositorModuleClientEventListener* listener = getEventListener();
    if (!listener) {
        platform_->log(LOG_ERROR, "[CompositorModuleClient::handleReceiverNotification] listener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    // Stored only after the listener is known to exist, and before the call, so that the listener
    // receives the stored member and not the local copy.
    receiverCapability_ = capability;
    listener->receiverNotificationEvent(receiverCapability_);
}

// Appends one EncryptionParams for each array entry, in the order received. A text that could not
// be read is logged, and the entry is still appended with the values it got, so the positions in
// the vector match those in the received array.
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
        // An empty type is not passed to the converter, so encryptionType keeps its initial value
        // when no type was read.
        if (!type.empty())
            encryption.encryptionType = stringToEncryptionType(type);
        readJsonString(entry, Member::encryptionKey, encryption.encryptionKey, error);
        readJsonString(entry, Member::authenticationKey, encryption.authenticationKey, error);
        if (!error.empty())
            platform_->log(LOG_WARNING, "[CompositorModuleClient::handleEncryptionInfo]%s", error.c_str());
        encryptions.push_back(encryption);
    }
}

// Appends one record for each display, in received order, with the sources shown on it nested
// inside. Positions are read as signed numbers and sizes as unsigned ones, so a display may lie at
// a negative position but cannot have a negative width or height.
void CompositorModuleClient::handleDisplaysInfo(std::vector<ReceiverDisplayParams>& displays, const Json::Value& params)
{
    const Json::Value& entries = params[Member::displays];
    if (!entries.isArray()) {
        platform_->log(LOG_WARNING, "[CompositorModuleClient::handleDisplaysInfo] displays is not an array");
        return;
    }
    // The error string is created anew for each entry, so a log line describes one display only.
    // The display is appended even when some of its fields were reported.
    for (const Json::Value& entry : entries) {
        ReceiverDisplayParams display;
        std::string error;
        readJsonString(entry, Member::displayID, display.displayID, error);
        readJsonString(entry, Member::name, display.name, error);
        readJsonInt(entry, Member::positionX, display.positionX, error);
        readJsonInt(entry, Member::positionY, display.positionY, error);
        readJsonUInt(entry, Member::width, display.width, error);
        readJsonUInt(entry, Member::height, display.height, error);
        // Sources are optional. An entry that is neither an object nor null cannot be indexed:
        // jsoncpp raises its logic error, handleNotification logs it, and the stored capability
        // stays as it was.
        if (!entry[Member::sources].isNull())
            handleDisplaySourcesInfo(display.sources, entry[Member::sources]);
        if (!error.empty())
            platform_->log(LOG_ROUTINE, "[CompositorModuleClient::handleDisplaysInfo]%s", error.c_str());
        displays.push_back(display);
    }
}

// Works like handleDisplaysInfo one level deeper: value is the sources array of a single display,
// and each entry is appended in order even if some of its fields were reported. A value that is
// not an array leaves the list empty, while the display that owns it is still kept.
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

// Drops the listed sources from sharedSources_ and then tells the listener. A list that is not an
// array stops the handler before anything changes. An empty array is accepted and still reaches
// the listener, with an empty set.
void CompositorModuleClient::handleSourcesUnsharedNotification(const JsonRpcMessage& message)
{
    const Json::Value& params = message.params();
    const Json::Value& ids = params[Member::sharedSourcesID];
    if (!ids.isArray()) {
        platform_->log(LOG_ERROR, "[CompositorModule: handleSourcesUnsharedNotification]: Invalid params received.");
        return;
    }
    SourcesUnsharedParams unshared;
    // The IDs go into a set, so a repeated one is handled once. An item that is not a text is
    // skipped and the rest still count: ["s1", 3, "s1"] leaves just "s1".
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
    // The table is updated before the listener is looked up, so it matches the receiver even if no
    // listener is set and the handler throws. Erasing an ID that is not in the map does nothing.
    for (const std::string& id : unshared.sharedSourcesID)
        sharedSources_.erase(id);
    CompositorModuleClientEventListener* listener = getEventListener();
    if (!listener)
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    listener->sourcesUnsharedNotificationEvent(unshared);
}

void CompositorModuleClient::handleRequest(const JsonRpcMessage& message)
{
    // A request, unlike a notification, has a sender waiting for an answer. A logic error from the
    // JSON library is therefore logged and also sent back under the request's own id.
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

// Checks the request and hands it to the listener, which is to answer it. With no listener two
// parties must learn of it: the receiver gets an error reply, and the local caller gets the
// exception. The reply has to go first, because the throw ends the handler.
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
    // A shared pointer lets the listener keep the request and answer after this call has returned.
    // The message id is copied into it because the reply must carry the same id to be matched.
    auto request = std::make_shared<IncomingCompositorRequest<RequestSetupSourceParams>>();
    request->params.sharedSourceID = params[Member::sharedSourceID].asString();
    request->module = this;
    request->id = message.id();
    listener->requestSetupSourceEvent(request);
}

// Follows the same steps as handleRequestSetupSourceReq, but the mandatory member is sourceID and
// not sharedSourceID, and the listener is called through a different event.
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
    // A JSON-RPC reply carries an id but no method name, so the caller supplies the name of the
    // original call and the handler is chosen by it. The context is passed on to the listener
    // untouched.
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

// The reply types used by the handlers derive from ErrorParams, so this one helper fills the error
// part of any of them.
void CompositorModuleClient::parseErrorReply(const JsonRpcMessage& reply, ErrorParams& params)
{
    parseErrorObject(reply, params);
}

// Removes the entry for a request id and returns its text, so each entry can be taken once: a
// second call with the same id gives an empty string, as does an unknown id. The text is copied
// before the erase, which destroys the stored string.
std::string CompositorModuleClient::takePending(std::map<JsonRpcID, std::string>& table, const JsonRpcID& id)
{
    auto found = table.find(id);
    if (found == table.end())
        return std::string();
    std::string value = found->second;
    table.erase(found);
    return value;
}

// Links the ID assigned by the receiver to the source named in the request. The reply holds only
// the new sharedSourceID, so the local source is found through pendingSourceIds_ by the reply's
// id. If id 7 is pending for "cam" and the reply brings "s1", sharedSources_["s1"] becomes "cam".
// When no entry is pending, the shared source is still recorded, with an empty source ID.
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
            // A result without a usable ID is presented to the listener as a failure, through the
            // same fields that a real error reply fills.
            result.received = true;
            result.message = " :Invalid sharedSourceID received";
        }
    }
    // Done for success and failure alike, and before the listener check that may throw, so that an
    // answered request leaves no entry behind.
    pendingSourceIds_.erase(reply.id());
    CompositorModuleClientEventListener* listener = getEventListener();
    if (!listener)
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    listener->shareSourceReplyEvent(result, context);
}

// Reads the size the receiver asks for. Each field is checked by itself and good values are kept
// even when another is bad: height 720 with a text as width gives result.height 720 and a message
// containing " :Invalid width ID". The listener must therefore look at received before it uses the
// numbers.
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
        // The padding readers write to a string of their own, which is then added to the message.
        // Anything they report marks the reply as failed, just like a bad height or width.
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

// The pending entry is taken whatever the outcome, but the source leaves sharedSources_ only on
// success. After a refusal it is still shared, and the table must go on saying so.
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

// The shared ID stays the same and only the source behind it changes, so this reply needs both
// pending tables. If id 9 is pending with "s1" and "screen", an OK reply turns
// sharedSources_["s1"] from "cam" into "screen". Both entries are taken before the outcome is
// tested, so a refusal also clears them and leaves the old link in place.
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

// Changes no table: the reply is only reduced to success or failure and passed on. A result that
// is not OK is reported as "NotOK", so the listener sees it in the same form as an error reply.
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

/*
 * Serves the peer's requests and notifications about pointers and keeps one PointerState per
 * started pointer in pointers_. A request is checked, wrapped in a shared holder and handed to the
 * listener; the application answers through startPointerReply or stopPointerReply, and an entry
 * appears or goes only once that reply was sent. Notifications look their pointer up in the map,
 * so positions or shapes that arrive before startPointerReply are logged and dropped. Pointers on
 * a shared source are also made known to the compositor module, and taken out there when they
 * stop. Without a listener, valid start and stop requests are refused with an error.
 */
#include "unifiedprotocol/modules/pointer_module_server.h"

#include "unifiedprotocol/engine/json_readers.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"
#include "unifiedprotocol/modules/compositor_module_server.h"

#include <exception>

namespace unifiedprotocol {

namespace {
constexpr ModuleType kModule = MODULE_POINTER;
namespace Member = PointerNames::Member;
} // namespace

PointerModuleServer::PointerModuleServer(Platform* platform, Protocol* protocol) : Module(platform, protocol)
{
}

// Tells the listener that the module is going away. The listener must therefore still exist at
// this point, or have been cleared with setEventListener(nullptr) before it was destroyed.
PointerModuleServer::~PointerModuleServer()
{
    if (listener_) {
        // A destructor is noexcept by default, so an exception that escaped from the application's
        // callback would end the process through std::terminate.
        try {
            listener_->moduleRemovedEvent();
        } catch (const std::exception& e) {
            platform_->log(LOG_ERROR, "Error received in PointerModuleServer deletion: %s", e.what());
        } catch (...) {
            platform_->log(LOG_ERROR, "Error received in PointerModuleServer deletion");
        }
    } else {
        platform_->log(LOG_ERROR, "~PointerModuleServer:: EventListener not configured");
    }
}

// Stores the raw pointer without taking ownership. Null clears it.
void PointerModuleServer::setEventListener(PointerModuleServerEventListener* listener)
{
    listener_ = listener;
    platform_->log(LOG_INFO, "[PointerModuleServer: setEventListener]: PointerModule EventListener has set");
}

// This role sends replies and notifications but no requests of its own, so there is no response to
// match.
void PointerModuleServer::handleResponse(std::string, const JsonRpcMessage&, void*)
{
}

CompositorModuleServer* PointerModuleServer::getCompositorModule()
{
    // The compositor is looked up on each call and not kept. dynamic_cast passes null through as
    // null, so a missing module and one of another type end in the same branch, and callers must
    // test the result.
    auto* compositor =
        dynamic_cast<CompositorModuleServer*>(protocol_->getOptionalModule(MODULE_COMPOSITOR, ROLE_SERVER));
    if (!compositor)
        platform_->log(LOG_ERROR, "[PointerModuleServer::getCompositorModule]: dynamic cast unsuccessfull");
    return compositor;
}

// Goes through the public sendErrorMessage, so errors found here and errors sent by the
// application leave by the same path.
void PointerModuleServer::sendError(ErrorCodes code, const std::string& message, const JsonRpcID& id)
{
    ErrorParams error;
    error.code = code;
    error.message = message;
    sendErrorMessage(id, error);
}

// The application can also call this to turn down a request, with the id from its holder. It
// leaves pointers_ alone: a refused start gets no entry, and a refused stop keeps the pointer.
void PointerModuleServer::sendErrorMessage(const JsonRpcID& id, const ErrorParams& error)
{
    platform_->log(LOG_INFO, "[PointerModuleServer: sendErrorMessage]: sending Error Message");
    protocol_->sendErrorPacket(error.code, error.message, id);
}

// ---------------------------------------------------------------------------
// Requests

void PointerModuleServer::handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length)
{
    // The binary part is passed on for notifications alone, since a pointer shape is what it
    // carries; the request handlers have no use for it.
    switch (message.getType()) {
    case JSONRPC_REQUEST: handleRequest(message); break;
    case JSONRPC_NOTIFICATION: handleNotification(message, binary, length); break;
    default: platform_->log(LOG_INFO, "[PointerModuleServer: handleMessage]: Invalid MessageType Received"); break;
    }
}

void PointerModuleServer::handleRequest(const JsonRpcMessage& request)
{
    // jsoncpp throws LogicError when a value is used as the wrong type, for instance when isMember
    // is called on params that is an array. Caught here, it becomes an error reply under the id of
    // the request.
    try {
        if (request.method() == PointerNames::Method::startPointer)
            handleStartPointerRequest(request);
        else if (request.method() == PointerNames::Method::stopPointer)
            handleStopPointerRequest(request);
    } catch (const Json::LogicError& e) {
        platform_->log(LOG_ERROR, "[PointerModuleServer: handleRequest]: error in request parsing = %s", e.what());
        sendError(
            ERR_INVALID_PARAMETER_RECEIVED, errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + e.what(), request.id());
    }
}

// Returns normally only when a listener is set, so callers may use listener_ right after it
// without a test of their own.
void PointerModuleServer::refuseWithoutListener(const JsonRpcMessage& request, const char* operation)
{
    if (listener_)
        return;
    platform_->log(LOG_ERROR, "[PointerModuleServer: %s]: _serverEventListener not set", operation);
    // The reply has to go out before the throw, because the exception leaves the handler and the
    // sender would get no answer to this request.
    sendError(ERR_MODULE_LISTENER_NOT_CONFIGURED, errorCodeToString(ERR_MODULE_LISTENER_NOT_CONFIGURED), request.id());
    throw ListenerNotConfiguredError(kModule, UP_LOCATION);
}

// Checks the target and hands the request on; the result is sent later by startPointerReply. Bad
// parameters are answered before the listener is tested, so they get the parameter error even when
// no listener is set.
void PointerModuleServer::handleStartPointerRequest(const JsonRpcMessage& request)
{
    const Json::Value& params = request.params();
    if (!params.isMember(Member::targetType) || !params[Member::targetType].isString()) {
        platform_->log(LOG_ERROR, "[PointerModuleServer: handleStartPointerRequest]: Invalid targetType ");
        sendError(ERR_INVALID_PARAMETER_RECEIVED, errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED), request.id());
        return;
    }
    // Shared ownership lets the application keep the holder after the callback and answer later,
    // with the request id and the target still in it.
    auto holder = std::make_shared<IncomingStartPointer>();
    holder->id = request.id();
    // A text that matches no known type, such as "window", becomes POINTER_TARGET_FULL and is not
    // refused.
    holder->target.targetType = stringToPointerTargetType(params[Member::targetType].asString());
    // A targetID of another JSON type, such as the number 5, counts as absent: it is refused for a
    // shared source and ignored for the other targets.
    const bool hasTextId = params.isMember(Member::targetID) && params[Member::targetID].isString();
    // The id is what startPointerReply later passes to the compositor module to link the pointer
    // to its source, so this target cannot do without it.
    if (holder->target.targetType == POINTER_TARGET_SHARED_SOURCE && !hasTextId) {
        platform_->log(LOG_ERROR,
            "[PointerModuleServer: handleStartPointerRequest]: targetId missing for sharedSourceID targetType");
        sendError(ERR_INVALID_PARAMETER_RECEIVED,
            errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + "invalid type of targetID ", request.id());
        return;
    }
    if (hasTextId)
        holder->target.targetID = params[Member::targetID].asString();
    refuseWithoutListener(request, "handleStartPointerRequest");
    platform_->log(
        LOG_INFO, "[PointerModuleServer: handleStartPointerRequest]: startPointer notification sent to application");
    listener_->startPointerRequestEvent(holder);
}

// The id is not looked up here, and the entry stays in pointers_ until stopPointerReply, so
// positions still reach the listener while the application has not yet answered.
void PointerModuleServer::handleStopPointerRequest(const JsonRpcMessage& request)
{
    const Json::Value& params = request.params();
    if (!params.isMember(Member::pointerID) || !params[Member::pointerID].isString()) {
        platform_->log(LOG_ERROR, "[PointerModuleServer: handleStopPointerRequest]: Invalid pointerID");
        sendError(ERR_INVALID_PARAMETER_RECEIVED, errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED), request.id());
        return;
    }
    refuseWithoutListener(request, "handleStopPointerRequest");
    auto holder = std::make_shared<IncomingStopPointer>();
    holder->id = request.id();
    holder->pointerID = params[Member::pointerID].asString();
    platform_->log(
        LOG_INFO, "[PointerModuleServer: handleStopPointerRequest]: stop pointer notification sent to Apllication");
    listener_->stopPointerRequestEvent(holder);
}

// Sends the result and then records the pointer under pointerID. A null request is ignored, while
// an empty pointerID raises ParameterNotConfiguredError before anything is sent. The request is
// only read, so its holder keeps ownership.
void PointerModuleServer::startPointerReply(IncomingStartPointer* request, const std::string& pointerID)
{
    if (!request)
        return;
    if (pointerID.empty())
        throw ParameterNotConfiguredError(kModule, Member::pointerID, UP_LOCATION);
    JsonRpcMessage reply;
    reply.setType(JSONRPC_RESULT);
    reply.setId(request->id);
    Json::Value result(Json::objectValue);
    result[Member::pointerID] = pointerID;
    reply.setResult(result);
    // The send comes before the bookkeeping: when it fails, JsonError leaves the method with
    // pointers_ and the compositor module unchanged, so no pointer is recorded whose start was not
    // confirmed.
    try {
        protocol_->sendResponseMessage(reply);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[PointerModuleServer: startPointerReply] %s", e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
    // Position and visibility keep their defaults, so the pointer counts as visible at 0, 0 until
    // a notification says otherwise.
    PointerState state;
    state.targetType = request->target.targetType;
    state.targetID = request->target.targetID;
    state.pointerID = pointerID;
    // The assignment replaces an entry of the same id, so using a pointerID again resets its
    // target, position and visibility.
    pointers_[pointerID] = state;
    if (state.targetType == POINTER_TARGET_SHARED_SOURCE) {
        storePointerInCompositorModule(state.targetID, pointerID);
        platform_->log(LOG_INFO, "[PointerModuleServer: startPointerReply]: targetType SharedSourceID reply sent");
    }
}

// Confirms the stop and then forgets the pointer. A failed send raises JsonError before
// deletePointerID, so the entry survives and the pointer goes on receiving positions.
void PointerModuleServer::stopPointerReply(IncomingStopPointer* request)
{
    if (!request)
        return;
    JsonRpcMessage reply;
    reply.setType(JSONRPC_RESULT);
    reply.setId(request->id);
    reply.setResult("OK");
    try {
        protocol_->sendResponseMessage(reply);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[PointerModuleServer: stopPointerReply] %s", e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
    platform_->log(LOG_INFO, "[PointerModuleServer: stopPointerReply]: reply sent for pointer ID = %s",
        request->pointerID.c_str());
    deletePointerID(request->pointerID);
}

// A missing compositor module is logged by getCompositorModule and otherwise passed over: the
// pointer stays in pointers_, only without the link to its source.
void PointerModuleServer::storePointerInCompositorModule(
    const std::string& sharedSourceID, const std::string& pointerID)
{
    if (CompositorModuleServer* compositor = getCompositorModule())
        compositor->addPointerToSharedSource(sharedSourceID, pointerID);
}

// An unknown id is ignored, so a repeated call changes nothing.
void PointerModuleServer::deletePointerID(const std::string& pointerID)
{
    auto found = pointers_.find(pointerID);
    if (found == pointers_.end())
        return;
    // The target type is read from the entry, so this step must stay ahead of the erase, which
    // invalidates found.
    if (found->second.targetType == POINTER_TARGET_SHARED_SOURCE) {
        if (CompositorModuleServer* compositor = getCompositorModule())
            compositor->deletePointerOfSharedSource(pointerID);
    }
    pointers_.erase(found);
}

// Goes out through the same call as the replies, but as a notification without an id, so no answer
// is expected. Failure shows as JsonError and not as false.
bool PointerModuleServer::pointerRemovedNotification(const PointerRemovedParams& removal)
{
    JsonRpcMessage message;
    message.setType(JSONRPC_NOTIFICATION);
    message.setMethod(PointerNames::Method::pointerRemovedNotification);
    Json::Value params(Json::objectValue);
    params[Member::pointerID] = removal.pointerID;
    params[Member::sharedsourcesID] = removal.sharedsourcesID;
    params[Member::reason] = removal.reason;
    message.setParams(params);
    try {
        protocol_->sendResponseMessage(message);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[PointerModuleServer: sendPointerRemovedNotification] %s", e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
    platform_->log(
        LOG_INFO, "[PointerModuleServer: sendPointerRemovedNotification]: Pointer Removed Notification sent");
    return true;
}

// ---------------------------------------------------------------------------
// Positions and shapes

void PointerModuleServer::handleNotification(const JsonRpcMessage& notification, const uint8_t* binary, uint32_t length)
{
    // A notification has no id to answer, so a std::exception raised while it is handled ends in
    // the log and goes no further.
    try {
        if (notification.method() != PointerNames::Method::pointerNotification)
            return;
        // The presence of handle tells the two kinds apart. Without it the message is read as
        // plain coordinates and any binary part is ignored.
        if (notification.params().isMember(Member::handle))
            incomingPointerDescription(notification, binary, length);
        else
            incomingPointerCoordinates(notification);
    } catch (const std::exception& e) {
        platform_->log(
            LOG_ERROR, "[PointerModuleServer: handleNotification]: error in notification parsing = %s", e.what());
    }
}

// Returns null, after logging, when the id is missing, not a string or unknown. Otherwise the
// result points into pointers_; std::map keeps its elements in place on insertion, so it holds
// until that entry is erased.
PointerState* PointerModuleServer::findPointer(const Json::Value& params, const char* operation)
{
    if (!params.isMember(Member::pointerID) || !params[Member::pointerID].isString()) {
        platform_->log(LOG_ERROR, "[PointerModuleServer: %s]: Invalid pointerID", operation);
        return nullptr;
    }
    auto found = pointers_.find(params[Member::pointerID].asString());
    if (found == pointers_.end()) {
        platform_->log(LOG_ERROR, "[PointerModuleServer: %s]: pointerID not found in local end", operation);
        return nullptr;
    }
    return &found->second;
}

// The sender writes only what changed, so a member that is absent keeps the
// value last received for the pointer.
void PointerModuleServer::incomingPointerCoordinates(const JsonRpcMessage& notification)
{
    const Json::Value& params = notification.params();
    PointerState* state = findPointer(params, "incomingPointerCoordinates");
    if (!state)
        return;
    // Filled from the stored state first and then overwritten by the members that came. With 100,
    // 200 stored and only x = 150 received, the listener gets 150, 200 and the old visibility.
    PointerCoordinates coordinates;
    coordinates.pointerID = state->pointerID;
    coordinates.x = state->x;
    coordinates.y = state->y;
    coordinates.visible = state->visible;
    std::string error;
    readJsonInt(params, Member::x, coordinates.x, error);
    readJsonInt(params, Member::y, coordinates.y, error);
    readJsonBool(params, Member::visible, coordinates.visible, error);
    // An invalid member does not stop the update: it is logged, and the event still goes out.
    if (!error.empty())
        platform_->log(LOG_ERROR, "[PointerModuleServer: incomingPointerCoordinates]: invalid parameter receieved: %s",
            error.c_str());
    // Stored before the callback, and state is not touched after it: a listener that calls
    // stopPointerReply from inside the event erases the entry that state points to.
    state->x = coordinates.x;
    state->y = coordinates.y;
    state->visible = coordinates.visible;
    if (!listener_) {
        platform_->log(LOG_ERROR, "[PointerModuleServer: incomingPointerCoordinates]: _serverEventListener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    listener_->pointerCoordinatesEvent(coordinates);
}

// Merges like incomingPointerCoordinates, but only position and visibility come from the stored
// state. Handle, hot spot, shadow and sizes start from the defaults of PointerInfo, because
// PointerState does not keep them, so a sender that leaves out showShadow gets true whatever it
// sent before.
void PointerModuleServer::incomingPointerDescription(
    const JsonRpcMessage& notification, const uint8_t* binary, uint32_t length)
{
    const Json::Value& params = notification.params();
    PointerState* state = findPointer(params, "incomingPointerDescription");
    if (!state)
        return;
    PointerInfo info;
    info.pointerID = state->pointerID;
    info.x = state->x;
    info.y = state->y;
    info.visible = state->visible;
    std::string error;
    readJsonBool(params, Member::containsCursorDescription, info.containsCursorDescription, error);
    readJsonBool(params, Member::visible, info.visible, error);
    readJsonUInt(params, Member::handle, info.handle, error);
    readJsonInt(params, Member::x, info.x, error);
    readJsonInt(params, Member::y, info.y, error);
    readJsonInt(params, Member::hotSpotX, info.hotSpotX, error);
    readJsonInt(params, Member::hotSpotY, info.hotSpotY, error);
    readJsonUInt(params, Member::sizeANDComponent, info.sizeANDComponent, error);
    readJsonUInt(params, Member::sizeColorComponent, info.sizeColorComponent, error);
    readJsonUInt(params, Member::sizeXORComponent, info.sizeXORComponent, error);
    readJsonBool(params, Member::showShadow, info.showShadow, error);
    if (!error.empty())
        platform_->log(LOG_ERROR, "[PointerModuleServer: incomingPointerDescription]: invalid parameters received = %s",
            error.c_str());
    // The bytes are looked at only when the message announces a shape. If they do not match the
    // sizes, the notification is dropped before the state is written, so its position is not taken
    // over either.
    if (info.containsCursorDescription) {
        platform_->log(LOG_INFO, "[PointerModuleServer: incomingPointerDescription]: pointer has new description");
        if (!extractPointerBinary(info, binary, length)) {
            platform_->log(LOG_ERROR, "[PointerModuleServer: incomingPointerDescription]: wrong binary received");
            return;
        }
    }
    state->x = info.x;
    state->y = info.y;
    state->visible = info.visible;
    if (!listener_) {
        platform_->log(LOG_ERROR, "[PointerModuleServer: incomingPointerDescription]: _serverEventListener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    listener_->pointerDescriptionEvent(info);
}

// Splits the packet into three blocks that lie back to back: colour, AND, XOR. Nothing is copied,
// so the pointers set in info are valid only as long as the packet is.
bool PointerModuleServer::extractPointerBinary(PointerInfo& info, const uint8_t* binary, uint32_t length)
{
    if (!binary || length == 0) {
        // No shape travelled: the blocks stay unset, and so that nobody reads
        // from them their sizes say so too.
        platform_->log(LOG_INFO, "[PointerModuleServer: extractPointerBinary]: binary length is zero");
        info.sizeColorComponent = info.sizeANDComponent = info.sizeXORComponent = 0;
        return true;
    }
    // Added up in 64 bits, because the sizes come from the peer. In 32 bits, 4294967295 + 1 + 16
    // would wrap to 16 and match a packet of 16 bytes, with block pointers far outside it.
    const uint64_t total =
        uint64_t(info.sizeColorComponent) + uint64_t(info.sizeANDComponent) + uint64_t(info.sizeXORComponent);
    if (total != length) {
        platform_->log(LOG_ERROR, "[PointerModuleServer: extractPointerBinary]: size of actual binary is incorrect");
        return false;
    }
    // With sizes 4096, 128 and 128 the packet must have 4352 bytes, and the blocks start at
    // offsets 0, 4096 and 4224. A block of size 0 still gets a pointer that is not null, so
    // readers have to go by the size.
    info.colorComponent = binary;
    info.andComponent = binary + info.sizeColorComponent;
    info.xorComponent = binary + info.sizeColorComponent + info.sizeANDComponent;
    return true;
}

} // namespace unifiedprotocol

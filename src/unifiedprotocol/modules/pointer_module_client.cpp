/*
 * Drives remote pointers over JSON-RPC: requests that create or end one, and notifications that
 * move, show or reshape it. A start request is remembered under its request id; the reply brings
 * the pointerID, which enters the pointer into pointers_, and setPointer, setPointerCoordinates
 * and stopPointer work only on IDs found there. The first shape must go through setPointer,
 * because setPointerCoordinates refuses a pointer without a recorded handle. An "OK" stop reply or
 * a removal notification from the receiver takes the pointer out again. Pointers on a shared
 * source are also linked and unlinked in the compositor module, and outcomes reach the application
 * through the listener.
 */
#include "unifiedprotocol/modules/pointer_module_client.h"

#include "unifiedprotocol/engine/json_readers.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"
#include "unifiedprotocol/modules/compositor_module_client.h"

#include <cstring>
#include <exception>
#include <vector>

namespace unifiedprotocol {

namespace {
constexpr ModuleType kModule = MODULE_POINTER;
namespace Member = PointerNames::Member;
} // namespace

PointerModuleClient::PointerModuleClient(Platform* platform, Protocol* protocol) : Module(platform, protocol)
{
}

// Tells the listener that the module is going away. The listener is a raw pointer that is not
// owned here, so it must outlive this object or be cleared with setEventListener(nullptr) first.
PointerModuleClient::~PointerModuleClient()
{
    if (listener_) {
        // Destructors are noexcept by default, so an exception escaping from the application's
        // callback would terminate the process. Both handlers are needed: the second takes
        // whatever does not derive from std::exception.
        try {
            listener_->moduleRemovedEvent();
        } catch (const std::exception& e) {
            platform_->log(LOG_ERROR, "Error received in PointerModuleClient deletion: %s", e.what());
        } catch (...) {
            platform_->log(LOG_ERROR, "Error received in PointerModuleClient deletion");
        }
    } else {
        platform_->log(LOG_ERROR, "~PointerModuleClient:: EventListener not configured");
    }
}

// Replaces any earlier listener without notifying it. Null is accepted and makes later
// startPointer and stopPointer calls throw.
void PointerModuleClient::setEventListener(PointerModuleClientEventListener* listener)
{
    listener_ = listener;
    platform_->log(LOG_INFO, "[PointerModuleClient: setEventListener]: PointerModuleClient EventListener has set");
}

// Guards the two calls that expect a reply, so that no request goes out while nobody is there to
// receive its result. The operation name only serves the log line.
void PointerModuleClient::validateEventListener(const char* operation)
{
    if (!listener_) {
        platform_->log(LOG_ERROR, "[PointerModuleClient: %s]: _eventListener not set", operation);
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
}

// Looks the compositor up on each call instead of caching it. Null comes back when the module is
// absent or is not a CompositorModuleClient, since dynamic_cast maps both to null; callers must
// check.
CompositorModuleClient* PointerModuleClient::getCompositorModule()
{
    auto* compositor =
        dynamic_cast<CompositorModuleClient*>(protocol_->getOptionalModule(MODULE_COMPOSITOR, ROLE_CLIENT));
    if (!compositor)
        platform_->log(LOG_ERROR, "[Protocol::getCompositorModule]: dynamic cast unsuccessfull");
    return compositor;
}

// ---------------------------------------------------------------------------
// Starting and stopping

void PointerModuleClient::startPointer(const PointerTarget& target, void* context)
{
    // All checks run before anything is sent, so a rejected target leaves neither a request on the
    // wire nor an entry in startRequests_.
    validateEventListener("startPointer");
    JsonRpcMessage message;
    message.setType(JSONRPC_REQUEST);
    message.setMethod(PointerNames::Method::startPointer);
    Json::Value params(Json::objectValue);
    // A shared source is the one target that needs an ID, a compositor module and a source known
    // to that module. For the other target types the ID is optional and is passed on unchecked.
    if (target.targetType == POINTER_TARGET_SHARED_SOURCE) {
        if (target.targetID.empty()) {
            platform_->log(
                LOG_ERROR, "[PointerModuleClient: startPointer]: For sharedSource targetType, targetID not set");
            throw ParameterNotConfiguredError(kModule, "sharedSourceID", UP_LOCATION);
        }
        CompositorModuleClient* compositor = getCompositorModule();
        if (!compositor) {
            platform_->log(LOG_ERROR, "[PointerModuleClient: startPointer]: CompositorModule is not set");
            throw DependentModuleNotConfiguredError(kModule, MODULE_COMPOSITOR, UP_LOCATION);
        }
        // Asking the compositor first turns an unknown source into a local InvalidParameterError
        // instead of a round trip to the receiver.
        if (!compositor->doesSharedSourceIDExist(target.targetID)) {
            platform_->log(LOG_ERROR,
                "[PointerModuleClient: startPointer]: start pointer request for sharedSourceID does not exist");
            throw InvalidParameterError(kModule, "sharedSourceID", target.targetID, UP_LOCATION);
        }
        params[Member::targetType] = pointerTargetTypeToString(POINTER_TARGET_SHARED_SOURCE);
        params[Member::targetID] = target.targetID;
    } else {
        params[Member::targetType] = pointerTargetTypeToString(target.targetType);
        // An empty ID is left out of the message altogether rather than sent as an empty string.
        if (!target.targetID.empty())
            params[Member::targetID] = target.targetID;
    }
    message.setParams(params);
    try {
        // The id exists only once the request has been sent. It is the key under which
        // handleStartPointerReply finds the target again, because only the pointerID is read from
        // the reply. If sending throws a JsonRpcException, nothing is recorded and the caller gets
        // a JsonError.
        const JsonRpcID id = protocol_->sendRequestMessage(message, this, context);
        startRequests_[id] = target;
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[PointerModuleClient: startPointer] %s", e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
}

// Only asks for the stop: the pointer stays in pointers_ and can still be moved until the receiver
// answers "OK". An empty ID and an unregistered one raise different errors, and in both cases
// nothing is sent.
void PointerModuleClient::stopPointer(const std::string& pointerID, void* context)
{
    validateEventListener("stopPointer");
    if (pointerID.empty()) {
        platform_->log(LOG_ERROR, "[PointerModuleClient: stopPointer]: pointerID must be set");
        throw ParameterNotConfiguredError(kModule, Member::pointerID, UP_LOCATION);
    }
    if (!pointers_.count(pointerID)) {
        platform_->log(LOG_INFO, "[PointerModuleClient: stopPointer] pointerID = %s not registerd", pointerID.c_str());
        throw InvalidParameterError(kModule, Member::pointerID, pointerID, UP_LOCATION);
    }
    JsonRpcMessage message;
    message.setType(JSONRPC_REQUEST);
    message.setMethod(PointerNames::Method::stopPointer);
    Json::Value params(Json::objectValue);
    params[Member::pointerID] = pointerID;
    message.setParams(params);
    try {
        const JsonRpcID id = protocol_->sendRequestMessage(message, this, context);
        // Keeps the pointerID for the reply, whose result is just a status string and does not say
        // which pointer was stopped.
        stopRequests_[id] = pointerID;
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[PointerModuleClient: stopPointer] %s", e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
    platform_->log(LOG_INFO, "[PointerModuleClient: stopPointer] stop pointer request send with pointerID = %s",
        pointerID.c_str());
}

// ---------------------------------------------------------------------------
// Position and shape

bool PointerModuleClient::doesHandleExist(const std::string& pointerID, uint32_t handle) const
{
    // Uses find rather than operator[], which would insert an empty handle set for each pointer
    // asked about and could not be called from a const method.
    auto found = handles_.find(pointerID);
    return found != handles_.end() && found->second.count(handle) != 0;
}

void PointerModuleClient::addHandle(const std::string& pointerID, uint32_t handle)
{
    // Here operator[] is wanted: it creates the set on a pointer's first handle. Adding a handle
    // twice changes nothing, because the container is a set.
    handles_[pointerID].insert(handle);
    platform_->log(LOG_INFO, "[PointerModuleClient: addHandle]: handle added = %u with pointer ID = %s", handle,
        pointerID.c_str());
}

// Resolves the ID to its registered state and leaves the rest to setPointerInfo. A pointer is
// found here only after its start reply has been processed, so calling this straight after
// startPointer throws InvalidParameterError.
void PointerModuleClient::setPointer(const PointerInfo& info)
{
    if (info.pointerID.empty()) {
        platform_->log(LOG_ERROR, "[PointerModuleClient: addPointer]: pointerID must be set using startPointer");
        throw ParameterNotConfiguredError(kModule, Member::pointerID, UP_LOCATION);
    }
    auto found = pointers_.find(info.pointerID);
    if (found == pointers_.end()) {
        platform_->log(LOG_ERROR, "[PointerModuleClient: addPointer]: pointerId must be set");
        throw InvalidParameterError(kModule, Member::pointerID, info.pointerID, UP_LOCATION);
    }
    setPointerInfo(found->second, info);
}

// The state takes the new position only once the notification went out, so a
// refused call leaves the pointer as it was.
void PointerModuleClient::setPointerInfo(PointerState& state, const PointerInfo& info)
{
    // Position and visibility are sent as differences from the last state sent. Moving from (100,
    // 50) to (120, 50) with visibility unchanged puts x = 120 in the message but neither y nor
    // visible; pointerID and handle are always included.
    Json::Value params(Json::objectValue);
    params[Member::pointerID] = state.pointerID;
    if (info.x != state.x)
        params[Member::x] = info.x;
    if (info.y != state.y)
        params[Member::y] = info.y;
    if (info.visible != state.visible)
        params[Member::visible] = info.visible;

    // A handle not sent before for this pointer must bring its shape. The one exception is handle
    // 0 with visible false, which hides the pointer without any shape. For example, handle 7 needs
    // a description the first time and can be sent by number alone afterwards.
    if ((info.handle != 0 || info.visible) && !doesHandleExist(state.pointerID, info.handle) &&
        !info.containsCursorDescription) {
        platform_->log(LOG_ERROR, "[PointerModuleClient: setPointerInfo]: new handle should have description");
        throw InvalidParameterError(kModule, Member::containsCursorDescription, "false",
            "New handle must have cursor description", UP_LOCATION);
    }
    params[Member::handle] = info.handle;
    if (info.containsCursorDescription) {
        // The sum is taken in 64 bits so that large sizes cannot wrap. In 32 bits, 4294967295 + 1
        // would give 0; here it gives 4294967296 and is refused by the limit below, which exists
        // because the length is passed on as a uint32_t.
        const uint64_t total =
            uint64_t(info.sizeColorComponent) + uint64_t(info.sizeANDComponent) + uint64_t(info.sizeXORComponent);
        // A block may be null only if its size is 0; a non-zero size with a null block would make
        // the copies below read from null.
        const bool missingBlock = (info.sizeColorComponent && !info.colorComponent) ||
            (info.sizeANDComponent && !info.andComponent) || (info.sizeXORComponent && !info.xorComponent);
        if (total == 0 || total > UINT32_MAX || missingBlock)
            throw InvalidParameterError(kModule, "Invalid Binary Data", std::to_string(total), UP_LOCATION);
        // The three sizes go into the JSON because the binary part carries no lengths of its own;
        // they are what tells the blocks apart.
        params[Member::containsCursorDescription] = true;
        params[Member::hotSpotX] = info.hotSpotX;
        params[Member::hotSpotY] = info.hotSpotY;
        params[Member::sizeANDComponent] = info.sizeANDComponent;
        params[Member::sizeColorComponent] = info.sizeColorComponent;
        params[Member::sizeXORComponent] = info.sizeXORComponent;
        params[Member::showShadow] = info.showShadow;
        // Colour component, AND mask and XOR mask back to back, no header.
        std::vector<uint8_t> shape(static_cast<size_t>(total));
        // The write position moves forward by each block copied, and empty blocks are skipped so
        // that memcpy never sees their possibly null pointer. With sizes of 4096 for colour, 128
        // for AND and 0 for XOR, the AND mask starts at offset 4096 and the buffer is 4224 bytes
        // long.
        uint8_t* at = shape.data();
        if (info.sizeColorComponent)
            at = static_cast<uint8_t*>(std::memcpy(at, info.colorComponent, info.sizeColorComponent)) +
                info.sizeColorComponent;
        if (info.sizeANDComponent)
            at = static_cast<uint8_t*>(std::memcpy(at, info.andComponent, info.sizeANDComponent)) +
                info.sizeANDComponent;
        if (info.sizeXORComponent)
            std::memcpy(at, info.xorComponent, info.sizeXORComponent);
        sendPointerNotification(params, shape.data(), uint32_t(total));
        // Recorded only after the send returned. If it threw, the handle stays unknown and the
        // next call must supply the description again.
        addHandle(state.pointerID, info.handle);
    } else {
        sendPointerNotification(params, nullptr, 0);
    }
    state.x = info.x;
    state.y = info.y;
    state.visible = info.visible;
}

// Moves, shows or hides a pointer without touching its shape; unlike setPointer, the message
// carries no handle. At least one handle must have been recorded for the pointer, so that a shape
// has been sent for it before.
void PointerModuleClient::setPointerCoordinates(const PointerCoordinates& coordinates)
{
    if (coordinates.pointerID.empty()) {
        platform_->log(
            LOG_ERROR, "[PointerModuleClient: setPointerCoordinates]: pointerID must be set using startPointer");
        throw ParameterNotConfiguredError(kModule, Member::pointerID, UP_LOCATION);
    }
    // This check comes before the lookup in pointers_, so an ID that was never started is reported
    // as having no handle.
    auto handles = handles_.find(coordinates.pointerID);
    if (handles == handles_.end() || handles->second.empty()) {
        platform_->log(LOG_ERROR, "[PointerModuleClient: setPointerCoordinates]: No handle attcahed to this pointer");
        throw InvalidParameterError(
            kModule, Member::pointerID, coordinates.pointerID, "No handle attcahed to this pointer", UP_LOCATION);
    }
    auto found = pointers_.find(coordinates.pointerID);
    if (found == pointers_.end()) {
        platform_->log(LOG_ERROR, "[PointerModuleClient: setPointerCoordinates]: pointerId must be set");
        throw InvalidParameterError(kModule, Member::pointerID, coordinates.pointerID, UP_LOCATION);
    }
    PointerState& state = found->second;
    Json::Value params(Json::objectValue);
    params[Member::pointerID] = coordinates.pointerID;
    // The same difference scheme as in setPointerInfo. If nothing changed, a notification holding
    // only the pointerID is still sent.
    if (coordinates.x != state.x)
        params[Member::x] = coordinates.x;
    if (coordinates.y != state.y)
        params[Member::y] = coordinates.y;
    if (coordinates.visible != state.visible)
        params[Member::visible] = coordinates.visible;
    sendPointerNotification(params, nullptr, 0);
    // Updated after the send for the same reason as in setPointerInfo: a failed notification must
    // not count as the receiver's known position, or the next difference would omit a field that
    // never arrived.
    state.x = coordinates.x;
    state.y = coordinates.y;
    state.visible = coordinates.visible;
}

// Common exit for both pointer updates. Transport failures surface as JsonError, which keeps the
// callers from reaching their state updates. Being a notification, the message gets no reply and
// leaves nothing to track.
void PointerModuleClient::sendPointerNotification(const Json::Value& params, const uint8_t* binary, uint32_t length)
{
    JsonRpcMessage message;
    message.setType(JSONRPC_NOTIFICATION);
    message.setMethod(PointerNames::Method::pointerNotification);
    message.setParams(params);
    try {
        // The binary overload is chosen only if there is both a buffer and a length; plain moves
        // go out as JSON alone.
        if (binary && length)
            protocol_->sendResponseMessage(message, binary, length);
        else
            protocol_->sendResponseMessage(message);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[PointerModuleClient: sendPointerNotification] %s", e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
}

// ---------------------------------------------------------------------------
// Replies

void PointerModuleClient::handleResponse(std::string method, const JsonRpcMessage& reply, void* context)
{
    // Dispatches on the method name of the original request. A std::exception from a handler,
    // including one thrown by the application's listener callback, ends here as a log line and
    // does not reach the caller.
    platform_->log(LOG_INFO, "[PointerModuleClient: handleResponse]:  Response received");
    try {
        if (method == PointerNames::Method::startPointer) {
            platform_->log(LOG_INFO, "[PointerModuleClient: handleResponse]: startPointer response received");
            handleStartPointerReply(reply, context);
        } else if (method == PointerNames::Method::stopPointer) {
            handleStopPointerReply(reply, context);
        }
    } catch (const std::exception& e) {
        platform_->log(LOG_ERROR, "[PointerModuleClient: handleResponse]: error in response parsing = %s", e.what());
    }
}

void PointerModuleClient::parseErrorReply(const JsonRpcMessage& reply, ErrorParams& error)
{
    parseErrorObject(reply, error);
    platform_->log(LOG_INFO, "[PointerModule: parseErrorReply]: code = %d", int(error.code));
    platform_->log(LOG_INFO, "[PointerModule: parseErrorReply]: Error message = %s", error.message.c_str());
}

// Registers the new pointer, then reports to the application. An error reply skips registration
// but still reaches the listener, with the error fields filled in.
void PointerModuleClient::handleStartPointerReply(const JsonRpcMessage& reply, void* context)
{
    StartPointerReplyParams record;
    if (reply.getType() == JSONRPC_ERROR) {
        platform_->log(LOG_ROUTINE, "[PointerModuleClient: handleStartPointerReply]: error reply received");
        parseErrorReply(reply, record);
    } else {
        const Json::Value& result = reply.result();
        if (!result.isObject() || !result.isMember(Member::pointerID) || !result[Member::pointerID].isString()) {
            platform_->log(LOG_ERROR, "[PointerModuleClient: handleStartPointerReply]: Invalid startPointer response");
            // An unusable result ends the request here: its entry is dropped, no pointer is
            // registered and the listener is not called.
            startRequests_.erase(reply.id());
            return;
        }
        record.pointerID = result[Member::pointerID].asString();
        platform_->log(LOG_INFO, "[PointerModuleClient: handleStartPointerReply]: pointerID received = %s",
            record.pointerID.c_str());
        auto request = startRequests_.find(reply.id());
        // Takes a copy, falling back to a default-constructed target when no request was recorded
        // under this id.
        const PointerTarget target = request == startRequests_.end() ? PointerTarget() : request->second;
        // An ID that is already registered keeps its state, so its last sent position is not
        // reset.
        if (!pointers_.count(record.pointerID)) {
            PointerState state;
            state.targetType = target.targetType;
            state.targetID = target.targetID;
            state.pointerID = record.pointerID;
            pointers_[record.pointerID] = state;
        }
        if (target.targetType == POINTER_TARGET_SHARED_SOURCE)
            storePointerInCompositorModule(target.targetID, record.pointerID);
    }
    // Done on success and on error alike, so answered requests do not pile up. It comes before the
    // callback, which may therefore start another pointer straight away.
    startRequests_.erase(reply.id());
    if (!listener_) {
        platform_->log(LOG_WARNING, "[PointerModuleClient: handleStartPointerReply]: _eventListener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    platform_->log(LOG_INFO, "[PointerModuleClient: handleStartPointerReply]: startPointer Reply Received");
    listener_->startPointerReplyEvent(record, context);
}

// Links the pointer to its source in the compositor; deletePointerID undoes this. Without a
// compositor module the link is skipped and the pointer stays registered.
void PointerModuleClient::storePointerInCompositorModule(
    const std::string& sharedSourceID, const std::string& pointerID)
{
    if (CompositorModuleClient* compositor = getCompositorModule()) {
        compositor->addPointerToSharedSource(sharedSourceID, pointerID);
        platform_->log(
            LOG_INFO, "[PointerModuleClient: storePointerInCompositorModule]: associate pointerID with sharedSourceID");
    }
}

// Forgets the pointer only if the receiver confirms. After an error reply it stays registered, so
// stopPointer can be called for it again.
void PointerModuleClient::handleStopPointerReply(const JsonRpcMessage& reply, void* context)
{
    ErrorParams error;
    if (reply.getType() == JSONRPC_ERROR) {
        platform_->log(LOG_ROUTINE, "[PointerModuleClient: handleStopPointerReply]: error reply received");
        parseErrorReply(reply, error);
    } else {
        const Json::Value& result = reply.result();
        if (result.isString()) {
            platform_->log(LOG_ERROR, "[PointerModuleClient: handleStopPointerReply]: Reply received = %s",
                result.asString().c_str());
        } else {
            platform_->log(LOG_ERROR, "[PointerModuleClient: handleStopPointerReply]: Invalid stopPointer response");
        }
        // Only the exact string "OK" counts as success. Any other result, whether another string
        // or not a string at all, is reported to the listener as an error through the received
        // flag.
        if (result.isString() && result.asString() == "OK") {
            auto request = stopRequests_.find(reply.id());
            // The ID is handed over by reference into the map entry, so the entry may be erased
            // only after deletePointerID has returned.
            if (request != stopRequests_.end() && !request->second.empty())
                deletePointerID(request->second);
        } else {
            error.received = true;
        }
    }
    stopRequests_.erase(reply.id());
    if (!listener_) {
        platform_->log(LOG_WARNING, "[PointerModuleClient: handleStopPointerReply]: _eventListener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    platform_->log(
        LOG_INFO, "[PointerModuleClient: handleStopPointerReply]: stopPointer Reply notified to application");
    listener_->stopPointerReplyEvent(error, context);
}

// Does nothing for an ID that is not registered, so a stop reply and a removal notification for
// the same pointer may arrive in either order.
void PointerModuleClient::deletePointerID(const std::string& pointerID)
{
    auto found = pointers_.find(pointerID);
    if (found == pointers_.end())
        return;
    // The target type is read from the entry and the compositor link removed before the entry
    // itself is erased, since erasing invalidates the iterator.
    if (found->second.targetType == POINTER_TARGET_SHARED_SOURCE) {
        if (CompositorModuleClient* compositor = getCompositorModule())
            compositor->deletePointerOfSharedSource(pointerID);
    }
    pointers_.erase(found);
}

// ---------------------------------------------------------------------------
// Notifications from the receiver

void PointerModuleClient::handleMessage(const JsonRpcMessage& message, const uint8_t*, uint32_t)
{
    // Replies arrive through handleResponse, so only notifications are expected here. A binary
    // payload is ignored.
    if (message.getType() == JSONRPC_NOTIFICATION)
        handleNotification(message);
    else
        platform_->log(LOG_INFO, "[PointerModuleClient: handleMessage]: Invalid MessageType Received");
}

void PointerModuleClient::handleNotification(const JsonRpcMessage& notification)
{
    platform_->log(LOG_INFO, "[PointerModuleClient: handleNotification] : New Notification");
    try {
        // Other notification methods are dropped without an error.
        if (notification.method() == PointerNames::Method::pointerRemovedNotification)
            handlePointerRemovedNotification(notification);
    } catch (const std::exception& e) {
        platform_->log(
            LOG_ERROR, "[PointerModuleClient: handleNotification]: error in notification parsing = %s", e.what());
    }
}

// Handles a removal decided by the receiver. Missing or unreadable fields are logged but do not
// stop the processing: the pointer is deleted if its ID is known, and the listener is told in any
// case.
void PointerModuleClient::handlePointerRemovedNotification(const JsonRpcMessage& notification)
{
    PointerRemovedParams params;
    std::string error;
    readJsonString(notification.params(), Member::pointerID, params.pointerID, error);
    readJsonString(notification.params(), Member::sharedsourcesID, params.sharedsourcesID, error);
    readJsonString(notification.params(), Member::reason, params.reason, error);
    if (!error.empty())
        platform_->log(LOG_ERROR, "[PointerModule: handlePointerRemovedNotification]: %s", error.c_str());
    // Runs before the callback, so hasPointer already returns false for this ID when the
    // application is notified.
    deletePointerID(params.pointerID);
    if (!listener_) {
        platform_->log(LOG_ERROR, "[PointerModule: handlePointerRemovedNotification]: _clienteventListener not set");
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    platform_->log(LOG_INFO,
        "[PointerModule: handlePointerRemovedNotification]: handlePointerRemovedNotification event sent to "
        "application");
    listener_->pointerRemovedEvent(params);
}

} // namespace unifiedprotocol

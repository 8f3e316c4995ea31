/*
 * Declares the link between the protocol engine and an application's listener. Messages enter
 * through handleMessage and come out as events; the application calls back with startPointerReply,
 * stopPointerReply or sendErrorMessage, using the holder it was given. The methods share the
 * listener and the map of started pointers without a lock, so calls must not overlap between
 * threads.
 */
#pragma once
// The pointer module's server role, the receiver's side: it lets the
// application answer requests to start and stop pointers, takes in their
// positions and shapes, and can remove a pointer on its own.
#include "unifiedprotocol/engine/json_rpc_id.h"
#include "unifiedprotocol/engine/module.h"
#include "unifiedprotocol/modules/pointer_removed_params.h"
#include "unifiedprotocol/modules/pointer_types.h"

#include <map>
#include <memory>
#include <string>

namespace unifiedprotocol {

// A forward declaration is enough here, as the class is only named as a pointer type.
class CompositorModuleServer;

class PointerModuleServer : public Module {
public:
    // A start request waiting for its answer. The target is kept because startPointerReply copies
    // it into the pointer's record.
    struct IncomingStartPointer {
        JsonRpcID id;
        PointerTarget target;
    };
    // A stop request waiting for its answer; stopPointerReply removes the entry with this
    // pointerID.
    struct IncomingStopPointer {
        JsonRpcID id;
        std::string pointerID;
    };

    // Implemented by the application. The events run inside handleMessage, on its caller's thread,
    // except moduleRemovedEvent, which comes from the destructor.
    class PointerModuleServerEventListener {
    public:
        virtual void pointerCoordinatesEvent(const PointerCoordinates& coordinates) = 0;
        // The shape blocks point into the received packet: valid during the call.
        virtual void pointerDescriptionEvent(const PointerInfo& info) = 0;
        virtual void startPointerRequestEvent(std::shared_ptr<IncomingStartPointer> request) = 0;
        virtual void stopPointerRequestEvent(std::shared_ptr<IncomingStopPointer> request) = 0;
        // The last call from this module; the module must not be used once it returns.
        virtual void moduleRemovedEvent() = 0;
        virtual ~PointerModuleServerEventListener() = default;
    };

    PointerModuleServer(Platform* platform, Protocol* protocol);
    ~PointerModuleServer() override;

    using Module::handleMessage;
    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;

    void setEventListener(PointerModuleServerEventListener* listener);
    PointerModuleServerEventListener* getEventListener() const { return listener_; }
    void sendErrorMessage(const JsonRpcID& id, const ErrorParams& error);
    void startPointerReply(IncomingStartPointer* request, const std::string& pointerID);
    void stopPointerReply(IncomingStopPointer* request);
    // Tells the sender that a pointer was removed; true, or raises JsonError.
    virtual bool pointerRemovedNotification(const PointerRemovedParams& params);

    // True from a successful startPointerReply until stopPointerReply for the same id.
    bool hasPointer(const std::string& pointerID) const { return pointers_.count(pointerID) != 0; }

private:
    void handleRequest(const JsonRpcMessage& request);
    void handleStartPointerRequest(const JsonRpcMessage& request);
    void handleStopPointerRequest(const JsonRpcMessage& request);
    void handleNotification(const JsonRpcMessage& notification, const uint8_t* binary, uint32_t length);
    void incomingPointerDescription(const JsonRpcMessage& notification, const uint8_t* binary, uint32_t length);
    void incomingPointerCoordinates(const JsonRpcMessage& notification);
    bool extractPointerBinary(PointerInfo& info, const uint8_t* binary, uint32_t length);
    PointerState* findPointer(const Json::Value& params, const char* operation);
    void deletePointerID(const std::string& pointerID);
    void storePointerInCompositorModule(const std::string& sharedSourceID, const std::string& pointerID);
    CompositorModuleServer* getCompositorModule();
    void refuseWithoutListener(const JsonRpcMessage& request, const char* operation);
    void sendError(ErrorCodes code, const std::string& message, const JsonRpcID& id);

    // Not owned; null until setEventListener is called.
    PointerModuleServerEventListener* listener_ = nullptr;
    // Keyed by pointerID. startPointerReply adds entries, deletePointerID removes them, and the
    // notifications update position and visibility in between.
    std::map<std::string, PointerState> pointers_;
};

} // namespace unifiedprotocol

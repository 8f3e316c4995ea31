/*
 * Keeps the client's view of its pointers and passes results on to one listener. Each pointer is
 * known by the ID from its start reply, and calls that update or stop it are checked against that
 * record. Start and stop finish asynchronously: the caller's context pointer comes back with the
 * matching reply event.
 */
#pragma once
// The pointer module's client role: the sender asks for a pointer on the whole
// screen, a display or one of its shared sources, then streams its position,
// visibility and shape, and stops it. The receiver may remove it on its own.
#include "unifiedprotocol/engine/json_rpc_id.h"
#include "unifiedprotocol/engine/module.h"
#include "unifiedprotocol/modules/pointer_types.h"

#include <map>
#include <set>
#include <string>

namespace unifiedprotocol {

// A forward declaration is enough here, as the header only names pointers to it; the dynamic_cast
// in the source file needs the full type.
class CompositorModuleClient;

class PointerModuleClient : public Module {
public:
    // Implemented by the application and held as a raw, unowned pointer.
    class PointerModuleClientEventListener {
    public:
        virtual void pointerRemovedEvent(const PointerRemovedParams& params) = 0;
        virtual void startPointerReplyEvent(const StartPointerReplyParams& reply, void* context) = 0;
        virtual void stopPointerReplyEvent(const ErrorParams& reply, void* context) = 0;
        // Sent from the module's destructor, so the module must not be used afterwards.
        virtual void moduleRemovedEvent() = 0;
        virtual ~PointerModuleClientEventListener() = default;
    };

    PointerModuleClient(Platform* platform, Protocol* protocol);
    ~PointerModuleClient() override;

    using Module::handleMessage;
    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;

    void setEventListener(PointerModuleClientEventListener* listener);
    PointerModuleClientEventListener* getEventListener() const { return listener_; }

    void startPointer(const PointerTarget& target, void* context);
    // Position, visibility and (with a description) the shape of a pointer.
    void setPointer(const PointerInfo& info);
    void setPointerCoordinates(const PointerCoordinates& coordinates);
    void stopPointer(const std::string& pointerID, void* context);

    // True from a successful start reply until a confirmed stop or a removal by the receiver.
    bool hasPointer(const std::string& pointerID) const { return pointers_.count(pointerID) != 0; }
    bool doesHandleExist(const std::string& pointerID, uint32_t handle) const;

private:
    void handleStartPointerReply(const JsonRpcMessage& reply, void* context);
    void handleStopPointerReply(const JsonRpcMessage& reply, void* context);
    void parseErrorReply(const JsonRpcMessage& reply, ErrorParams& error);
    void sendPointerNotification(const Json::Value& params, const uint8_t* binary, uint32_t length);
    void addHandle(const std::string& pointerID, uint32_t handle);
    void setPointerInfo(PointerState& state, const PointerInfo& info);
    void deletePointerID(const std::string& pointerID);
    void storePointerInCompositorModule(const std::string& sharedSourceID, const std::string& pointerID);
    void handlePointerRemovedNotification(const JsonRpcMessage& notification);
    void handleNotification(const JsonRpcMessage& notification);
    CompositorModuleClient* getCompositorModule();
    void validateEventListener(const char* operation);

    PointerModuleClientEventListener* listener_ = nullptr;
    // Registered pointers by pointerID, each with the position and visibility last sent.
    std::map<std::string, PointerState> pointers_;
    // Pending requests by request id; an entry goes when its reply is handled.
    std::map<JsonRpcID, std::string> stopRequests_;
    std::map<JsonRpcID, PointerTarget> startRequests_;
    // Handles whose shape has been sent, kept per pointerID.
    std::map<std::string, std::set<uint32_t>> handles_;
};

} // namespace unifiedprotocol

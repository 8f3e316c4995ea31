#pragma once
// The client role of the base unit's extension module "vantaboard": it takes
// in the base unit's notification about itself and hands it to its listener.
// It sends nothing. The sender client creates and owns it; the Protocol
// reaches it only by its name.
#include "unifiedprotocol/engine/extension_module.h"
#include "unifiedprotocol/engine/version.h"

#include <string>

namespace unifiedprotocol {

struct BaseUnitNotificationParams {
    std::string baseUnitVersion;
    std::string clientVersion;
    std::string buttonFirmwareVersion;
    std::string roomName;
};

} // namespace unifiedprotocol

class VantaboardClientEventListener {
public:
    virtual void baseUnitNotificationEvent(const unifiedprotocol::BaseUnitNotificationParams& params) = 0;
    virtual ~VantaboardClientEventListener() = default;
};

namespace unifiedprotocol {

class VantaboardModuleClient : public ExtensionModule {
public:
    // The name under which the Protocol knows the module.
    static constexpr const char* kName = "vantaboard";

    VantaboardModuleClient(Platform* platform, Protocol* protocol, int32_t extensionNumber);
    // With the version agreed for the extension (1.0 or 1.1).
    VantaboardModuleClient(Platform* platform, Protocol* protocol, Version version);
    ~VantaboardModuleClient() override;

    using Module::handleMessage;
    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;

    void setEventListener(VantaboardClientEventListener* listener) { listener_ = listener; }
    VantaboardClientEventListener* getEventListener() const { return listener_; }
    Version getVersion() const { return version_; }

private:
    void handleBaseUnitNotification(const JsonRpcMessage& notification);

    VantaboardClientEventListener* listener_ = nullptr;
    Version version_;
};

} // namespace unifiedprotocol

#pragma once
// The base unit's side of the extension module "vantaboard" at the test
// receiver: once a sender sets the extension up, the base unit tells it about
// itself (versions and room name) in one notification.
#include "unifiedprotocol/engine/extension_module.h"

#include <string>

namespace peers {

class BaseUnitRole : public unifiedprotocol::ExtensionModule {
public:
    static constexpr const char* kName = "vantaboard";
    static constexpr const char* kRoomName = "Test room";

    BaseUnitRole(unifiedprotocol::Platform* platform, unifiedprotocol::Protocol* protocol)
        : ExtensionModule(platform, protocol, 0)
    {
    }

    // Sends "vantaboard.baseUnitNotification"; false when it could not go out.
    bool announce();

    using Module::handleMessage;
    // The base unit serves no request of the sender and sends none itself.
    void handleResponse(std::string, const unifiedprotocol::JsonRpcMessage&, void*) override {}
    void handleMessage(const unifiedprotocol::JsonRpcMessage&, const uint8_t*, uint32_t) override {}
};

} // namespace peers

#pragma once
// Placeholder: the module's full behaviour lives with the module. The sender
// client creates it; the Protocol reaches it only by its name "vantaboard".
#include "unifiedprotocol/engine/extension_module.h"

namespace unifiedprotocol {

class VantaboardModuleClient : public ExtensionModule {
public:
    VantaboardModuleClient(Platform* platform, Protocol* protocol, int32_t extensionNumber);
    ~VantaboardModuleClient() override;

    using Module::handleMessage;
    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
};

} // namespace unifiedprotocol

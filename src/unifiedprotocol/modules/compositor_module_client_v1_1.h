#pragma once
// Placeholder: the module's full behaviour lives with the module.
#include "unifiedprotocol/modules/compositor_module_client.h"

namespace unifiedprotocol {

class CompositorModuleClientV1_1 : public CompositorModuleClient {
public:
    CompositorModuleClientV1_1(Platform* platform, Protocol* protocol);
    ~CompositorModuleClientV1_1() override;

    using Module::handleMessage;
    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
};

} // namespace unifiedprotocol

#pragma once
// Placeholder: the module's full behaviour lives with the module.
#include "unifiedprotocol/engine/json_rpc_id.h"
#include "unifiedprotocol/engine/module.h"

namespace unifiedprotocol {

class CompositorModuleServer : public Module {
public:
    CompositorModuleServer(Platform* platform, Protocol* protocol);
    ~CompositorModuleServer() override;

    using Module::handleMessage;
    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
};

} // namespace unifiedprotocol

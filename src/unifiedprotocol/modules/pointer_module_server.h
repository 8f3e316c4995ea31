#pragma once
// Placeholder: the module's full behaviour lives with the module. What the
// compositor's receiver role needs of it is here already.
#include "unifiedprotocol/engine/json_rpc_id.h"
#include "unifiedprotocol/engine/module.h"
#include "unifiedprotocol/modules/pointer_removed_params.h"

namespace unifiedprotocol {

class PointerModuleServer : public Module {
public:
    PointerModuleServer(Platform* platform, Protocol* protocol);
    ~PointerModuleServer() override;

    using Module::handleMessage;
    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;

    // Tells the sender that a pointer was removed; true, or raises JsonError.
    virtual bool pointerRemovedNotification(const PointerRemovedParams& params);
};

} // namespace unifiedprotocol

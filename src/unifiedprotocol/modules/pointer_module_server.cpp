#include "unifiedprotocol/modules/pointer_module_server.h"

#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

PointerModuleServer::PointerModuleServer(Platform* platform, Protocol* protocol) : Module(platform, protocol) {}
PointerModuleServer::~PointerModuleServer() = default;
void PointerModuleServer::handleResponse(std::string, const JsonRpcMessage&, void*) {}
void PointerModuleServer::handleMessage(const JsonRpcMessage&, const uint8_t*, uint32_t) {}

bool PointerModuleServer::pointerRemovedNotification(const PointerRemovedParams& removal)
{
    JsonRpcMessage message;
    message.setType(JSONRPC_NOTIFICATION);
    message.setMethod(PointerNames::Method::pointerRemovedNotification);
    Json::Value params(Json::objectValue);
    params[PointerNames::Member::pointerID] = removal.pointerID;
    params[PointerNames::Member::sharedsourcesID] = removal.sharedsourcesID;
    params[PointerNames::Member::reason] = removal.reason;
    message.setParams(params);
    try {
        protocol_->sendResponseMessage(message);
    } catch (const JsonRpcException& error) {
        platform_->log(LOG_WARNING, "[PointerModuleServer::pointerRemovedNotification] %s", error.getText().c_str());
        throw JsonError(MODULE_POINTER, error.getMessage(), UP_LOCATION);
    }
    return true;
}

} // namespace unifiedprotocol

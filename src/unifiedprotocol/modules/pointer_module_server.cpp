#include "unifiedprotocol/modules/pointer_module_server.h"

namespace unifiedprotocol {

PointerModuleServer::PointerModuleServer(Platform* platform, Protocol* protocol) : Module(platform, protocol) {}
PointerModuleServer::~PointerModuleServer() = default;
void PointerModuleServer::handleResponse(std::string, const JsonRpcMessage&, void*) {}
void PointerModuleServer::handleMessage(const JsonRpcMessage&, const uint8_t*, uint32_t) {}

} // namespace unifiedprotocol

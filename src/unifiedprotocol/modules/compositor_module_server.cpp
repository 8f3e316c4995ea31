#include "unifiedprotocol/modules/compositor_module_server.h"

namespace unifiedprotocol {

CompositorModuleServer::CompositorModuleServer(Platform* platform, Protocol* protocol) : Module(platform, protocol) {}
CompositorModuleServer::~CompositorModuleServer() = default;
void CompositorModuleServer::handleResponse(std::string, const JsonRpcMessage&, void*) {}
void CompositorModuleServer::handleMessage(const JsonRpcMessage&, const uint8_t*, uint32_t) {}

} // namespace unifiedprotocol

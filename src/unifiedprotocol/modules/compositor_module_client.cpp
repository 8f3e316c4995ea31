#include "unifiedprotocol/modules/compositor_module_client.h"

namespace unifiedprotocol {

CompositorModuleClient::CompositorModuleClient(Platform* platform, Protocol* protocol) : Module(platform, protocol) {}
CompositorModuleClient::~CompositorModuleClient() = default;
void CompositorModuleClient::handleResponse(std::string, const JsonRpcMessage&, void*) {}
void CompositorModuleClient::handleMessage(const JsonRpcMessage&, const uint8_t*, uint32_t) {}

} // namespace unifiedprotocol

#include "unifiedprotocol/modules/compositor_module_server_v1_1.h"

namespace unifiedprotocol {

CompositorModuleServerV1_1::CompositorModuleServerV1_1(Platform* platform, Protocol* protocol) : CompositorModuleServer(platform, protocol) {}
CompositorModuleServerV1_1::~CompositorModuleServerV1_1() = default;
void CompositorModuleServerV1_1::handleResponse(std::string, const JsonRpcMessage&, void*) {}
void CompositorModuleServerV1_1::handleMessage(const JsonRpcMessage&, const uint8_t*, uint32_t) {}

} // namespace unifiedprotocol

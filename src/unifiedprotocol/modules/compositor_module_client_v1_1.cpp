#include "unifiedprotocol/modules/compositor_module_client_v1_1.h"

namespace unifiedprotocol {

CompositorModuleClientV1_1::CompositorModuleClientV1_1(Platform* platform, Protocol* protocol) : CompositorModuleClient(platform, protocol) {}
CompositorModuleClientV1_1::~CompositorModuleClientV1_1() = default;
void CompositorModuleClientV1_1::handleResponse(std::string, const JsonRpcMessage&, void*) {}
void CompositorModuleClientV1_1::handleMessage(const JsonRpcMessage&, const uint8_t*, uint32_t) {}

} // namespace unifiedprotocol

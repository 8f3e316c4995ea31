#include "unifiedprotocol/modules/pointer_module_client.h"

namespace unifiedprotocol {

PointerModuleClient::PointerModuleClient(Platform* platform, Protocol* protocol) : Module(platform, protocol) {}
PointerModuleClient::~PointerModuleClient() = default;
void PointerModuleClient::handleResponse(std::string, const JsonRpcMessage&, void*) {}
void PointerModuleClient::handleMessage(const JsonRpcMessage&, const uint8_t*, uint32_t) {}

} // namespace unifiedprotocol

#include "unifiedprotocol/modules/vantaboard_module_client.h"

namespace unifiedprotocol {

VantaboardModuleClient::VantaboardModuleClient(Platform* platform, Protocol* protocol, int32_t extensionNumber)
    : ExtensionModule(platform, protocol, extensionNumber)
{
}
VantaboardModuleClient::~VantaboardModuleClient() = default;
void VantaboardModuleClient::handleResponse(std::string, const JsonRpcMessage&, void*) {}
void VantaboardModuleClient::handleMessage(const JsonRpcMessage&, const uint8_t*, uint32_t) {}

} // namespace unifiedprotocol

#include "unifiedprotocol/modules/resource_module_client.h"

namespace unifiedprotocol {

ResourceModuleClient::ResourceModuleClient(Platform* platform, Protocol* protocol) : Module(platform, protocol) {}
ResourceModuleClient::~ResourceModuleClient() = default;
void ResourceModuleClient::handleResponse(std::string, const JsonRpcMessage&, void*) {}
void ResourceModuleClient::handleMessage(const JsonRpcMessage&, const uint8_t*, uint32_t) {}

} // namespace unifiedprotocol

#include "unifiedprotocol/modules/resource_module_server.h"

namespace unifiedprotocol {

ResourceModuleServer::ResourceModuleServer(Platform* platform, Protocol* protocol) : Module(platform, protocol) {}
ResourceModuleServer::~ResourceModuleServer() = default;
void ResourceModuleServer::handleResponse(std::string, const JsonRpcMessage&, void*) {}
void ResourceModuleServer::handleMessage(const JsonRpcMessage&, const uint8_t*, uint32_t) {}

} // namespace unifiedprotocol

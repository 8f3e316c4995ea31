#include "unifiedprotocol/modules/moderation_module_server.h"

namespace unifiedprotocol {

ModerationModuleServer::ModerationModuleServer(Platform* platform, Protocol* protocol) : Module(platform, protocol) {}
ModerationModuleServer::~ModerationModuleServer() = default;
void ModerationModuleServer::handleResponse(std::string, const JsonRpcMessage&, void*) {}
void ModerationModuleServer::handleMessage(const JsonRpcMessage&, const uint8_t*, uint32_t) {}

} // namespace unifiedprotocol

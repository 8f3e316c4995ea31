#include "unifiedprotocol/modules/moderation_module_client.h"

namespace unifiedprotocol {

ModerationModuleClient::ModerationModuleClient(Platform* platform, Protocol* protocol) : Module(platform, protocol) {}
ModerationModuleClient::~ModerationModuleClient() = default;
void ModerationModuleClient::handleResponse(std::string, const JsonRpcMessage&, void*) {}
void ModerationModuleClient::handleMessage(const JsonRpcMessage&, const uint8_t*, uint32_t) {}

} // namespace unifiedprotocol

#include "unifiedprotocol/modules/white_board_module_client.h"

namespace unifiedprotocol {

WhiteBoardModuleClient::WhiteBoardModuleClient(Platform* platform, Protocol* protocol) : Module(platform, protocol) {}
WhiteBoardModuleClient::~WhiteBoardModuleClient() = default;
void WhiteBoardModuleClient::handleResponse(std::string, const JsonRpcMessage&, void*) {}
void WhiteBoardModuleClient::handleMessage(const JsonRpcMessage&, const uint8_t*, uint32_t) {}

} // namespace unifiedprotocol

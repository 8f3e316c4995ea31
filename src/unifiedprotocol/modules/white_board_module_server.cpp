#include "unifiedprotocol/modules/white_board_module_server.h"

namespace unifiedprotocol {

WhiteBoardModuleServer::WhiteBoardModuleServer(Platform* platform, Protocol* protocol) : Module(platform, protocol) {}
WhiteBoardModuleServer::~WhiteBoardModuleServer() = default;
void WhiteBoardModuleServer::handleResponse(std::string, const JsonRpcMessage&, void*) {}
void WhiteBoardModuleServer::handleMessage(const JsonRpcMessage&, const uint8_t*, uint32_t) {}

} // namespace unifiedprotocol

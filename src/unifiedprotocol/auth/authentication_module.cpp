#include "unifiedprotocol/auth/authentication_module.h"

namespace unifiedprotocol {

AuthenticationModule::AuthenticationModule(Platform* platform, Protocol* protocol) : Module(platform, protocol) {}
AuthenticationModule::~AuthenticationModule() = default;
void AuthenticationModule::handleResponse(std::string, const JsonRpcMessage&, void*) {}
void AuthenticationModule::handleMessage(const JsonRpcMessage&, const uint8_t*, uint32_t) {}

} // namespace unifiedprotocol

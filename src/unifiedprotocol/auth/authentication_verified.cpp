/*
 * Ends the authentication phase: constructing the state swaps the protocol's timers, and from then
 * on only a connect request passes and leads to Connecting. The new state is returned as a raw
 * pointer that is not kept here.
 */
#include "unifiedprotocol/auth/authentication_verified.h"

#include "unifiedprotocol/engine/connecting.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

AuthenticationVerified::AuthenticationVerified(Protocol* protocol) : Authentication(protocol, "AUTHENTICATION_VERIFIED")
{
    protocol->unregisterAuthenticationTimer();
    protocol->registerKeepAliveTimer();
}

bool AuthenticationVerified::passes(const JsonRpcMessage& message) const
{
    return is(message, JSONRPC_REQUEST, ProtocolNames::Method::connect);
}

State* AuthenticationVerified::nextState(const JsonRpcMessage& message) const
{
    return new Connecting(protocol_);
}

} // namespace unifiedprotocol

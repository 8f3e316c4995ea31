/*
 * Lets through only the result of authenticationVerify and then moves to AuthenticationVerified.
 * Creating that state already swaps the protocol's timers, so nextState is not a free query.
 */
#include "unifiedprotocol/auth/authentication_verifying.h"

#include "unifiedprotocol/auth/authentication_verified.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

bool AuthenticationVerifying::passes(const JsonRpcMessage& message) const
{
    return is(message, JSONRPC_RESULT, AuthenticationNames::Method::authenticationVerify);
}

State* AuthenticationVerifying::nextState(const JsonRpcMessage& message) const
{
    return new AuthenticationVerified(protocol_);
}

} // namespace unifiedprotocol

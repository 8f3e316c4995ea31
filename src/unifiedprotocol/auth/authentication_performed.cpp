/*
 * Waits for the authenticationVerify request, reached after a perform reply or directly from a
 * null negotiation, and moves on to AuthenticationVerifying whatever the request holds.
 */
#include "unifiedprotocol/auth/authentication_performed.h"

#include "unifiedprotocol/auth/authentication_verifying.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

bool AuthenticationPerformed::passes(const JsonRpcMessage& message) const
{
    return is(message, JSONRPC_REQUEST, AuthenticationNames::Method::authenticationVerify);
}

State* AuthenticationPerformed::nextState(const JsonRpcMessage& message) const
{
    return new AuthenticationVerifying(protocol_);
}

} // namespace unifiedprotocol

/*
 * Waits for the result of authenticationPerform and then moves to AuthenticationPerformed; the
 * proofs in that result are not examined here, only its kind and method.
 */
#include "unifiedprotocol/auth/authentication_performing.h"

#include "unifiedprotocol/auth/authentication_performed.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

bool AuthenticationPerforming::passes(const JsonRpcMessage& message) const
{
    return is(message, JSONRPC_RESULT, AuthenticationNames::Method::authenticationPerform);
}

State* AuthenticationPerforming::nextState(const JsonRpcMessage& message) const
{
    return new AuthenticationPerformed(protocol_);
}

} // namespace unifiedprotocol

/*
 * Waits, once a box type is agreed, for the authenticationPerform request; that message alone
 * passes, and its content plays no part in moving on to AuthenticationPerforming.
 */
#include "unifiedprotocol/auth/authentication_negotiated.h"

#include "unifiedprotocol/auth/authentication_performing.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

bool AuthenticationNegotiated::passes(const JsonRpcMessage& message) const
{
    return is(message, JSONRPC_REQUEST, AuthenticationNames::Method::authenticationPerform);
}

State* AuthenticationNegotiated::nextState(const JsonRpcMessage& message) const
{
    return new AuthenticationPerforming(protocol_);
}

} // namespace unifiedprotocol

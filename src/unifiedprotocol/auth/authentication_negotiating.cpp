/*
 * Waits for the result of authenticationNegotiation and branches on the box type in it: null leads
 * to AuthenticationPerformed, anything else to AuthenticationNegotiated.
 */
#include "unifiedprotocol/auth/authentication_negotiating.h"

#include "unifiedprotocol/auth/authentication_negotiated.h"
#include "unifiedprotocol/auth/authentication_performed.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

bool AuthenticationNegotiating::passes(const JsonRpcMessage& message) const
{
    return is(message, JSONRPC_RESULT, AuthenticationNames::Method::authenticationNegotiation);
}

State* AuthenticationNegotiating::nextState(const JsonRpcMessage& message) const
{
    // The null box skips the perform exchange.
    const Json::Value& result = message.result();
    // A result that is no object, or has no string boxType, is not rejected here but takes the
    // ordinary perform route.
    if (result.isObject()) {
        const Json::Value& boxType = result["boxType"];
        if (boxType.isString() && boxType.asString() == "null")
            return new AuthenticationPerformed(protocol_);
    }
    return new AuthenticationNegotiated(protocol_);
}

} // namespace unifiedprotocol

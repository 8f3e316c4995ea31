/*
 * Declares the state between the negotiate reply and the perform request, overriding just the
 * message filter and the choice of successor.
 */
#pragma once
#include "unifiedprotocol/auth/authentication.h"

namespace unifiedprotocol {

class AuthenticationNegotiated : public Authentication {
public:
    explicit AuthenticationNegotiated(Protocol* protocol) : Authentication(protocol, "AUTHENTICATION_NEGOTIATED") {}

protected:
    bool passes(const JsonRpcMessage& message) const override;
    State* nextState(const JsonRpcMessage& message) const override;
};

} // namespace unifiedprotocol

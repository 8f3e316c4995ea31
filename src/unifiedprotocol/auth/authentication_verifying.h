/*
 * Declares the state that waits for the authenticationVerify result; constructing it only hands
 * the protocol and a state name to the base.
 */
#pragma once
#include "unifiedprotocol/auth/authentication.h"

namespace unifiedprotocol {

class AuthenticationVerifying : public Authentication {
public:
    explicit AuthenticationVerifying(Protocol* protocol) : Authentication(protocol, "AUTHENTICATION_VERIFYING") {}

protected:
    bool passes(const JsonRpcMessage& message) const override;
    State* nextState(const JsonRpcMessage& message) const override;
};

} // namespace unifiedprotocol

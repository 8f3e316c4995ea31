/*
 * Declares the state before the verify request, where the null route and the perform route of the
 * authentication exchange meet again.
 */
#pragma once
#include "unifiedprotocol/auth/authentication.h"

namespace unifiedprotocol {

class AuthenticationPerformed : public Authentication {
public:
    explicit AuthenticationPerformed(Protocol* protocol) : Authentication(protocol, "AUTHENTICATION_PERFORMED") {}

protected:
    bool passes(const JsonRpcMessage& message) const override;
    State* nextState(const JsonRpcMessage& message) const override;
};

} // namespace unifiedprotocol

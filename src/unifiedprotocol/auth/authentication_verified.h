#pragma once
#include "unifiedprotocol/auth/authentication.h"

namespace unifiedprotocol {

class AuthenticationVerified : public Authentication {
public:
    // Authentication is over: its deadline stops and the keep-alive starts.
    explicit AuthenticationVerified(Protocol* protocol);

protected:
    bool passes(const JsonRpcMessage& message) const override;
    State* nextState(const JsonRpcMessage& message) const override;
};

} // namespace unifiedprotocol

/*
 * Declares the state that holds while a perform request is unanswered, with one fixed successor
 * whatever the result contains.
 */
#pragma once
#include "unifiedprotocol/auth/authentication.h"

namespace unifiedprotocol {

class AuthenticationPerforming : public Authentication {
public:
    explicit AuthenticationPerforming(Protocol* protocol) : Authentication(protocol, "AUTHENTICATION_PERFORMING") {}

protected:
    bool passes(const JsonRpcMessage& message) const override;
    State* nextState(const JsonRpcMessage& message) const override;
};

} // namespace unifiedprotocol

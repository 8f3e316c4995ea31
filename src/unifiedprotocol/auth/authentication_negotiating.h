/*
 * Declares the state that holds while a negotiate request is unanswered; its successor depends on
 * the reply, so nextState reads the message.
 */
#pragma once
#include "unifiedprotocol/auth/authentication.h"

namespace unifiedprotocol {

class AuthenticationNegotiating : public Authentication {
public:
    explicit AuthenticationNegotiating(Protocol* protocol) : Authentication(protocol, "AUTHENTICATION_NEGOTIATING") {}

protected:
    bool passes(const JsonRpcMessage& message) const override;
    State* nextState(const JsonRpcMessage& message) const override;
};

} // namespace unifiedprotocol

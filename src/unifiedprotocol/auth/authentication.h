#pragma once
// Common base of the six authentication states. Each lets exactly one kind and
// method of message pass in either direction and moves on; a failure
// notification passes and then closes the channel; anything else writes the
// bare failure notification and closes the channel.
#include "unifiedprotocol/engine/state.h"

namespace unifiedprotocol {

class Authentication : public State {
public:
    Authentication(Protocol* protocol, std::string name) : State(protocol, std::move(name)) {}

    using State::handleIncomingMessage;
    using State::handleOutgoingMessage;
    void handleIncomingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    int64_t handleOutgoingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    void handleChannelEstablished() override;

protected:
    // The one message that passes this state.
    virtual bool passes(const JsonRpcMessage& message) const = 0;
    // The state that follows once it passed.
    virtual State* nextState(const JsonRpcMessage& message) const = 0;

    // "authentication.authenticationFailedNotification" without params,
    // written past every state.
    void sendFailureNotification();
    void closeChannel();
    void failAndClose();

    static bool isFailureNotification(const JsonRpcMessage& message);
    static bool is(const JsonRpcMessage& message, JsonRpcMessageType type, const std::string& method);
};

} // namespace unifiedprotocol

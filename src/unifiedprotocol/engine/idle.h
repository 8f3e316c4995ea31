#pragma once
// The state of a new Protocol: nothing passes until the channel connects.
#include "unifiedprotocol/engine/state.h"

namespace unifiedprotocol {

class Idle : public State {
public:
    explicit Idle(Protocol* protocol) : State(protocol, "IDLE") {}
    using State::handleIncomingMessage;
    using State::handleOutgoingMessage;
    void handleIncomingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    int64_t handleOutgoingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    void handleChannelEstablished() override;
};

} // namespace unifiedprotocol

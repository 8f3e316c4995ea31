/*
 * Passes "CONNECTING" to State as its name and overrides the handlers for messages in both
 * directions and for the channel event; the using-declarations keep State's other overloads
 * visible, which the overrides would hide.
 */
#pragma once
// protocol.connect is on its way; only its answer passes.
#include "unifiedprotocol/engine/state.h"

namespace unifiedprotocol {

class Connecting : public State {
public:
    explicit Connecting(Protocol* protocol) : State(protocol, "CONNECTING") {}
    using State::handleIncomingMessage;
    using State::handleOutgoingMessage;
    void handleIncomingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    int64_t handleOutgoingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    void handleChannelEstablished() override;
};

} // namespace unifiedprotocol

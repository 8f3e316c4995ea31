/*
 * Declares an end state whose overrides accept nothing and lead to no other state.
 */
#pragma once
// The session is over.
#include "unifiedprotocol/engine/state.h"

namespace unifiedprotocol {

class Completed : public State {
public:
    explicit Completed(Protocol* protocol) : State(protocol, "COMPLETED") {}
    using State::handleIncomingMessage;
    using State::handleOutgoingMessage;
    void handleIncomingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    int64_t handleOutgoingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    void handleChannelEstablished() override;
    // Overridden so that a disconnect is refused too, instead of getting the default handling of
    // State that ChannelEstablished keeps.
    void handleChannelDisconnected() override;
};

} // namespace unifiedprotocol

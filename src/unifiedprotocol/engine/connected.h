#pragma once
// The session runs; the only state that arms a resume when the channel drops.
#include "unifiedprotocol/engine/state.h"

namespace unifiedprotocol {

class Connected : public State {
public:
    explicit Connected(Protocol* protocol) : State(protocol, "CONNECTED") {}
    using State::handleIncomingMessage;
    using State::handleOutgoingMessage;
    void handleIncomingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    int64_t handleOutgoingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    void handleChannelEstablished() override;
    void handleChannelDisconnected() override;
};

} // namespace unifiedprotocol

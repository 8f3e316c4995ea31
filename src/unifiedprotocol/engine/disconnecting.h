#pragma once
// One side has sent protocol.disconnect; only the other side's may follow.
#include "unifiedprotocol/engine/state.h"

namespace unifiedprotocol {

class Disconnecting : public State {
public:
    explicit Disconnecting(Protocol* protocol) : State(protocol, "DISCONNECTING") {}
    using State::handleIncomingMessage;
    using State::handleOutgoingMessage;
    void handleIncomingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    int64_t handleOutgoingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    void handleChannelEstablished() override;
};

} // namespace unifiedprotocol

/*
 * Passes "DISCONNECTED" to State as its name; Disconnecting creates the object and hands it to
 * Protocol::setState once the second disconnect notification, incoming or outgoing, has been
 * accepted.
 */
#pragma once
// Both sides have sent protocol.disconnect.
#include "unifiedprotocol/engine/state.h"

namespace unifiedprotocol {

class Disconnected : public State {
public:
    explicit Disconnected(Protocol* protocol) : State(protocol, "DISCONNECTED") {}
    using State::handleIncomingMessage;
    using State::handleOutgoingMessage;
    void handleIncomingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    int64_t handleOutgoingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    void handleChannelEstablished() override;
};

} // namespace unifiedprotocol

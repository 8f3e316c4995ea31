#pragma once
// The channel was lost and a resume is armed: received messages are dropped,
// nothing can be sent.
#include "unifiedprotocol/engine/state.h"

namespace unifiedprotocol {

class ResumeSession : public State {
public:
    explicit ResumeSession(Protocol* protocol) : State(protocol, "RESUME_SESSION") {}
    using State::handleIncomingMessage;
    using State::handleOutgoingMessage;
    void handleIncomingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    int64_t handleOutgoingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    void handleChannelEstablished() override;
    void handleChannelDisconnected() override;
    void handleResumeSession() override;
    void handleResumeSessionTimeout() override;
};

} // namespace unifiedprotocol

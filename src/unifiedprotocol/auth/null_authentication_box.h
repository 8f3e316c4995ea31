/*
 * Declares a box that goes straight from negotiation to verification. The perform methods have
 * empty bodies, so calling one neither moves the state nor informs the listener, and a caller must
 * not wait for an answer.
 */
#pragma once
// The box of the type "null": no secret; every proof is "OK" or empty.
#include "unifiedprotocol/auth/abstract_authentication_box.h"

namespace unifiedprotocol {

class NullAuthenticationBox : public AbstractAuthenticationBox {
public:
    // The values index the transition rows and the state map, so renumbering a state means
    // changing both. STATE_COUNT is a size, not a state.
    enum State : uint8_t {
        IDLE = 0,
        NEGOTIATION_REPLIED = 1,
        CHALLENGE_ACCEPTED = 2,
        VERIFY_REQUESTED = 3,
        VERIFY_REQUEST_RECEIVED = 4,
        VERIFY_REPLIED = 5,
        VERIFY_REPLY_RECEIVED = 6,
        DONE = 7,
        FAILED = 8,
        STATE_COUNT = 9,
    };

    NullAuthenticationBox() : AbstractAuthenticationBox(STATE_COUNT) {}

    void negotiationRequested() override;
    void sendVerifyRequest() override;
    void sendVerifyReply() override;
    void sendPerformRequest() override {}
    void sendPerformReply() override {}
    void verifyRequestReceived(std::string clientAuthVerify) override;
    void verifyReplyReceived(std::string serverAuthVerify) override;
    void negotiateReplyReceived(std::string serverChallenge, std::string messageAuth) override;
    void performRequestReceived(std::string, std::string, std::string, std::string) override {}
    void performReplyReceived(std::string, std::string, std::string) override {}

protected:
    const StateAction* getStateMap() const override;
};

} // namespace unifiedprotocol

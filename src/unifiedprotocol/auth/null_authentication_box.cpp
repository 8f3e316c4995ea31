/*
 * Runs the handshake without computing any digest, so each call fires its event and informs the
 * listener before returning. The rows let a client walk the states 0, 2, 3, 6, 7 and a server 0,
 * 1, 4, 5, 7. A refused event still reaches the listener, as false, an empty text or an empty
 * member set, so the other side of the call is not left waiting.
 */
#include "unifiedprotocol/auth/null_authentication_box.h"

namespace unifiedprotocol {

namespace {

// Rows: the next state for each state 0..7, then the entry the failed state reads.
const uint8_t kNegotiationRequested[] = {1, 1, 8, 8, 8, 8, 8, 8, 0};
const uint8_t kNegotiateReplyReceived[] = {2, 8, 8, 8, 8, 8, 8, 8, 0};
const uint8_t kSendVerifyRequest[] = {8, 8, 3, 8, 8, 8, 8, 8, 0};
// Index 1 holds 4: with no perform step, the verify request follows the negotiation reply
// directly.
const uint8_t kVerifyRequestReceived[] = {8, 4, 8, 8, 8, 8, 8, 8, 0};
const uint8_t kSendVerifyReply[] = {8, 8, 8, 8, 5, 8, 8, 8, 0};
const uint8_t kVerifyReplyReceived[] = {8, 8, 8, 6, 8, 8, 8, 8, 0};

const char kOk[] = "OK";

} // namespace

const AbstractAuthenticationBox::StateAction* NullAuthenticationBox::getStateMap() const
{
    // Indexed by State, so the entries must keep the enum's order; IDLE, DONE and FAILED carry no
    // action.
    static const StateAction map[STATE_COUNT] = {
        nullptr, &NullAuthenticationBox::accept, &NullAuthenticationBox::accept, &NullAuthenticationBox::accept,
        &NullAuthenticationBox::accept, &NullAuthenticationBox::accept, &NullAuthenticationBox::accept,
        nullptr, nullptr};
    return map;
}

void NullAuthenticationBox::negotiateReplyReceived(std::string serverChallenge, std::string messageAuth)
{
    bool accepted = fireEvent(kNegotiateReplyReceived);
    if (listener_)
        listener_->verifyServerChallengeSlot(accepted && serverChallenge.empty() && messageAuth.empty());
}

void NullAuthenticationBox::sendVerifyRequest()
{
    bool accepted = fireEvent(kSendVerifyRequest);
    if (listener_)
        listener_->sendAuthenticationVerRequest(accepted ? kOk : "");
}

void NullAuthenticationBox::verifyReplyReceived(std::string serverAuthVerify)
{
    bool accepted = fireEvent(kVerifyReplyReceived);
    bool ok = false;
    if (accepted) {
        ok = serverAuthVerify.empty();
        // VERIFY_REPLY_RECEIVED is only a passing state; it is settled as DONE or FAILED before
        // the listener hears the outcome.
        internalTransition(ok ? DONE : FAILED);
    }
    if (listener_)
        listener_->verifyServerDoneSlot(ok);
}

void NullAuthenticationBox::negotiationRequested()
{
    bool accepted = fireEvent(kNegotiationRequested);
    if (!listener_)
        return;
    AuthenticationMembers members;
    if (accepted)
        members = {{"serverChallenge", kOk}, {"messageAuth", kOk}};
    listener_->sendAuthenticationNegReply(members);
}

void NullAuthenticationBox::verifyRequestReceived(std::string clientAuthVerify)
{
    bool accepted = fireEvent(kVerifyRequestReceived);
    bool ok = false;
    if (accepted) {
        ok = clientAuthVerify.empty();
        if (!ok)
            internalTransition(FAILED);
    }
    if (listener_)
        listener_->verifyClientDoneSlot(ok);
}

void NullAuthenticationBox::sendVerifyReply()
{
    bool accepted = fireEvent(kSendVerifyReply);
    if (listener_)
        listener_->sendAuthenticationVerReply(accepted ? kOk : "");
    // Only an accepted reply completes the server's walk, from 5 to 7, after the listener has been
    // given the text.
    if (accepted)
        internalTransition(DONE);
}

} // namespace unifiedprotocol

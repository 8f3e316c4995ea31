/*
 * Proves knowledge of the passcode over both challenges, then proves the bytes each side sent.
 * Calls fire their event, store what a later check needs and pass the data to keyedDigest; the
 * answer arrives in keyedDigestResult, where the request code picks the listener call. The rows
 * let a client walk the states 0, 2, 3, 6, 7, 10, 11 and a server 0, 1, 4, 5, 8, 9, 11, with 12
 * for failure. Both roles derive their keys during negotiation, before the first digest. Refused
 * events are still reported, as false or as empty data.
 */
#include "unifiedprotocol/auth/pin_authentication_box.h"

#include "unifiedprotocol/auth/crypto_provider.h"
#include "unifiedprotocol/auth/crypto_utils.h"
#include "unifiedprotocol/auth/keyed_digest_helper.h"
#include "unifiedprotocol/engine/default_packet_channel.h"
#include "unifiedprotocol/engine/vocabulary.h"

#include <optional>

namespace unifiedprotocol {

namespace M = AuthenticationNames::Member;

namespace {

// Rows: the next state for each state 0..11, then the entry the failed state reads.
const uint8_t kNegotiationRequested[] = {1, 1, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 0};
// Index 0 holds 2: a client takes one negotiate reply, and a second one finds state 2 and leads to
// 12.
const uint8_t kNegotiateReplyReceived[] = {2, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 0};
const uint8_t kSendPerformRequest[] = {12, 12, 3, 12, 12, 12, 12, 12, 12, 12, 12, 12, 0};
const uint8_t kPerformRequestReceived[] = {12, 4, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 0};
const uint8_t kSendPerformReply[] = {12, 12, 12, 12, 5, 12, 12, 12, 12, 12, 12, 12, 0};
const uint8_t kPerformReplyReceived[] = {12, 12, 12, 6, 12, 12, 12, 12, 12, 12, 12, 12, 0};
const uint8_t kSendVerifyRequest[] = {12, 12, 12, 12, 12, 12, 7, 12, 12, 12, 12, 12, 0};
// Index 5 holds 8: the server takes a verify request only after it has sent its perform reply.
const uint8_t kVerifyRequestReceived[] = {12, 12, 12, 12, 12, 8, 12, 12, 12, 12, 12, 12, 0};
const uint8_t kSendVerifyReply[] = {12, 12, 12, 12, 12, 12, 12, 12, 9, 12, 12, 12, 0};
// Index 7 holds 10, which the digest check then turns into 11 or 12.
const uint8_t kVerifyReplyReceived[] = {12, 12, 12, 12, 12, 12, 12, 10, 12, 12, 12, 12, 0};

// A challenge is exactly 32 bytes; anything else is refused rather than cut
// or read past its end.
std::optional<std::string> decodeChallenge(const std::string& text)
{
    // 32 bytes are 44 base64 characters with one '='. Empty text decodes to an empty string and is
    // refused by the size check.
    std::optional<std::string> bytes = crypto::base64Decode(text);
    if (!bytes || bytes->size() != PinAuthenticationBox::kChallengeBytes)
        return std::nullopt;
    return bytes;
}

} // namespace

PinAuthenticationBox::PinAuthenticationBox(CryptoProvider* provider)
    : AbstractAuthenticationBox(STATE_COUNT), provider_(provider)
{
    if (provider_)
        provider_->setListener(this);
}

PinAuthenticationBox::~PinAuthenticationBox()
{
    // The provider is not owned and may live on, so it must not keep a pointer to this box.
    if (provider_)
        provider_->setListener(nullptr);
    // The list holds pointers because a list of strings would hold copies, and wiping those would
    // leave the members intact.
    for (std::string* secret : {&serverChallenge_, &clientChallenge_, &verifyKey_, &passcodeKey_})
        crypto::wipe(*secret);
}

const AbstractAuthenticationBox::StateAction* PinAuthenticationBox::getStateMap() const
{
    // Indexed by State, so the order must follow the enum; IDLE, DONE and FAILED have no action.
    static const StateAction map[STATE_COUNT] = {
        nullptr,
        &PinAuthenticationBox::accept, &PinAuthenticationBox::accept, &PinAuthenticationBox::accept,
        &PinAuthenticationBox::accept, &PinAuthenticationBox::accept, &PinAuthenticationBox::accept,
        &PinAuthenticationBox::accept, &PinAuthenticationBox::accept, &PinAuthenticationBox::accept,
        &PinAuthenticationBox::accept,
        nullptr, nullptr};
    return map;
}

// The receiver's record can already contain the message that carries the proof, which the sender
// had not yet sent when computing it. Cutting to the leading frames makes both sides digest the
// same bytes.
std::string PinAuthenticationBox::transcriptPrefix(const std::string& record)
{
    const std::size_t size = DefaultPacketChannel::leadingFramesSize(record, kTranscriptFrames);
    return size == 0 ? record : record.substr(0, size);
}

// Derives both keys from the listener's passcode. K2 hashes the raw bytes of K, not its base64
// text, and the peer must do the same to get equal proofs. The base64 form is what
// KeyedDigestHelper decodes; the raw intermediates are wiped.
void PinAuthenticationBox::takePasscode()
{
    std::string passcode = listener_ ? listener_->getPasscode() : std::string();
    std::string k = crypto::sha256(passcode);
    crypto::wipe(passcode);
    passcodeKey_ = crypto::base64Encode(k);
    std::string k2 = crypto::sha256(k);
    verifyKey_ = crypto::base64Encode(k2);
    crypto::wipe(k);
    crypto::wipe(k2);
}

void PinAuthenticationBox::keyedDigest(const std::string& key, const std::string& data, DigestCode code)
{
    if (!provider_) {
        // Without a provider the result is delivered at once as an empty digest: a check then
        // reports false and a send passes on an empty proof.
        keyedDigestResult(code, std::string());
        return;
    }
    provider_->computeKeyedDigestWithKey(key, reinterpret_cast<const uint8_t*>(data.data()),
                                         static_cast<int32_t>(data.size()), code);
}

bool PinAuthenticationBox::matches(const std::string& received, const std::string& computed) const
{
    // A digest that failed stands for no proof at all: its failure text is
    // a fixed string that a peer could send as well.
    if (computed.empty() || computed == KeyedDigestHelper::kError)
        return false;
    return crypto::constantTimeEquals(received, computed);
}

// Finishes the step that keyedDigest began. The send codes pass the digest on as a proof, and the
// CHECK codes compare it with the value stored from the peer.
void PinAuthenticationBox::keyedDigestResult(int32_t requestCode, std::string digest)
{
    switch (requestCode) {
    case CLIENT_AUTH_VERIFY:
        if (listener_)
            listener_->sendAuthenticationVerRequest(digest);
        break;
    case SERVER_AUTH_VERIFY:
        if (listener_)
            listener_->sendAuthenticationVerReply(digest);
        break;
    case CLIENT_PERFORM_PROOF:
        // The challenge was put into this map by sendPerformRequest; the proof completes it.
        performRequestMembers_[M::messageAuth] = digest;
        if (listener_)
            listener_->sendAuthenticationPerRequest(performRequestMembers_);
        break;
    case SERVER_PERFORM_PROOF:
        performReplyMembers_[M::messageAuth] = digest;
        if (listener_)
            listener_->sendAuthenticationPerformReply(performReplyMembers_);
        break;
    case CHECK_CLIENT_AUTH_VERIFY:
        if (listener_)
            listener_->verifyClientDoneSlot(matches(receivedClientAuthVerify_, digest));
        break;
    case CHECK_SERVER_AUTH_VERIFY: {
        bool ok = matches(receivedServerAuthVerify_, digest);
        // The state is settled before the listener is told, so a callback finds DONE or FAILED and
        // not VERIFY_REPLY_RECEIVED.
        internalTransition(ok ? DONE : FAILED);
        if (listener_)
            listener_->verifyServerDoneSlot(ok);
        break;
    }
    case CHECK_CLIENT_PERFORM_PROOF:
        if (listener_)
            listener_->verifyClientChallengeSlot(matches(receivedClientMessageAuth_, digest));
        break;
    case CHECK_SERVER_PERFORM_PROOF:
        if (listener_)
            listener_->verifyServerResponseSlot(matches(receivedServerMessageAuth_, digest));
        break;
    default:
        break;
    }
}

// Client role.

void PinAuthenticationBox::negotiateReplyReceived(std::string serverChallenge, std::string)
{
    std::optional<std::string> challenge = decodeChallenge(serverChallenge);
    bool accepted = fireEvent(kNegotiateReplyReceived);
    // The event row judges only the order of messages, so a malformed challenge in the right state
    // has to be failed here.
    if (accepted && !challenge)
        internalTransition(FAILED);
    bool ok = accepted && challenge;
    if (ok) {
        // Must come before sendPerformRequest, which uses passcodeKey_.
        takePasscode();
        serverChallenge_ = *challenge;
        crypto::wipe(*challenge);
    }
    if (listener_)
        listener_->verifyServerChallengeSlot(ok);
}

void PinAuthenticationBox::sendPerformRequest()
{
    bool accepted = fireEvent(kSendPerformRequest);
    // Random bytes are drawn only for an accepted event; a refusal and a generator failure both
    // end in the empty member set below.
    std::optional<std::string> c = accepted ? crypto::randomBytes(kChallengeBytes) : std::nullopt;
    if (!c) {
        if (listener_)
            listener_->sendAuthenticationPerRequest(AuthenticationMembers());
        return;
    }
    clientChallenge_ = *c;
    performRequestMembers_[M::clientChallenge] = crypto::base64Encode(clientChallenge_);
    // The client's proof covers S then C, the server's C then S. The swapped order keeps the two
    // proofs different while the challenges differ, so one cannot stand in for the other.
    keyedDigest(passcodeKey_, serverChallenge_ + clientChallenge_, CLIENT_PERFORM_PROOF);
}

// messageAuth comes first here but last in performRequestReceived; all parameters are strings, so
// the compiler does not catch a mix-up.
void PinAuthenticationBox::performReplyReceived(std::string messageAuth, std::string, std::string)
{
    bool accepted = fireEvent(kPerformReplyReceived);
    if (!accepted) {
        if (listener_)
            listener_->verifyServerResponseSlot(false);
        return;
    }
    // Stored before the digest is requested, because the result can arrive inside the keyedDigest
    // call.
    receivedServerMessageAuth_ = messageAuth;
    keyedDigest(passcodeKey_, clientChallenge_ + serverChallenge_, CHECK_SERVER_PERFORM_PROOF);
}

void PinAuthenticationBox::sendVerifyRequest()
{
    // Taken before the listener sends the request, so the proof does not cover the message that
    // carries it.
    std::string sent = provider_ ? provider_->getSentData() : std::string();
    bool accepted = fireEvent(kSendVerifyRequest);
    if (!accepted) {
        if (listener_)
            listener_->sendAuthenticationVerRequest(std::string());
        return;
    }
    keyedDigest(verifyKey_, sent, CLIENT_AUTH_VERIFY);
}

void PinAuthenticationBox::verifyReplyReceived(std::string serverAuthVerify)
{
    std::string prefix = transcriptPrefix(provider_ ? provider_->getReceivedData() : std::string());
    bool accepted = fireEvent(kVerifyReplyReceived);
    if (!accepted) {
        if (listener_)
            listener_->verifyServerDoneSlot(false);
        return;
    }
    receivedServerAuthVerify_ = serverAuthVerify;
    keyedDigest(verifyKey_, prefix, CHECK_SERVER_AUTH_VERIFY);
}

// Server role.

void PinAuthenticationBox::negotiationRequested()
{
    // States 0 and 1 both lead to 1, so a repeated negotiation is accepted and replaces the
    // challenge and the keys.
    bool accepted = fireEvent(kNegotiationRequested);
    std::optional<std::string> s = accepted ? crypto::randomBytes(kChallengeBytes) : std::nullopt;
    if (!s) {
        if (listener_)
            listener_->sendAuthenticationNegReply(AuthenticationMembers());
        return;
    }
    serverChallenge_ = *s;
    crypto::addRandomSeed(serverChallenge_);
    takePasscode();
    negotiateReplyMembers_[M::serverChallenge] = crypto::base64Encode(serverChallenge_);
    if (listener_)
        listener_->sendAuthenticationNegReply(negotiateReplyMembers_);
}

void PinAuthenticationBox::performRequestReceived(std::string clientChallenge, std::string, std::string,
                                                  std::string messageAuth)
{
    std::optional<std::string> challenge = decodeChallenge(clientChallenge);
    bool accepted = fireEvent(kPerformRequestReceived);
    if (!accepted || !challenge) {
        // A wrong challenge length moves the state to FAILED explicitly, since the event itself
        // was accepted.
        if (accepted)
            internalTransition(FAILED);
        if (listener_)
            listener_->verifyClientChallengeSlot(false);
        return;
    }
    clientChallenge_ = *challenge;
    receivedClientMessageAuth_ = messageAuth;
    // Same key and order, S then C, as the client used for CLIENT_PERFORM_PROOF; any other order
    // would never match.
    keyedDigest(passcodeKey_, serverChallenge_ + clientChallenge_, CHECK_CLIENT_PERFORM_PROOF);
}

void PinAuthenticationBox::sendPerformReply()
{
    bool accepted = fireEvent(kSendPerformReply);
    if (!accepted) {
        if (listener_)
            listener_->sendAuthenticationPerformReply(AuthenticationMembers());
        return;
    }
    keyedDigest(passcodeKey_, clientChallenge_ + serverChallenge_, SERVER_PERFORM_PROOF);
}

void PinAuthenticationBox::verifyRequestReceived(std::string clientAuthVerify)
{
    std::string prefix = transcriptPrefix(provider_ ? provider_->getReceivedData() : std::string());
    bool accepted = fireEvent(kVerifyRequestReceived);
    if (!accepted) {
        if (listener_)
            listener_->verifyClientDoneSlot(false);
        return;
    }
    // Kept for keyedDigestResult, which receives only the computed digest and its code.
    receivedClientAuthVerify_ = clientAuthVerify;
    keyedDigest(verifyKey_, prefix, CHECK_CLIENT_AUTH_VERIFY);
}

void PinAuthenticationBox::sendVerifyReply()
{
    std::string sent = provider_ ? provider_->getSentData() : std::string();
    bool accepted = fireEvent(kSendVerifyReply);
    if (!accepted) {
        if (listener_)
            listener_->sendAuthenticationVerReply(std::string());
        return;
    }
    keyedDigest(verifyKey_, sent, SERVER_AUTH_VERIFY);
    // The digest result for SERVER_AUTH_VERIFY only goes to the listener and does not depend on
    // the state, so the server's walk can end here.
    internalTransition(DONE);
}

} // namespace unifiedprotocol

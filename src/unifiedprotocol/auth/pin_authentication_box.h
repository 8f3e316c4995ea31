#pragma once
// The box of the type "pa": a challenge and response over a digest of the
// passcode. K = SHA-256 (passcode) proves the passcode on both sides over the
// two challenges; K2 = SHA-256 (K) then proves the bytes each side sent.
#include "unifiedprotocol/auth/abstract_authentication_box.h"

#include <string>

namespace unifiedprotocol {

class CryptoProvider;

class PinAuthenticationBox : public AbstractAuthenticationBox {
public:
    enum State : uint8_t {
        IDLE = 0,
        NEGOTIATION_REPLIED = 1,
        CHALLENGE_ACCEPTED = 2,
        PERFORM_REQUESTED = 3,
        PERFORM_REQUEST_RECEIVED = 4,
        PERFORM_REPLIED = 5,
        PERFORM_REPLY_RECEIVED = 6,
        VERIFY_REQUESTED = 7,
        VERIFY_REQUEST_RECEIVED = 8,
        VERIFY_REPLIED = 9,
        VERIFY_REPLY_RECEIVED = 10,
        DONE = 11,
        FAILED = 12,
        STATE_COUNT = 13,
    };

    // Keyed-digest request codes.
    enum DigestCode : int32_t {
        CLIENT_AUTH_VERIFY = 1,
        SERVER_AUTH_VERIFY = 2,
        CLIENT_PERFORM_PROOF = 3,
        SERVER_PERFORM_PROOF = 4,
        CHECK_CLIENT_AUTH_VERIFY = 5,
        CHECK_SERVER_AUTH_VERIFY = 6,
        CHECK_CLIENT_PERFORM_PROOF = 8,
        CHECK_SERVER_PERFORM_PROOF = 9,
    };

    static constexpr std::size_t kChallengeBytes = 32;

    // Registers itself as the provider's listener (the provider is not owned).
    explicit PinAuthenticationBox(CryptoProvider* provider);
    ~PinAuthenticationBox() override;

    void keyedDigestResult(int32_t requestCode, std::string digest) override;

    void negotiationRequested() override;
    void sendVerifyRequest() override;
    void sendVerifyReply() override;
    void sendPerformRequest() override;
    void sendPerformReply() override;
    void verifyRequestReceived(std::string clientAuthVerify) override;
    void verifyReplyReceived(std::string serverAuthVerify) override;
    void negotiateReplyReceived(std::string serverChallenge, std::string messageAuth) override;
    void performRequestReceived(std::string clientChallenge, std::string clientSignature,
                                std::string clientCertificate, std::string messageAuth) override;
    void performReplyReceived(std::string messageAuth, std::string serverCertificate,
                              std::string serverSignature) override;

    // The bytes the verify proofs cover on the receiving side: the first two
    // control-channel frames of the record, cut by the lengths in their
    // headers (the whole record when it holds less).
    static std::string transcriptPrefix(const std::string& record);
    static constexpr int kTranscriptFrames = 2;

protected:
    const StateAction* getStateMap() const override;

private:
    void takePasscode();
    void keyedDigest(const std::string& key, const std::string& data, DigestCode code);
    bool matches(const std::string& received, const std::string& computed) const;

    CryptoProvider* provider_;
    std::string serverChallenge_;  // S, 32 bytes once known
    std::string clientChallenge_;  // C, 32 bytes once known
    AuthenticationMembers negotiateReplyMembers_;
    AuthenticationMembers performRequestMembers_;
    AuthenticationMembers performReplyMembers_;
    std::string receivedClientMessageAuth_;
    std::string receivedServerMessageAuth_;
    std::string verifyKey_;    // base64 of K2
    std::string passcodeKey_;  // base64 of K
    std::string receivedClientAuthVerify_;
    std::string receivedServerAuthVerify_;
};

} // namespace unifiedprotocol

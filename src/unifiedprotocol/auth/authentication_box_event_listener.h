#pragma once
// What an authentication box hands to its owner: the next message to send
// (an empty text or map means the step failed) and the outcome of each check.
#include <map>
#include <string>

namespace unifiedprotocol {

using AuthenticationMembers = std::map<std::string, std::string>;

class AuthenticationBoxEventListener {
public:
    virtual ~AuthenticationBoxEventListener() = default;
    // Client role.
    virtual void sendAuthenticationVerRequest(std::string clientAuthVerify) = 0;
    virtual void sendAuthenticationPerRequest(AuthenticationMembers members) = 0;
    virtual void sendAuthenticationAuthRequest(std::string text) = 0;
    // Server role.
    virtual void sendAuthenticationNegReply(AuthenticationMembers members) = 0;
    virtual void sendAuthenticationPerformReply(AuthenticationMembers members) = 0;
    virtual void sendAuthenticationVerReply(std::string serverAuthVerify) = 0;
    // Outcomes of the checks.
    virtual void verifyServerChallengeSlot(bool ok) = 0;
    virtual void verifyServerResponseSlot(bool ok) = 0;
    virtual void verifyServerDoneSlot(bool ok) = 0;
    virtual void verifyClientChallengeSlot(bool ok) = 0;
    virtual void verifyClientDoneSlot(bool ok) = 0;
    // The passcode the user typed (PIN box).
    virtual std::string getPasscode() = 0;
};

} // namespace unifiedprotocol

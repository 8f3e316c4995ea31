#pragma once
// The two applications around a session in tests. SenderHost plays the
// sender client (subsystem 5) as far as the library needs it: it starts the
// authentication when the channel opens, connects once it succeeded and
// announces its capabilities. ReceiverHost plays a receiver on a
// server-role Protocol: it answers the authentication with the library's own
// boxes, accepts protocol.connect and module set-ups.
#include "unifiedprotocol/auth/authentication_protocol_handler.h"
#include "unifiedprotocol/auth/synchronous_crypto_provider.h"
#include "unifiedprotocol/engine/base_module.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/support/recording_listener.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace unifiedprotocol {
class AbstractAuthenticationBox;
class NetworkedChannel;
}

namespace unifiedprotocol::test {

// The capabilities both ends announce in the tests: compositor and
// moderation in the roles each end plays, resuming and messages.
CapsNotificationParams senderCaps();
CapsNotificationParams receiverCaps();

// Records base-module events and, when told, answers set-ups and messages.
class BaseEvents : public BaseModule::BaseModuleEventListener {
public:
    void showMessageRequestEvent(std::shared_ptr<IncomingShowMessage> request) override;
    void showMessageReplyEvent(ErrorParams reply, void* context) override;
    void capsNotificationEvent(CapsNotificationParams caps) override;
    void setupModulesRequestEvent(std::shared_ptr<IncomingSetupModules> request) override;
    void setupModulesReplyEvent(ErrorParams reply, void* context) override;
    void modulesConfiguredEvent(std::vector<std::pair<ModuleType, Module*>> modules, RoleType role) override;
    void closedModulesNotificationEvent(ClosedModulesNotificationParams modules, bool someMissing) override;
    void moduleRemovedEvent() override;

    bool acceptSetups = true;
    std::vector<std::string> events;
    CapsNotificationParams lastCaps;
    ErrorParams lastReply;
    std::vector<std::pair<ModuleType, Module*>> configured;
    ClosedModulesNotificationParams lastClosed;
    bool lastSomeMissing = false;
    std::shared_ptr<IncomingShowMessage> lastShowMessage;
    std::shared_ptr<IncomingSetupModules> lastSetup;
    bool removed = false;
};

class SenderHost : public RecordingListener, public AuthenticationProtocolHandler::Delegate {
public:
    SenderHost(Platform* platform, Protocol* protocol, NetworkedChannel* channel);
    ~SenderHost() override;

    // Protocol listener.
    void channelConnectedEvent() override;
    void connectedEvent(ConnectReplyParams reply, void* context) override;
    void baseModuleCreatedEvent(BaseModule* baseModule) override;
    // Delegate.
    void onAuthenticationSucceeded(AuthenticationType type) override;
    void onAuthenticationFailed(AuthenticationType type, const int32_t& code) override;
    void onPasscodeRequested(uint8_t pinLength, PinType pinType) override;

    Platform* platform;
    Protocol* protocol;
    NetworkedChannel* channel;
    std::unique_ptr<AuthenticationProtocolHandler> handler;
    CapsNotificationParams caps;
    BaseEvents base;
    std::vector<std::string> authEvents;
    bool passcodeRequested = false;
    bool authenticated = false;
    bool failed = false;
    AuthenticationType failedType = AUTH_INVALID;
    int32_t failedCode = -1;
};

// What the receiver does when the passcode proof it gets is wrong: send the
// failure notification with its code, answer as if it were right, or answer
// the perform request with an error reply carrying the code.
enum class WrongPinAnswer { FailureNotification, AnswerAnyway, ErrorReply };

class ReceiverAuthenticator : public AuthenticationModule::AuthenticationModuleEventListener,
                              public AuthenticationBoxEventListener {
public:
    // records gives the bytes the receiver's control channel sent and received.
    using Records = std::function<std::pair<std::string, std::string>()>;
    ReceiverAuthenticator(AuthenticationModule* module, Records records);
    ~ReceiverAuthenticator() override;

    void authenticationNegotiateReplyEvent(AuthNegotiateReplyParam, void*) override {}
    void authenticationPerformReplyEvent(AuthPerformReplyParam, void*) override {}
    void authenticationVerifyReplyEvent(AuthVerifyReplyParam, void*) override {}
    void authenticationNegotiateRequestEvent(std::shared_ptr<IncomingAuthNegotiateRequest> request) override;
    void authenticationPerformRequestEvent(std::shared_ptr<IncomingAuthPerformRequest> request) override;
    void authenticationVerifyRequestEvent(std::shared_ptr<IncomingAuthVerifyRequest> request) override;
    void authenticationFailedEvent(ErrorParams error) override;
    void moduleRemovedEvent() override { module = nullptr; }

    void sendAuthenticationVerRequest(std::string) override {}
    void sendAuthenticationPerRequest(AuthenticationMembers) override {}
    void sendAuthenticationAuthRequest(std::string) override {}
    void sendAuthenticationNegReply(AuthenticationMembers members) override;
    void sendAuthenticationPerformReply(AuthenticationMembers members) override;
    void sendAuthenticationVerReply(std::string serverAuthVerify) override;
    void verifyServerChallengeSlot(bool) override {}
    void verifyServerResponseSlot(bool) override {}
    void verifyServerDoneSlot(bool) override {}
    void verifyClientChallengeSlot(bool ok) override;
    void verifyClientDoneSlot(bool ok) override;
    std::string getPasscode() override { return passcode; }

    AuthenticationModule* module;
    AuthenticationType pick = AUTH_PA;
    std::string passcode = "1234";
    PinType pinType = PIN_NUMERIC;
    uint8_t pinLength = 4;
    WrongPinAnswer wrongPin = WrongPinAnswer::FailureNotification;
    ErrorCodes wrongPinCode = ERR_UNDEFINED_AUTHENTICATION_ERROR;
    std::vector<std::string> events;

private:
    Records records_;
    std::unique_ptr<CryptoProvider> provider_;
    std::unique_ptr<AbstractAuthenticationBox> box_;
    std::shared_ptr<IncomingAuthNegotiateRequest> negotiate_;
    std::shared_ptr<IncomingAuthPerformRequest> perform_;
    std::shared_ptr<IncomingAuthVerifyRequest> verify_;
};

class ReceiverHost : public RecordingListener {
public:
    // Answers protocol.connect with version 1.1 only.
    explicit ReceiverHost(Protocol* protocol) : protocol(protocol), caps(receiverCaps()) { answerVersions = {"1.1"}; }
    void channelConnectedEvent() override;
    void connectRequestEvent(std::shared_ptr<Protocol::IncomingConnectRequest> request) override;
    void baseModuleCreatedEvent(BaseModule* baseModule) override;

    // Runs when the channel opens, before anything received is handled.
    std::function<void()> onChannelConnected;
    Protocol* protocol;
    CapsNotificationParams caps;
    BaseEvents base;
};

} // namespace unifiedprotocol::test

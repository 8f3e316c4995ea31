#pragma once
// The client side of authentication for one connection: it offers the box
// types null and pa, makes the box the receiver picks, forwards the
// receiver's replies to it, turns its results into module requests and tells
// the application the outcome.
#include "unifiedprotocol/auth/authentication_box_event_listener.h"
#include "unifiedprotocol/auth/authentication_module.h"
#include "unifiedprotocol/engine/platform_event_listener.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace unifiedprotocol {

class AbstractAuthenticationBox;
class CryptoProvider;
class ModuleError;
class NetworkedChannel;
class Platform;

class AuthenticationProtocolHandler : public AuthenticationModule::AuthenticationModuleEventListener,
                                      public AuthenticationBoxEventListener,
                                      public PlatformEventListener {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void onAuthenticationSucceeded(AuthenticationType type) = 0;
        // code: the receiver's ErrorCodes value, or 0 for a failure found here.
        virtual void onAuthenticationFailed(AuthenticationType type, const int32_t& code) = 0;
        // After every accepted negotiate reply; PIN_NONE means no passcode is needed.
        virtual void onPasscodeRequested(uint8_t pinLength, PinType pinType) = 0;
    };

    // Becomes the module's listener.
    AuthenticationProtocolHandler(Platform* platform, AuthenticationModule* module);
    ~AuthenticationProtocolHandler() override;
    AuthenticationProtocolHandler(const AuthenticationProtocolHandler&) = delete;
    AuthenticationProtocolHandler& operator=(const AuthenticationProtocolHandler&) = delete;

    virtual void setDelegate(Delegate* delegate);
    // Offers [null, pa].
    void startAuthentication();
    // May be called from any thread. The PIN steps it starts run from a 1 ms
    // platform timer, that is on the host's loop thread together with the
    // receiver's replies, never beside them.
    void setPasscode(const std::string& passcode, NetworkedChannel* channel);
    virtual void handleRaisedException(const ModuleError& error);

    // AuthenticationModuleEventListener
    void authenticationNegotiateReplyEvent(AuthNegotiateReplyParam reply, void* context) override;
    void authenticationPerformReplyEvent(AuthPerformReplyParam reply, void* context) override;
    void authenticationVerifyReplyEvent(AuthVerifyReplyParam reply, void* context) override;
    void authenticationNegotiateRequestEvent(std::shared_ptr<IncomingAuthNegotiateRequest> request) override;
    void authenticationPerformRequestEvent(std::shared_ptr<IncomingAuthPerformRequest> request) override;
    void authenticationVerifyRequestEvent(std::shared_ptr<IncomingAuthVerifyRequest> request) override;
    void authenticationFailedEvent(ErrorParams error) override;
    void moduleRemovedEvent() override;

    // AuthenticationBoxEventListener
    void sendAuthenticationVerRequest(std::string clientAuthVerify) override;
    void sendAuthenticationPerRequest(AuthenticationMembers members) override;
    void sendAuthenticationAuthRequest(std::string text) override;
    void sendAuthenticationNegReply(AuthenticationMembers members) override;
    void sendAuthenticationPerformReply(AuthenticationMembers members) override;
    void sendAuthenticationVerReply(std::string serverAuthVerify) override;
    void verifyServerChallengeSlot(bool ok) override;
    void verifyServerResponseSlot(bool ok) override;
    void verifyServerDoneSlot(bool ok) override;
    void verifyClientChallengeSlot(bool ok) override;
    void verifyClientDoneSlot(bool ok) override;
    std::string getPasscode() override;

    // PlatformEventListener: runs the PIN steps a passcode started.
    void timerEvent(int32_t timerId, void* context) override;

    AuthenticationType getBoxType() const { return boxType_; }
    AbstractAuthenticationBox* getBox() const { return box_.get(); }
    AuthenticationModule* getModule() const { return module_; }

private:
    void triggerAuthenticationDidFinish(bool ok, int32_t code);
    void fail(int32_t code);
    void entry(int line, const char* operation);
    void startPinBox();

    Delegate* delegate_ = nullptr;
    Platform* platform_;
    AuthenticationModule* module_;
    std::unique_ptr<CryptoProvider> provider_;
    std::unique_ptr<AbstractAuthenticationBox> box_;
    AuthenticationType boxType_ = AUTH_INVALID;

    // Shared with the thread that hands the passcode in.
    std::mutex passcodeMutex_;
    bool passcodeRequested_ = false;
    std::string passcode_;
    std::string offeredChallenge_;
    std::string offeredProof_;
    NetworkedChannel* channel_ = nullptr;
    bool pinStepPending_ = false;
    int32_t pinTimerId_ = 0;
};

} // namespace unifiedprotocol

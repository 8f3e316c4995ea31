/*
 * Runs the exchange as a relay between the module, which carries messages, and a box, which
 * computes and checks proofs. Each reply enters as a module event and goes to the box; the box
 * calls back with a verdict or with data, and that becomes the next request. A null box goes from
 * negotiation to verification at once. A PIN exchange pauses after negotiation until setPasscode
 * schedules a timer, whose event builds the box and resumes. passcodeMutex_ guards what the
 * passcode thread and the timer share, and outcomes end at the delegate.
 */
#include "unifiedprotocol/auth/authentication_protocol_handler.h"

#include "unifiedprotocol/auth/crypto_utils.h"
#include "unifiedprotocol/auth/kt_synchronous_crypto_provider.h"
#include "unifiedprotocol/auth/null_authentication_box.h"
#include "unifiedprotocol/auth/pin_authentication_box.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

namespace M = AuthenticationNames::Member;

namespace {

constexpr int32_t kEntryLevel = 9;
constexpr int32_t kPinStepDelayMs = 1;

// A missing key gives an empty string, so the perform request can be filled from all four keys
// whichever of them the box supplied.
std::string member(const AuthenticationMembers& members, const std::string& key)
{
    auto found = members.find(key);
    return found == members.end() ? std::string() : found->second;
}

} // namespace

// A macro so that __LINE__ is the line of the calling method; name must be a string literal,
// because it is joined to the prefix at compile time.
#define HANDLER_ENTRY(name) entry(__LINE__, "unifiedprotocol::AuthenticationProtocolHandler::" name)

AuthenticationProtocolHandler::AuthenticationProtocolHandler(Platform* platform, AuthenticationModule* module)
    : platform_(platform), module_(module)
{
    if (module_)
        module_->setEventListener(this);
}

// Outside references go first: a pending timer and the module both hold a pointer to this object,
// so they are detached before any member is released.
AuthenticationProtocolHandler::~AuthenticationProtocolHandler()
{
    if (pinStepPending_ && pinTimerId_ > 0 && platform_)
        platform_->unregisterTimer(pinTimerId_);
    if (module_)
        module_->setEventListener(nullptr);
    // The PIN box was given a raw pointer to the provider, so it must go before the provider does.
    box_.reset();
    provider_.reset();
    crypto::wipe(passcode_);
    crypto::wipe(offeredChallenge_);
    crypto::wipe(offeredProof_);
}

void AuthenticationProtocolHandler::entry(int line, const char* operation)
{
    if (platform_)
        platform_->log(kEntryLevel, "(%04d) [AuthenticationProtocolHandler::%s] Entry", line, operation);
}

void AuthenticationProtocolHandler::setDelegate(Delegate* delegate)
{
    delegate_ = delegate;
}

// Does nothing without a module. A ModuleError raised while sending reaches the delegate as a
// failure with code 0 instead of the caller.
void AuthenticationProtocolHandler::startAuthentication()
{
    if (!module_)
        return;
    try {
        module_->authenticationNegotiate({AUTH_NULL, AUTH_PA}, nullptr);
    } catch (const ModuleError& error) {
        handleRaisedException(error);
    }
}

// Stores the passcode on every call, but starts the PIN steps only if a PA reply has asked for
// one. A passcode handed in before that reply is kept and starts nothing; another call is needed
// afterwards. The request flag is consumed, so one reply starts the steps at most once.
void AuthenticationProtocolHandler::setPasscode(const std::string& passcode, NetworkedChannel* channel)
{
    {
        std::lock_guard<std::mutex> lock(passcodeMutex_);
        crypto::wipe(passcode_);
        passcode_ = passcode;
        if (!passcodeRequested_)
            return;
        passcodeRequested_ = false;
        channel_ = channel;
        // A step already scheduled will pick up the passcode and channel just stored, so a second
        // timer is not needed.
        if (pinStepPending_)
            return;
        pinStepPending_ = true;
    }
    // The host's timer table is never entered while this handler holds its lock.
    int32_t id = platform_ ? platform_->registerTimer(this, kPinStepDelayMs, this, true) : 0;
    std::lock_guard<std::mutex> lock(passcodeMutex_);
    if (id > 0) {
        // The timer may fire before this lock is taken. timerEvent has then cleared the flag, and
        // keeping the id would leave a finished timer on record.
        if (pinStepPending_)
            pinTimerId_ = id;
        return;
    }
    // Reached when registration gave no positive id or there is no platform. Clearing the flag
    // lets a passcode for a later PA reply schedule again.
    pinStepPending_ = false;
    if (platform_)
        platform_->log(LOG_ERROR, "[AuthenticationProtocolHandler::setPasscode] the PIN steps could not be scheduled");
    if (delegate_)
        delegate_->onAuthenticationFailed(AUTH_PA, 0);
}

void AuthenticationProtocolHandler::timerEvent(int32_t, void* context)
{
    if (context != this)
        return;
    {
        std::lock_guard<std::mutex> lock(passcodeMutex_);
        if (!pinStepPending_)
            return;
        // Cleared under the lock, which is released before the box runs: the box can call
        // getPasscode, which takes the same non-recursive mutex.
        pinStepPending_ = false;
        pinTimerId_ = 0;
    }
    try {
        startPinBox();
    } catch (const ModuleError& error) {
        handleRaisedException(error);
    } catch (const std::exception& error) {
        if (platform_)
            platform_->log(LOG_ERROR, "[AuthenticationProtocolHandler::timerEvent] %s", error.what());
        fail(0);
    }
}

// Copies the shared values under the lock, then works on the copies, so another thread can hand in
// a passcode meanwhile.
void AuthenticationProtocolHandler::startPinBox()
{
    HANDLER_ENTRY("setPasscode");
    std::string challenge;
    std::string proof;
    NetworkedChannel* channel;
    {
        std::lock_guard<std::mutex> lock(passcodeMutex_);
        challenge = offeredChallenge_;
        proof = offeredProof_;
        channel = channel_;
    }
    // Any earlier box still points at the old provider, so it is dropped before the provider is
    // replaced.
    box_.reset();
    provider_.reset(new KTSynchronousCryptoProvider(channel, "", "", "", ""));
    box_.reset(new PinAuthenticationBox(provider_.get()));
    // Must precede the next call, since the box reports its verdict on the challenge through this
    // listener.
    box_->setListener(this);
    box_->negotiateReplyReceived(challenge, proof);
    crypto::wipe(challenge);
}

// The copy is made under the lock, so a setPasscode on another thread cannot change the string
// halfway.
std::string AuthenticationProtocolHandler::getPasscode()
{
    std::lock_guard<std::mutex> lock(passcodeMutex_);
    return passcode_;
}

// Only reports; box, module and pending state stay as they are. Before any negotiate reply the
// type reported is AUTH_INVALID.
void AuthenticationProtocolHandler::fail(int32_t code)
{
    if (delegate_)
        delegate_->onAuthenticationFailed(boxType_, code);
    else if (platform_)
        platform_->log(LOG_ERROR, "(%04d) [UnifiedProtocolHandler::%s] Error code: %d", __LINE__, "fail",
                       static_cast<int>(code));
}

void AuthenticationProtocolHandler::handleRaisedException(const ModuleError& error)
{
    HANDLER_ENTRY("handleRaisedException");
    if (platform_)
        platform_->log(LOG_ERROR, "Module error: %s", error.getText().c_str());
    fail(0);
}

// Module events.

void AuthenticationProtocolHandler::authenticationNegotiateReplyEvent(AuthNegotiateReplyParam reply, void*)
{
    HANDLER_ENTRY("authenticationNegotiateReplyEvent");
    // Stored before the switch so that even a refused type is the one named in the failure report.
    boxType_ = reply.boxType;
    switch (reply.boxType) {
    case AUTH_NULL:
        box_.reset(new NullAuthenticationBox);
        box_->setListener(this);
        box_->negotiateReplyReceived(reply.serverChallenge, reply.messageAuth);
        break;
    // Only parks the challenge and proof, as the box cannot start without a passcode. The braces
    // release the lock before the delegate is called, so it may call setPasscode from inside
    // onPasscodeRequested.
    case AUTH_PA: {
        std::lock_guard<std::mutex> lock(passcodeMutex_);
        passcodeRequested_ = true;
        offeredChallenge_ = reply.serverChallenge;
        offeredProof_ = reply.messageAuth;
        break;
    }
    default: {
        // No box of ours speaks the certificate types: end at once rather
        // than wait for the authentication deadline.
        fail(ERR_NO_COMMON_AUTHENTICATION_BOX);
        if (module_) {
            ErrorCodes code = ERR_NO_COMMON_AUTHENTICATION_BOX;
            module_->authenticationFailed(code);
        }
        // Returns instead of breaking out, so no passcode is requested for a type that was
        // refused.
        return;
    }
    }
    if (delegate_)
        delegate_->onPasscodeRequested(reply.pinLength, reply.pinType);
}

void AuthenticationProtocolHandler::authenticationPerformReplyEvent(AuthPerformReplyParam reply, void*)
{
    HANDLER_ENTRY("authenticationPerformReplyEvent");
    // There is no box until the passcode steps have run, so a PA reply that comes too early ends
    // as a failure with code 0.
    if (!box_) {
        fail(0);
        return;
    }
    box_->performReplyReceived(reply.messageAuth, reply.serverCertificate, reply.serverSignature);
}

void AuthenticationProtocolHandler::authenticationVerifyReplyEvent(AuthVerifyReplyParam reply, void*)
{
    HANDLER_ENTRY("authenticationVerifyReplyEvent");
    if (!box_) {
        fail(0);
        return;
    }
    box_->verifyReplyReceived(reply.serverAuthVerify);
}

// The three request events belong to the receiver's role; here they are traced and the request
// object is dropped unanswered.
void AuthenticationProtocolHandler::authenticationNegotiateRequestEvent(std::shared_ptr<IncomingAuthNegotiateRequest>)
{
    HANDLER_ENTRY("authenticationNegotiateRequestEvent");
}

void AuthenticationProtocolHandler::authenticationPerformRequestEvent(std::shared_ptr<IncomingAuthPerformRequest>)
{
    HANDLER_ENTRY("authenticationPerformRequestEvent");
}

void AuthenticationProtocolHandler::authenticationVerifyRequestEvent(std::shared_ptr<IncomingAuthVerifyRequest>)
{
    HANDLER_ENTRY("authenticationVerifyRequestEvent");
}

void AuthenticationProtocolHandler::authenticationFailedEvent(ErrorParams error)
{
    if (platform_)
        platform_->log(kEntryLevel, "(%04d) [AuthenticationProtocolHandler::%s] error code: %d, %s", __LINE__,
                       "authenticationFailedEvent", static_cast<int>(error.code), error.message.c_str());
    // The receiver's code is passed on unchanged, unlike failures found locally, which report 0.
    fail(error.code);
}

// Forgetting the pointer keeps the destructor from touching a removed module and makes later send
// steps fail with code 0.
void AuthenticationProtocolHandler::moduleRemovedEvent()
{
    HANDLER_ENTRY("moduleRemovedEvent");
    module_ = nullptr;
}

// Box events.

void AuthenticationProtocolHandler::verifyServerChallengeSlot(bool ok)
{
    HANDLER_ENTRY("verifyServerChallengeSlot");
    if (!ok) {
        fail(0);
        return;
    }
    // The routes part here: null has no perform exchange and goes straight to verification, while
    // PA must first send its own challenge and proof.
    if (boxType_ == AUTH_NULL)
        box_->sendVerifyRequest();
    else if (boxType_ == AUTH_PA)
        box_->sendPerformRequest();
}

// An empty map is taken as the box having failed. Single missing fields are not checked and travel
// on as empty strings.
void AuthenticationProtocolHandler::sendAuthenticationPerRequest(AuthenticationMembers members)
{
    HANDLER_ENTRY("sendAuthenticationPerRequest");
    if (members.empty() || !module_) {
        fail(0);
        return;
    }
    AuthPerformRequestParam record;
    record.clientCertificate = member(members, M::clientCertificate);
    record.clientChallenge = member(members, M::clientChallenge);
    record.clientSignature = member(members, M::clientSignature);
    record.messageAuth = member(members, M::messageAuth);
    module_->authenticationPerform(record, nullptr);
}

// Continues the PA route after the perform reply: an accepted response leads to the verify
// request, a refused one ends the exchange.
void AuthenticationProtocolHandler::verifyServerResponseSlot(bool ok)
{
    HANDLER_ENTRY("verifyServerResponseSlot");
    if (ok)
        box_->sendVerifyRequest();
    else
        fail(0);
}

void AuthenticationProtocolHandler::sendAuthenticationVerRequest(std::string clientAuthVerify)
{
    HANDLER_ENTRY("sendAuthenticationVerRequest");
    // An empty proof is never sent; like a removed module, it ends the attempt with code 0.
    if (clientAuthVerify.empty() || !module_) {
        fail(0);
        return;
    }
    AuthVerifyRequestParam record;
    record.clientAuthVerify = clientAuthVerify;
    module_->authenticationVerify(record, nullptr);
}

// Last step of both routes: the box's verdict on the verify reply becomes the final outcome, with
// code 0 if it is negative.
void AuthenticationProtocolHandler::verifyServerDoneSlot(bool ok)
{
    HANDLER_ENTRY("verifyServerDoneSlot");
    triggerAuthenticationDidFinish(ok, 0);
}

void AuthenticationProtocolHandler::triggerAuthenticationDidFinish(bool ok, int32_t code)
{
    if (!delegate_) {
        if (platform_)
            platform_->log(LOG_ERROR, "(%04d) [UnifiedProtocolHandler::%s] Error code: %d", __LINE__,
                           "triggerAuthenticationDidFinish", static_cast<int>(code));
        return;
    }
    // The only place where success is reported; code is ignored in that case.
    if (ok)
        delegate_->onAuthenticationSucceeded(boxType_);
    else
        delegate_->onAuthenticationFailed(boxType_, code);
}

// Server-role box events: this handler never answers the receiver.

void AuthenticationProtocolHandler::sendAuthenticationAuthRequest(std::string)
{
    HANDLER_ENTRY("sendAuthenticationAuthRequest");
}

void AuthenticationProtocolHandler::sendAuthenticationNegReply(AuthenticationMembers)
{
    HANDLER_ENTRY("sendAuthenticationNegReply");
}

void AuthenticationProtocolHandler::sendAuthenticationPerformReply(AuthenticationMembers)
{
    HANDLER_ENTRY("sendAuthenticationPerformReply");
}

void AuthenticationProtocolHandler::sendAuthenticationVerReply(std::string)
{
    HANDLER_ENTRY("sendAuthenticationVerReply");
}

void AuthenticationProtocolHandler::verifyClientChallengeSlot(bool)
{
    HANDLER_ENTRY("verifyClientChallengeSlot");
}

void AuthenticationProtocolHandler::verifyClientDoneSlot(bool)
{
    HANDLER_ENTRY("verifyClientDoneSlot");
}

} // namespace unifiedprotocol

/*
 * Plays the two applications around a session by reacting to events from the Protocol and its
 * modules. On the sender side, an open channel starts the authentication handler, and its success
 * leads to protocol.connect. On the receiver side, ReceiverAuthenticator carries each request from
 * the module to an authentication box and each answer back, keeping the pending request in a
 * member meanwhile. Both sides give a new base module its listener and capabilities. Handlers log
 * short strings in order, so a test can compare whole sequences.
 */
#include "unifiedprotocol/support/session_hosts.h"

#include "unifiedprotocol/auth/null_authentication_box.h"
#include "unifiedprotocol/auth/pin_authentication_box.h"
#include "unifiedprotocol/engine/networked_channel.h"

namespace unifiedprotocol::test {

namespace {

// Gives the PIN box the channel transcript. Both getters call records_ again and take one half of
// the pair, so the box gets what the callback returns at that moment and not a copy from
// construction.
class RecordsProvider : public SynchronousCryptoProvider {
public:
    explicit RecordsProvider(ReceiverAuthenticator::Records records)
        : SynchronousCryptoProvider("", "", "", ""), records_(std::move(records))
    {
    }
    std::string getSentData() override { return records_().first; }
    std::string getReceivedData() override { return records_().second; }

private:
    ReceiverAuthenticator::Records records_;
};

} // namespace

// BaseEvents

void BaseEvents::showMessageRequestEvent(std::shared_ptr<IncomingShowMessage> request)
{
    events.push_back("showMessageRequest");
    lastShowMessage = request;
}

void BaseEvents::showMessageReplyEvent(ErrorParams reply, void*)
{
    events.push_back("showMessageReply");
    lastReply = reply;
}

void BaseEvents::capsNotificationEvent(CapsNotificationParams caps)
{
    events.push_back("caps");
    lastCaps = caps;
}

// The request is logged and stored before any reply, so whatever the reply sets off is logged
// after it. With acceptSetups off, a test can answer later through lastSetup.
void BaseEvents::setupModulesRequestEvent(std::shared_ptr<IncomingSetupModules> request)
{
    events.push_back("setupRequest");
    lastSetup = request;
    if (acceptSetups)
        request->sendReply();
}

void BaseEvents::setupModulesReplyEvent(ErrorParams reply, void*)
{
    events.push_back("setupReply");
    lastReply = reply;
}

void BaseEvents::modulesConfiguredEvent(std::vector<std::pair<ModuleType, Module*>> modules, RoleType role)
{
    events.push_back(role == ROLE_CLIENT ? "configured(client)" : "configured(server)");
    configured = modules;
}

void BaseEvents::closedModulesNotificationEvent(ClosedModulesNotificationParams modules, bool someMissing)
{
    events.push_back(someMissing ? "closed(missing)" : "closed");
    lastClosed = modules;
    lastSomeMissing = someMissing;
}

void BaseEvents::moduleRemovedEvent()
{
    events.push_back("removed");
    removed = true;
}

// SenderHost

SenderHost::SenderHost(Platform* platform, Protocol* protocol, NetworkedChannel* channel)
    : platform(platform), protocol(protocol), channel(channel), caps(senderCaps())
{
}

// Member order alone would destroy the handler after base and authEvents, which are declared
// later. Resetting it here keeps them alive for any delegate call made while it is torn down.
SenderHost::~SenderHost()
{
    handler.reset();
}

// The delegate is set before the start, so no outcome can arrive without a receiver. A channel
// that opens again gets a new handler in place of the old one.
void SenderHost::channelConnectedEvent()
{
    RecordingListener::channelConnectedEvent();
    handler = std::make_unique<AuthenticationProtocolHandler>(platform, protocol->getAuthenticationModule());
    handler->setDelegate(this);
    handler->startAuthentication();
}

void SenderHost::onAuthenticationSucceeded(AuthenticationType type)
{
    authEvents.push_back("succeeded:" + std::to_string(type));
    authenticated = true;
    // Recording stops and the buffers are emptied before connect() runs, which keeps the connect
    // exchange out of the authentication transcript. A null channel means there is no recording to
    // end.
    if (channel) {
        channel->stopRecordingReceivedData();
        channel->stopRecordingSentData();
        channel->clearReceivedData();
        channel->clearSentData();
    }
    protocol->connect(false, nullptr);
}

void SenderHost::onAuthenticationFailed(AuthenticationType type, const int32_t& code)
{
    authEvents.push_back("failed:" + std::to_string(type) + ":" + std::to_string(code));
    failed = true;
    failedType = type;
    failedCode = code;
}

void SenderHost::onPasscodeRequested(uint8_t pinLength, PinType pinType)
{
    authEvents.push_back("passcode:" + std::to_string(pinLength) + ":" + std::to_string(pinType));
    // PIN_NONE is logged like the other types but does not count as a request for a passcode.
    passcodeRequested = pinType != PIN_NONE;
}

void SenderHost::connectedEvent(ConnectReplyParams reply, void* context)
{
    RecordingListener::connectedEvent(reply, context);
}

void SenderHost::baseModuleCreatedEvent(BaseModule* module)
{
    RecordingListener::baseModuleCreatedEvent(module);
    // The listener goes in before the capabilities, so an event raised by setting them would reach
    // base.
    module->setEventListener(&base);
    module->setCapability(caps);
}

// ReceiverAuthenticator

ReceiverAuthenticator::ReceiverAuthenticator(AuthenticationModule* module, Records records)
    : module(module), records_(std::move(records))
{
    if (module)
        module->setEventListener(this);
}

// Unhooks from the module so that it cannot call a destroyed object; moduleRemovedEvent() has
// already nulled the pointer if the module went first. The box goes while provider_ still exists,
// because it was given a raw pointer to it.
ReceiverAuthenticator::~ReceiverAuthenticator()
{
    if (module)
        module->setEventListener(nullptr);
    box_.reset();
}

// The request is stored first because the box answers through sendAuthenticationNegReply(), which
// needs it. The value of pick decides which box is built.
void ReceiverAuthenticator::authenticationNegotiateRequestEvent(std::shared_ptr<IncomingAuthNegotiateRequest> request)
{
    events.push_back("negotiateRequest");
    negotiate_ = request;
    if (pick == AUTH_PA) {
        provider_ = std::make_unique<RecordsProvider>(records_);
        box_ = std::make_unique<PinAuthenticationBox>(provider_.get());
    } else if (pick == AUTH_NULL) {
        box_ = std::make_unique<NullAuthenticationBox>();
    } else {
        // Other types have no box here: a fixed reply naming the picked type goes out at once.
        AuthNegotiateReplyParam reply;
        reply.boxType = pick;
        reply.serverChallenge = "Y2hhbGxlbmdl";
        reply.messageAuth = "cHJvb2Y=";
        module->sendAuthReply(request, reply);
        return;
    }
    box_->setListener(this);
    box_->negotiationRequested();
}

// Only AUTH_PA sends a challenge and PIN details; AUTH_NULL sends just the box type. The PIN
// length is a separate setting, not derived from the passcode: the default 4 fits "1234", but a
// longer passcode does not change it.
void ReceiverAuthenticator::sendAuthenticationNegReply(AuthenticationMembers members)
{
    AuthNegotiateReplyParam reply;
    reply.boxType = pick;
    if (pick == AUTH_PA) {
        reply.serverChallenge = members["serverChallenge"];
        reply.pinType = pinType;
        reply.pinLength = pinLength;
    }
    module->sendAuthReply(negotiate_, reply);
    negotiate_.reset();
}

// The request stays in perform_ until it is answered, either with the box's proof or with the
// error reply for a wrong PIN. Whichever path sends the answer also clears it.
void ReceiverAuthenticator::authenticationPerformRequestEvent(std::shared_ptr<IncomingAuthPerformRequest> request)
{
    events.push_back("performRequest");
    perform_ = request;
    box_->performRequestReceived(request->params.clientChallenge, request->params.clientSignature,
                                 request->params.clientCertificate, request->params.messageAuth);
}

// Receives the box's verdict on the client's passcode proof and turns it into an answer. A right
// proof continues the exchange, while a wrong one follows the wrongPin setting. The log keeps the
// true verdict even under AnswerAnyway, so a test sees "clientProofWrong" although the reply looks
// like a pass.
void ReceiverAuthenticator::verifyClientChallengeSlot(bool ok)
{
    events.push_back(ok ? "clientProofOk" : "clientProofWrong");
    if (ok || wrongPin == WrongPinAnswer::AnswerAnyway) {
        box_->sendPerformReply();
        return;
    }
    if (wrongPin == WrongPinAnswer::ErrorReply && perform_) {
        // Written past this end's own state machine, which would turn any
        // answer but the passing one into a failure notification.
        JsonRpcMessage reply;
        reply.setType(JSONRPC_ERROR);
        // Repeating the request's id lets the client match this error to its perform request.
        reply.setId(perform_->id);
        Json::Value error(Json::objectValue);
        error["code"] = static_cast<int>(wrongPinCode);
        error["message"] = errorCodeToString(wrongPinCode);
        reply.setError(error);
        module->getProtocol()->sendMessage(reply, nullptr, 0);
        perform_.reset();
        return;
    }
    // Reached for FailureNotification, and also for ErrorReply when no perform request is pending.
    module->authenticationFailed(wrongPinCode);
}

void ReceiverAuthenticator::sendAuthenticationPerformReply(AuthenticationMembers members)
{
    AuthPerformReplyParam reply;
    reply.messageAuth = members["messageAuth"];
    module->sendAuthReply(perform_, reply);
    perform_.reset();
}

void ReceiverAuthenticator::authenticationVerifyRequestEvent(std::shared_ptr<IncomingAuthVerifyRequest> request)
{
    events.push_back("verifyRequest");
    verify_ = request;
    // Only AUTH_PA passes the client's transcript proof on; the box for another type gets an empty
    // string.
    box_->verifyRequestReceived(pick == AUTH_PA ? request->params.clientAuthVerify : std::string());
}

// A wrong transcript proof ends in the failure notification whatever wrongPin says, since that
// setting covers the perform step alone.
void ReceiverAuthenticator::verifyClientDoneSlot(bool ok)
{
    events.push_back(ok ? "transcriptOk" : "transcriptWrong");
    if (ok) {
        box_->sendVerifyReply();
        return;
    }
    module->authenticationFailed(ERR_UNDEFINED_AUTHENTICATION_ERROR);
}

void ReceiverAuthenticator::sendAuthenticationVerReply(std::string serverAuthVerify)
{
    AuthVerifyReplyParam reply;
    if (pick == AUTH_PA)
        reply.serverAuthVerify = serverAuthVerify;
    module->sendAuthReply(verify_, reply);
    verify_.reset();
}

void ReceiverAuthenticator::authenticationFailedEvent(ErrorParams error)
{
    events.push_back("failed:" + std::to_string(error.code));
}

// ReceiverHost

void ReceiverHost::channelConnectedEvent()
{
    RecordingListener::channelConnectedEvent();
    if (onChannelConnected)
        onChannelConnected();
}

void ReceiverHost::connectRequestEvent(std::shared_ptr<Protocol::IncomingConnectRequest> request)
{
    RecordingListener::connectRequestEvent(request);
    // With answerConnect off, the handler stops after the base class has seen the request: no
    // version is set and no base module is created.
    if (!answerConnect)
        return;
    // This matches the single "1.1" the constructor puts in answerVersions, so the version used
    // here and the one listed there must change together.
    protocol->setNegotiatedVersion(Version(1, 1));
    protocol->createBaseModuleAndNotify();
}

void ReceiverHost::baseModuleCreatedEvent(BaseModule* module)
{
    RecordingListener::baseModuleCreatedEvent(module);
    module->setEventListener(&base);
    module->setCapability(caps);
}

// The sender takes the client role in both optional modules and receiverCaps() the server role, so
// the two lists complement each other.
CapsNotificationParams senderCaps()
{
    CapsNotificationParams caps;
    caps.optionalModules = {{MODULE_COMPOSITOR, {ROLE_CLIENT}}, {MODULE_MODERATION, {ROLE_CLIENT}}};
    caps.canResumeSession = true;
    caps.canShowMessages = true;
    return caps;
}

CapsNotificationParams receiverCaps()
{
    CapsNotificationParams caps;
    caps.optionalModules = {{MODULE_COMPOSITOR, {ROLE_SERVER}}, {MODULE_MODERATION, {ROLE_SERVER}}};
    caps.canResumeSession = true;
    caps.canShowMessages = true;
    return caps;
}

} // namespace unifiedprotocol::test

#pragma once
// The protocol module of type authentication: the negotiate, perform and
// verify exchanges and the failure notification, in both roles. It holds no
// cryptography; the boxes compute the proofs and the handler drives them with
// what this module delivers to its listener.
#include "unifiedprotocol/auth/authentication_types.h"
#include "unifiedprotocol/engine/error_codes.h"
#include "unifiedprotocol/engine/error_params.h"
#include "unifiedprotocol/engine/module.h"

#include <memory>
#include <string>
#include <vector>

namespace unifiedprotocol {

class AuthenticationModule : public Module {
public:
    class AuthenticationModuleEventListener {
    public:
        virtual void authenticationNegotiateReplyEvent(AuthNegotiateReplyParam reply, void* context) = 0;
        virtual void authenticationPerformReplyEvent(AuthPerformReplyParam reply, void* context) = 0;
        virtual void authenticationVerifyReplyEvent(AuthVerifyReplyParam reply, void* context) = 0;
        virtual void authenticationNegotiateRequestEvent(std::shared_ptr<IncomingAuthNegotiateRequest> request) = 0;
        virtual void authenticationPerformRequestEvent(std::shared_ptr<IncomingAuthPerformRequest> request) = 0;
        virtual void authenticationVerifyRequestEvent(std::shared_ptr<IncomingAuthVerifyRequest> request) = 0;
        virtual void authenticationFailedEvent(ErrorParams error) = 0;
        // The module is being destroyed.
        virtual void moduleRemovedEvent() = 0;
        virtual ~AuthenticationModuleEventListener() = default;
    };

    AuthenticationModule(Platform* platform, Protocol* protocol);
    ~AuthenticationModule() override;

    using Module::handleMessage;
    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    void timerEvent(int32_t timerId) override {}

    virtual void setEventListener(AuthenticationModuleEventListener* listener);
    virtual AuthenticationModuleEventListener* getEventListener() const { return listener_; }

    // Client role.
    virtual void authenticationNegotiate(const std::vector<AuthenticationType>& boxTypes, void* context);
    virtual void authenticationPerform(const AuthPerformRequestParam& params, void* context);
    virtual void authenticationVerify(const AuthVerifyRequestParam& params, void* context);
    // Tells the peer that authentication failed with this code.
    virtual void authenticationFailed(const ErrorCodes& code);
    virtual void authenticationFailedNotification(const ErrorCodes& code) { authenticationFailed(code); }

    // Server role: answers a received request with its holder's id.
    virtual void sendAuthReply(const std::shared_ptr<IncomingAuthVerifyRequest>& request,
                               const AuthVerifyReplyParam& reply);
    virtual void sendAuthReply(const std::shared_ptr<IncomingAuthPerformRequest>& request,
                               const AuthPerformReplyParam& reply);
    virtual void sendAuthReply(const std::shared_ptr<IncomingAuthNegotiateRequest>& request,
                               const AuthNegotiateReplyParam& reply);

    // Wire texts. Unknown box texts read as null, unknown PIN texts as
    // numeric; unknown values give the empty text.
    virtual AuthenticationType stringToAuthenticationType(const std::string& text) const;
    virtual std::string authenticationTypeToString(AuthenticationType type) const;
    virtual PinType stringToPinType(const std::string& text) const;
    virtual std::string pinTypeToString(PinType type) const;

    // The box type of the accepted negotiate reply (client) or of the reply
    // sent (server); invalid before.
    AuthenticationType getNegotiatedType() const { return negotiatedType_; }

protected:
    virtual void handleAuthNegotiateRequest(const JsonRpcMessage& request);
    virtual void parseNegotiateReply(AuthNegotiateReplyParam& reply, const Json::Value& result);
    virtual void handleAuthNegotiateReply(const JsonRpcMessage& reply, void* context);
    virtual void handleAuthPerformRequest(const JsonRpcMessage& request);
    virtual void handleAuthVerifyRequest(const JsonRpcMessage& request);
    virtual void handleAuthPerformReply(const JsonRpcMessage& reply, void* context);
    virtual void handleAuthVerifyReply(const JsonRpcMessage& reply, void* context);
    virtual void createDcapDcaPerformRequest(Json::Value& params, const AuthPerformRequestParam& request);
    virtual void createPAPerformRequest(Json::Value& params, const AuthPerformRequestParam& request);
    virtual void parsePAPerformReply(AuthPerformReplyParam& reply, const Json::Value& result);
    virtual void parseDcapDcaPerformReply(AuthPerformReplyParam& reply, const Json::Value& result);
    virtual void parseVerifyReply(AuthVerifyReplyParam& reply, const Json::Value& result);
    virtual void parsePAPerformRequest(AuthPerformRequestParam& request, const Json::Value& params);
    virtual void parseDcapDcaPerformRequest(AuthPerformRequestParam& request, const Json::Value& params);
    virtual void parseVerifyRequest(AuthVerifyRequestParam& request, const Json::Value& params);
    virtual void handleAuthenticationFailedNotification(const JsonRpcMessage& message);
    virtual void validateEventListener() const;

private:
    void requireClient(const char* operation, const std::string& method) const;
    // Bad incoming content: the listener hears 5003, and so does the peer.
    void localFailure();
    void sendRequest(JsonRpcMessage& request, void* context, const char* operation);
    void sendReply(const JsonRpcID& id, const std::string& method, Json::Value result);
    bool hasProofs() const;
    static bool isCertificateType(AuthenticationType type);
    // A member that is present, not null and a string.
    static bool readText(const Json::Value& object, const std::string& key, std::string& out);

    AuthenticationModuleEventListener* listener_ = nullptr;
    AuthenticationType negotiatedType_ = AUTH_INVALID;
    // Cleared by the destructor; lets a step that called out learn whether
    // the module still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace unifiedprotocol

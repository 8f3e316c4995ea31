// Authentication module, server role: reading the requests and sending the
// replies the listener gives back. This program never runs it; tests play
// the receiver with it.
#include "unifiedprotocol/auth/authentication_module.h"

#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

#include <json/value.h>

namespace unifiedprotocol {

namespace M = AuthenticationNames::Member;
namespace Method = AuthenticationNames::Method;

namespace {

// Sent under M::type in the verify reply, whether or not the box type carries proofs.
const char kDone[] = "DONE";

} // namespace

// Checks the whole list before the listener hears of it: a missing or non-array boxTypes, or a
// single element that is not a string, ends in localFailure() and no event. An empty array passes,
// and the listener then gets an empty vector.
void AuthenticationModule::handleAuthNegotiateRequest(const JsonRpcMessage& request)
{
    const Json::Value& params = request.params();
    if (!params.isObject() || !params.isMember(M::boxTypes) || !params[M::boxTypes].isArray()) {
        platform_->log(LOG_ERROR, "[AuthenticationModule::handleAuthNegotiateRequest]: Invalid boxTypes ");
        localFailure();
        return;
    }
    std::vector<AuthenticationType> types;
    for (const Json::Value& element : params[M::boxTypes]) {
        if (!element.isString()) {
            platform_->log(LOG_ERROR, "[AuthenticationModule::handleAuthNegotiateRequest]: Invalid boxTypes : should "
                                      "be string type ");
            localFailure();
            return;
        }
        types.push_back(stringToAuthenticationType(element.asString()));
    }
    // A missing listener is reported through authenticationFailed with an error code, unlike the
    // malformed input above, which goes through localFailure().
    if (!listener_) {
        platform_->log(LOG_ERROR, "[AuthenticationModule::handleAuthNegotiateRequest]: _eventListener not set");
        authenticationFailed(ERR_UNDEFINED_AUTHENTICATION_ERROR);
        return;
    }
    // The event object carries the JSON-RPC id, which sendAuthReply needs later to tie its answer
    // to this request.
    listener_->authenticationNegotiateRequestEvent(
        std::make_shared<IncomingAuthNegotiateRequest>(types, this, request.id()));
}

// Reads just the two fields the PIN exchange uses; the certificate and signature in the record
// stay as constructed.
void AuthenticationModule::parsePAPerformRequest(AuthPerformRequestParam& request, const Json::Value& params)
{
    readText(params, M::clientChallenge, request.clientChallenge);
    readText(params, M::messageAuth, request.messageAuth);
}

void AuthenticationModule::parseDcapDcaPerformRequest(AuthPerformRequestParam& request, const Json::Value& params)
{
    readText(params, M::clientCertificate, request.clientCertificate);
    readText(params, M::clientChallenge, request.clientChallenge);
    readText(params, M::clientSignature, request.clientSignature);
    readText(params, M::messageAuth, request.messageAuth);
}

// The parameters do not name their box type, so the parser is picked by negotiatedType_, which the
// negotiate reply stored. With any other type only a warning is logged and the listener gets an
// unfilled record; the refusal comes when the perform reply is sent, which throws for such a type.
void AuthenticationModule::handleAuthPerformRequest(const JsonRpcMessage& request)
{
    AuthPerformRequestParam record;
    if (isCertificateType(negotiatedType_))
        parseDcapDcaPerformRequest(record, request.params());
    else if (negotiatedType_ == AUTH_PA)
        parsePAPerformRequest(record, request.params());
    else
        platform_->log(LOG_WARNING, "[AuthenticationModule::handleAuthPerformRequest]: Invalid box type");
    if (!listener_) {
        platform_->log(LOG_ERROR, "[AuthenticationModule::handleAuthPerformRequest]: _eventListener not set");
        authenticationFailed(ERR_UNDEFINED_AUTHENTICATION_ERROR);
        return;
    }
    listener_->authenticationPerformRequestEvent(std::make_shared<IncomingAuthPerformRequest>(record, this, request.id()));
}

void AuthenticationModule::parseVerifyRequest(AuthVerifyRequestParam& request, const Json::Value& params)
{
    readText(params, M::clientAuthVerify, request.clientAuthVerify);
}

void AuthenticationModule::handleAuthVerifyRequest(const JsonRpcMessage& request)
{
    AuthVerifyRequestParam record;
    // Without proofs there is nothing to read, so the listener gets the record as constructed,
    // whatever the parameters hold.
    if (hasProofs())
        parseVerifyRequest(record, request.params());
    if (!listener_) {
        platform_->log(LOG_ERROR, "[AuthenticationModule::handleAuthVerifyRequest]: _eventListener not set");
        authenticationFailed(ERR_UNDEFINED_AUTHENTICATION_ERROR);
        return;
    }
    listener_->authenticationVerifyRequestEvent(std::make_shared<IncomingAuthVerifyRequest>(record, this, request.id()));
}

// Builds the result in a local value and throws on the first missing field, so a refused reply
// sends nothing and leaves negotiatedType_ as it was. The caller can fill the field in and call
// again with the same request.
void AuthenticationModule::sendAuthReply(const std::shared_ptr<IncomingAuthNegotiateRequest>& request,
                                         const AuthNegotiateReplyParam& reply)
{
    // Runs before the null check, so a null request is quietly ignored only once this call has
    // returned.
    validateEventListener();
    if (!request)
        return;
    Json::Value result(Json::objectValue);
    result[M::boxType] = authenticationTypeToString(reply.boxType);
    // Certificate types must prove themselves in this first reply, so both the challenge and
    // messageAuth are required.
    if (isCertificateType(reply.boxType)) {
        if (reply.serverChallenge.empty())
            throw ParameterNotConfiguredError(MODULE_AUTHENTICATION, M::serverChallenge, UP_LOCATION);
        if (reply.messageAuth.empty())
            throw ParameterNotConfiguredError(MODULE_AUTHENTICATION, M::messageAuth, UP_LOCATION);
        result[M::serverChallenge] = reply.serverChallenge;
        result[M::messageAuth] = reply.messageAuth;
    } else if (reply.boxType == AUTH_PA) {
        if (reply.serverChallenge.empty())
            throw ParameterNotConfiguredError(MODULE_AUTHENTICATION, M::serverChallenge, UP_LOCATION);
        result[M::serverChallenge] = reply.serverChallenge;
        // Unset PIN settings get defaults instead of an error: PIN_NONE with length 0 goes out as
        // PIN_NUMERIC with length 4, while PIN_NUMERIC with length 6 goes out unchanged.
        result[M::pinType] = pinTypeToString(reply.pinType == PIN_NONE ? PIN_NUMERIC : reply.pinType);
        result[M::pinLength] = reply.pinLength == 0 ? 4 : static_cast<int>(reply.pinLength);
    } else if (reply.boxType != AUTH_NULL) {
        // AUTH_NULL passes with boxType as its only member; a type outside the three groups is
        // refused here.
        throw InvalidOperationError(MODULE_AUTHENTICATION, Method::authenticationNegotiation, UP_LOCATION);
    }
    // Set after the last check that can throw and before the reply leaves, because the perform and
    // verify steps choose their fields by it.
    negotiatedType_ = reply.boxType;
    sendReply(request->id, Method::authenticationNegotiation, result);
}

// The required fields follow the type stored by the negotiate reply, as this reply record names
// none. Certificate types need signature, certificate and messageAuth; AUTH_PA needs messageAuth
// alone.
void AuthenticationModule::sendAuthReply(const std::shared_ptr<IncomingAuthPerformRequest>& request,
                                         const AuthPerformReplyParam& reply)
{
    validateEventListener();
    if (!request)
        return;
    platform_->log(LOG_INFO, "[AuthenticationModule::sendAuthReply] : IncomingAuthPerformRequest reply");
    Json::Value result(Json::objectValue);
    if (isCertificateType(negotiatedType_)) {
        if (reply.serverSignature.empty())
            throw ParameterNotConfiguredError(MODULE_AUTHENTICATION, M::serverSignature, UP_LOCATION);
        if (reply.serverCertificate.empty())
            throw ParameterNotConfiguredError(MODULE_AUTHENTICATION, M::serverCertificate, UP_LOCATION);
        if (reply.messageAuth.empty())
            throw ParameterNotConfiguredError(MODULE_AUTHENTICATION, M::messageAuth, UP_LOCATION);
        result[M::serverSignature] = reply.serverSignature;
        result[M::serverCertificate] = reply.serverCertificate;
        result[M::messageAuth] = reply.messageAuth;
    } else if (negotiatedType_ == AUTH_PA) {
        if (reply.messageAuth.empty())
            throw ParameterNotConfiguredError(MODULE_AUTHENTICATION, M::messageAuth, UP_LOCATION);
        result[M::messageAuth] = reply.messageAuth;
    } else {
        // AUTH_NULL lands here too, since that box goes from negotiation straight to verification
        // and has no perform exchange to answer.
        throw InvalidOperationError(MODULE_AUTHENTICATION, Method::authenticationPerform, UP_LOCATION);
    }
    sendReply(request->id, Method::authenticationPerform, result);
}

// Types with proofs must supply serverAuthVerify. AUTH_NULL may go without, and any other type
// without proofs throws before something is sent.
void AuthenticationModule::sendAuthReply(const std::shared_ptr<IncomingAuthVerifyRequest>& request,
                                         const AuthVerifyReplyParam& reply)
{
    validateEventListener();
    if (!request)
        return;
    Json::Value result(Json::objectValue);
    if (hasProofs()) {
        if (reply.serverAuthVerify.empty())
            throw ParameterNotConfiguredError(MODULE_AUTHENTICATION, M::serverAuthVerify, UP_LOCATION);
        result[M::serverAuthVerify] = reply.serverAuthVerify;
    } else if (negotiatedType_ != AUTH_NULL) {
        throw InvalidOperationError(MODULE_AUTHENTICATION, Method::authenticationVerify, UP_LOCATION);
    }
    // Added after both accepted branches, so for AUTH_NULL it is the only member of the result.
    result[M::type] = kDone;
    sendReply(request->id, Method::authenticationVerify, result);
}

} // namespace unifiedprotocol

/*
 * Turns the authentication exchange into JSON-RPC messages and back. On the client,
 * authenticationNegotiate, authenticationPerform and authenticationVerify each build a request,
 * and the reply returns through handleResponse to a parser and then to the listener. The negotiate
 * reply fixes negotiatedType_, which decides the members that the later steps write and read, so
 * negotiation has to come first; a null box goes straight from there to verify. Malformed incoming
 * content ends in localFailure, which tells the listener and then the peer.
 */
#include "unifiedprotocol/auth/authentication_module.h"

#include "unifiedprotocol/engine/exception.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

#include <json/value.h>

#include <map>

namespace unifiedprotocol {

namespace M = AuthenticationNames::Member;
namespace Method = AuthenticationNames::Method;

namespace {

// The verify request carries this text as its type, and a verify reply without exactly the same
// text is refused.
const char kDone[] = "DONE";

// The map is built on first use and lives until the program ends, so the returned reference stays
// valid. It serves both directions: lookup by key when writing, a scan over the values when
// reading.
const std::map<AuthenticationType, std::string>& boxTexts()
{
    static const std::map<AuthenticationType, std::string> texts = {
        {AUTH_INVALID, "invalid"}, {AUTH_DCAP, "dcap"}, {AUTH_DCA, "dca"}, {AUTH_PA, "pa"}, {AUTH_NULL, "null"}};
    return texts;
}

const std::map<PinType, std::string>& pinTexts()
{
    static const std::map<PinType, std::string> texts = {
        {PIN_NONE, "none"}, {PIN_NUMERIC, "numeric"}, {PIN_ALPHANUMERIC, "alphanumeric"}};
    return texts;
}

} // namespace

AuthenticationModule::AuthenticationModule(Platform* platform, Protocol* protocol) : Module(platform, protocol) {}

// These two types share one set of members, including certificate and signature, so the create and
// parse steps branch on this test instead of on the single types.
bool AuthenticationModule::isCertificateType(AuthenticationType type)
{
    return type == AUTH_DCAP || type == AUTH_DCA;
}

// Returns false and leaves out untouched when the member is absent, null or not a string, so
// callers keep the default they started with. An empty string counts as present: the result is
// true and out becomes empty.
bool AuthenticationModule::readText(const Json::Value& object, const std::string& key, std::string& out)
{
    // isObject has to come first, because isMember may only be asked of an object or a null value.
    if (!object.isObject() || !object.isMember(key))
        return false;
    const Json::Value& value = object[key];
    if (!value.isString())
        return false;
    out = value.asString();
    return true;
}

AuthenticationModule::~AuthenticationModule()
{
    *alive_ = false;
    // With no listener there is nobody to tell, so the destructor logs and stops here. The
    // platform pointer is tested before each log in this destructor.
    if (!listener_) {
        if (platform_)
            platform_->log(LOG_ERROR, "~AuthenticationModule:: EventListener not configured");
        return;
    }
    // An exception that left a destructor would end the program, so whatever the listener throws
    // is caught and logged here.
    try {
        listener_->moduleRemovedEvent();
    } catch (const std::exception& error) {
        if (platform_)
            platform_->log(LOG_ERROR, "Error received in AuthenticationModule deletion: %s", error.what());
    } catch (...) {
        if (platform_)
            platform_->log(LOG_ERROR, "Error received in AuthenticationModule deletion");
    }
}

void AuthenticationModule::setEventListener(AuthenticationModuleEventListener* listener)
{
    listener_ = listener;
    platform_->log(LOG_INFO, "[AuthenticationModule::setEventListener]: AuthenticationModule EventListener has set");
}

// The request methods call this before they build anything, so a request is not sent when nobody
// could receive its reply.
void AuthenticationModule::validateEventListener() const
{
    if (!listener_)
        throw ListenerNotConfiguredError(MODULE_AUTHENTICATION, UP_LOCATION);
}

// Runs ahead of the listener check in each request method, so a server without a listener gets
// InvalidOperationError and not ListenerNotConfiguredError. The operation name serves only the log
// line; the exception carries the method.
void AuthenticationModule::requireClient(const char* operation, const std::string& method) const
{
    if (protocol_->isClient())
        return;
    platform_->log(LOG_ERROR, "[AuthenticationModule::%s]: Protocol Server trying to issue authentication %s Request.",
                   operation,
                   method == Method::authenticationNegotiation ? "Negotiation"
                   : method == Method::authenticationPerform   ? "Perform"
                                                               : "Verify");
    throw InvalidOperationError(MODULE_AUTHENTICATION, method, "Protocol is not configured as client.", UP_LOCATION);
}

// Registers this module with the request, along with the caller's context pointer, which the
// module itself does not read. A JsonRpcException is logged and rethrown as JsonError, so callers
// see the module's own error type; other exceptions pass through unchanged.
void AuthenticationModule::sendRequest(JsonRpcMessage& request, void* context, const char* operation)
{
    try {
        protocol_->sendRequestMessage(request, this, context);
    } catch (const JsonRpcException& error) {
        platform_->log(LOG_WARNING, "[AuthenticationModule::%s] %s", operation, error.getText().c_str());
        throw JsonError(MODULE_AUTHENTICATION, error.getMessage(), UP_LOCATION);
    }
}

void AuthenticationModule::sendReply(const JsonRpcID& id, const std::string& method, Json::Value result)
{
    JsonRpcMessage reply;
    reply.setType(JSONRPC_RESULT);
    // A result carries its method too, because Authentication::is compares the method as well as
    // the type.
    reply.setMethod(method);
    reply.setId(id);
    reply.setResult(std::move(result));
    try {
        protocol_->sendResponseMessage(reply);
    } catch (const JsonRpcException& error) {
        platform_->log(LOG_WARNING, "[AuthenticationModule::sendAuthReply] %s", error.getText().c_str());
        throw JsonError(MODULE_AUTHENTICATION, error.getMessage(), UP_LOCATION);
    }
}

// Offers the box types in the caller's order. negotiatedType_ is not touched here; it changes on
// the client only once a usable reply arrives.
void AuthenticationModule::authenticationNegotiate(const std::vector<AuthenticationType>& boxTypes, void* context)
{
    requireClient("authenticationNegotiate", Method::authenticationNegotiation);
    validateEventListener();
    platform_->log(LOG_INFO, "[AuthenticationModule::authenticationNegotiate] In function");
    JsonRpcMessage request;
    request.setType(JSONRPC_REQUEST);
    request.setMethod(Method::authenticationNegotiation);
    // One to four entries are accepted: an empty list or one with five throws before anything is
    // sent. Duplicates are not looked for.
    if (boxTypes.empty() || boxTypes.size() > 4) {
        platform_->log(LOG_WARNING, "[AuthenticationModule::authenticationNegotiate] boxTypes is empty/oversized");
        throw InvalidParameterError(MODULE_AUTHENTICATION, M::boxTypes, "null", UP_LOCATION);
    }
    Json::Value types(Json::arrayValue);
    for (AuthenticationType type : boxTypes)
        types.append(authenticationTypeToString(type));
    Json::Value params(Json::objectValue);
    params[M::boxTypes] = types;
    request.setParams(params);
    sendRequest(request, context, "authenticationNegotiate");
}

// Both members are checked before either is written, so params is unchanged when this throws.
void AuthenticationModule::createPAPerformRequest(Json::Value& params, const AuthPerformRequestParam& request)
{
    if (request.clientChallenge.empty())
        throw ParameterNotConfiguredError(MODULE_AUTHENTICATION, M::clientChallenge, UP_LOCATION);
    if (request.messageAuth.empty())
        throw ParameterNotConfiguredError(MODULE_AUTHENTICATION, M::messageAuth, UP_LOCATION);
    params[M::clientChallenge] = request.clientChallenge;
    params[M::messageAuth] = request.messageAuth;
}

void AuthenticationModule::createDcapDcaPerformRequest(Json::Value& params, const AuthPerformRequestParam& request)
{
    // The table pairs each wire name with its value by pointer, so nothing is copied and both
    // loops use the same order. The order also decides which error is raised: with clientSignature
    // and messageAuth both empty, the exception names clientSignature.
    const std::pair<const std::string*, const std::string*> members[] = {
        {&M::clientChallenge, &request.clientChallenge},
        {&M::clientCertificate, &request.clientCertificate},
        {&M::clientSignature, &request.clientSignature},
        {&M::messageAuth, &request.messageAuth}};
    // A full pass over the table comes before the first write, so a missing value never leaves
    // params half filled.
    for (const auto& member : members)
        if (member.second->empty())
            throw ParameterNotConfiguredError(MODULE_AUTHENTICATION, *member.first, UP_LOCATION);
    for (const auto& member : members)
        params[*member.first] = *member.second;
}

void AuthenticationModule::authenticationPerform(const AuthPerformRequestParam& record, void* context)
{
    requireClient("authenticationPerform", Method::authenticationPerform);
    validateEventListener();
    Json::Value params(Json::objectValue);
    // Only the types that have a perform step get past this choice. AUTH_NULL throws, as does
    // AUTH_INVALID, the value held before negotiation.
    if (isCertificateType(negotiatedType_))
        createDcapDcaPerformRequest(params, record);
    else if (negotiatedType_ == AUTH_PA)
        createPAPerformRequest(params, record);
    else
        throw InvalidOperationError(MODULE_AUTHENTICATION, Method::authenticationPerform, UP_LOCATION);
    JsonRpcMessage request;
    request.setType(JSONRPC_REQUEST);
    request.setMethod(Method::authenticationPerform);
    request.setParams(params);
    sendRequest(request, context, "authenticationPerform");
}

// Sends the closing request of the exchange. With dcap, dca or pa it holds clientAuthVerify and
// the type text; with the null box it holds the type text alone; before negotiation it throws.
void AuthenticationModule::authenticationVerify(const AuthVerifyRequestParam& record, void* context)
{
    requireClient("authenticationVerify", Method::authenticationVerify);
    validateEventListener();
    Json::Value params(Json::objectValue);
    if (hasProofs()) {
        if (record.clientAuthVerify.empty())
            throw ParameterNotConfiguredError(MODULE_AUTHENTICATION, M::clientAuthVerify, UP_LOCATION);
        params[M::clientAuthVerify] = record.clientAuthVerify;
    } else if (negotiatedType_ != AUTH_NULL) {
        throw InvalidOperationError(MODULE_AUTHENTICATION, Method::authenticationVerify, UP_LOCATION);
    }
    params[M::type] = kDone;
    JsonRpcMessage request;
    request.setType(JSONRPC_REQUEST);
    request.setMethod(Method::authenticationVerify);
    request.setParams(params);
    sendRequest(request, context, "authenticationVerify");
}

// True for the three types whose verify messages carry a proof. AUTH_NULL and AUTH_INVALID both
// give false, so a caller that must tell them apart tests for AUTH_NULL itself, as
// authenticationVerify does.
bool AuthenticationModule::hasProofs() const
{
    return isCertificateType(negotiatedType_) || negotiatedType_ == AUTH_PA;
}

// Sends the numeric code together with its text. The listener is not called, so a failure that
// both sides must hear of goes through localFailure.
void AuthenticationModule::authenticationFailed(const ErrorCodes& code)
{
    platform_->log(LOG_INFO, "[AuthenticationModule::authenticationFailed] In function");
    JsonRpcMessage notification;
    notification.setType(JSONRPC_NOTIFICATION);
    notification.setMethod(Method::authenticationFailedNotification);
    Json::Value params(Json::objectValue);
    params[M::code] = static_cast<int>(code);
    params[M::message] = errorCodeToString(code);
    notification.setParams(params);
    // A JsonRpcException is turned into JsonError, so callers have to expect a throw even while
    // they are reporting a failure.
    try {
        protocol_->sendResponseMessage(notification);
    } catch (const JsonRpcException& error) {
        platform_->log(LOG_WARNING, "[AuthenticationModule::authenticationFailed] %s", error.getText().c_str());
        throw JsonError(MODULE_AUTHENTICATION, error.getMessage(), UP_LOCATION);
    }
}

void AuthenticationModule::localFailure()
{
    // Telling the listener may end the connection, which deletes this module
    // with it; then the peer has been dropped already.
    std::shared_ptr<bool> alive = alive_;
    // A message without params makes the handler keep its defaults, so the listener hears the same
    // undefined-authentication code that the peer is sent below.
    JsonRpcMessage empty;
    handleAuthenticationFailedNotification(empty);
    if (!*alive)
        return;
    authenticationFailed(ERR_UNDEFINED_AUTHENTICATION_ERROR);
}

// Picks the reply handler by the method of the request that was sent. An error reply is only
// logged, and a method other than these three is ignored.
void AuthenticationModule::handleResponse(std::string method, const JsonRpcMessage& reply, void* context)
{
    if (reply.getType() == JSONRPC_ERROR) {
        platform_->log(LOG_INFO, "[AuthenticationModule::handleResponse]: no such case valid");
        return;
    }
    // A JSON value of an unexpected shape can throw while it is read; that is handled like any
    // other malformed reply.
    try {
        if (method == Method::authenticationNegotiation)
            handleAuthNegotiateReply(reply, context);
        else if (method == Method::authenticationPerform)
            handleAuthPerformReply(reply, context);
        else if (method == Method::authenticationVerify)
            handleAuthVerifyReply(reply, context);
    } catch (const Json::Exception& error) {
        platform_->log(LOG_ERROR, "[AuthenticationModule: handleResponse]: error in response parsing = %s", error.what());
        localFailure();
    }
}

// Accepts or refuses the server's choice of box. Members are parsed into a local record first, and
// negotiatedType_ changes only after the checks, so a refused reply leaves the earlier value in
// place.
void AuthenticationModule::handleAuthNegotiateReply(const JsonRpcMessage& reply, void* context)
{
    const Json::Value& result = reply.result();
    std::string boxText;
    if (!readText(result, M::boxType, boxText)) {
        platform_->log(LOG_ERROR, "[AuthenticationModule::handleAuthNegotiateReply]: Invalid boxTypes ");
        // localFailure may end with this module deleted, so return straight after it and touch no
        // member.
        localFailure();
        return;
    }
    AuthNegotiateReplyParam record;
    record.boxType = stringToAuthenticationType(boxText);
    platform_->log(LOG_INFO, "[AuthenticationModule::handleAuthNegotiateReply]: %s", boxText.c_str());
    parseNegotiateReply(record, result);
    // Each type except the null box needs a server challenge. A "pa" reply without one fails here,
    // and so does the text "invalid", because parseNegotiateReply reads no members for it.
    if (record.boxType != AUTH_NULL && record.serverChallenge.empty()) {
        platform_->log(LOG_ERROR, "[AuthenticationModule::handleAuthNegotiateReply]: Invalid reply received");
        localFailure();
        return;
    }
    // Set before the listener is called, because the listener may issue the perform or verify
    // request from inside the event, and both read this value.
    negotiatedType_ = record.boxType;
    if (listener_) {
        listener_->authenticationNegotiateReplyEvent(record, context);
    } else {
        platform_->log(LOG_ERROR, "[AuthenticationModule::handleAuthNegotiateReply]: _eventListener not set");
        // With no listener only the peer needs telling, so this skips localFailure and sends the
        // notification directly.
        authenticationFailed(ERR_UNDEFINED_AUTHENTICATION_ERROR);
    }
}

// Reads just the members that belong to the chosen type. Absent ones keep the record's defaults;
// the decision to refuse stays with handleAuthNegotiateReply.
void AuthenticationModule::parseNegotiateReply(AuthNegotiateReplyParam& reply, const Json::Value& result)
{
    if (isCertificateType(reply.boxType)) {
        readText(result, M::serverChallenge, reply.serverChallenge);
        readText(result, M::messageAuth, reply.messageAuth);
    } else if (reply.boxType == AUTH_PA) {
        readText(result, M::serverChallenge, reply.serverChallenge);
        readText(result, M::messageAuth, reply.messageAuth);
        std::string pin;
        if (readText(result, M::pinType, pin))
            reply.pinType = stringToPinType(pin);
        // The length is taken only from a JSON integer: 4 is read, while the string "4" leaves the
        // default in place.
        if (result.isObject() && result.isMember(M::pinLength) && result[M::pinLength].isInt())
            reply.pinLength = static_cast<uint8_t>(result[M::pinLength].asInt());
    } else if (reply.boxType != AUTH_NULL) {
        // Reached for AUTH_INVALID, which the text "invalid" maps to; text that is not in the
        // table has already become AUTH_NULL.
        platform_->log(LOG_WARNING, "[AuthenticationModule::parseNegotiateReply]: Invalid box type");
    }
}

void AuthenticationModule::parsePAPerformReply(AuthPerformReplyParam& reply, const Json::Value& result)
{
    readText(result, M::messageAuth, reply.messageAuth);
}

void AuthenticationModule::parseDcapDcaPerformReply(AuthPerformReplyParam& reply, const Json::Value& result)
{
    readText(result, M::serverSignature, reply.serverSignature);
    readText(result, M::serverCertificate, reply.serverCertificate);
    readText(result, M::messageAuth, reply.messageAuth);
}

// The reply does not name its box type, so the parser is chosen by the type stored at negotiation.
// Members that are missing stay at the record's defaults, and the listener receives the record as
// it was read.
void AuthenticationModule::handleAuthPerformReply(const JsonRpcMessage& reply, void* context)
{
    AuthPerformReplyParam record;
    if (isCertificateType(negotiatedType_))
        parseDcapDcaPerformReply(record, reply.result());
    else if (negotiatedType_ == AUTH_PA)
        parsePAPerformReply(record, reply.result());
    else
        platform_->log(LOG_WARNING, "[AuthenticationModule::handleAuthPerformReply]: Invalis box type");
    if (listener_) {
        listener_->authenticationPerformReplyEvent(record, context);
    } else {
        platform_->log(LOG_ERROR, "[AuthenticationModule::handleAuthPerformReply]: _eventListener not set");
        authenticationFailed(ERR_UNDEFINED_AUTHENTICATION_ERROR);
    }
}

void AuthenticationModule::parseVerifyReply(AuthVerifyReplyParam& reply, const Json::Value& result)
{
    readText(result, M::serverAuthVerify, reply.serverAuthVerify);
}

// The proof is copied for the listener and not judged here; the one condition tested is the
// closing type text, which the null box needs as well.
void AuthenticationModule::handleAuthVerifyReply(const JsonRpcMessage& reply, void* context)
{
    AuthVerifyReplyParam record;
    if (hasProofs())
        parseVerifyReply(record, reply.result());
    std::string type;
    // A result that is no object, has no type, or holds other text such as "done" is refused,
    // since the comparison is exact.
    if (!readText(reply.result(), M::type, type) || type != kDone) {
        localFailure();
        return;
    }
    if (listener_) {
        listener_->authenticationVerifyReplyEvent(record, context);
    } else {
        platform_->log(LOG_ERROR, "[AuthenticationModule::handleAuthVerifyReply]: _eventListener not set");
        authenticationFailed(ERR_UNDEFINED_AUTHENTICATION_ERROR);
    }
}

// Entry for messages that are not replies to this module's own requests. Requests are served only
// in the server role, while the failure notification is handled in both. Unknown methods are
// dropped without an answer.
void AuthenticationModule::handleMessage(const JsonRpcMessage& message, const uint8_t*, uint32_t)
{
    try {
        // A client never serves requests, so one arriving here counts as a failed authentication:
        // the listener and the peer are both told.
        if (protocol_->isClient() && message.getType() == JSONRPC_REQUEST) {
            platform_->log(LOG_INFO, "[AuthenticationModule: handleMessage]: Protocol is not configured as server "
                                     "hence can not serve request.");
            localFailure();
            return;
        }
        if (message.getType() == JSONRPC_REQUEST) {
            if (message.method() == Method::authenticationNegotiation)
                handleAuthNegotiateRequest(message);
            else if (message.method() == Method::authenticationPerform)
                handleAuthPerformRequest(message);
            else if (message.method() == Method::authenticationVerify)
                handleAuthVerifyRequest(message);
        } else if (message.getType() == JSONRPC_NOTIFICATION) {
            if (message.method() == Method::authenticationFailedNotification)
                handleAuthenticationFailedNotification(message);
        } else {
            // Results and errors belong to handleResponse; one that turns up here is logged and
            // dropped.
            platform_->log(LOG_ROUTINE, "[AuthenticationModule: handleMessage]: Invalid Message type Received");
        }
    } catch (const Json::Exception& error) {
        platform_->log(LOG_ERROR, "[AuthenticationModule: handleMessage]: error in request parsing = %s", error.what());
        localFailure();
    }
}

// Serves the peer's notification and also localFailure, which passes an empty message. The record
// starts with the undefined-authentication code and its text, and usable params then overwrite
// them.
void AuthenticationModule::handleAuthenticationFailedNotification(const JsonRpcMessage& message)
{
    ErrorParams error;
    error.received = true;
    error.code = ERR_UNDEFINED_AUTHENTICATION_ERROR;
    error.message = errorCodeToString(ERR_UNDEFINED_AUTHENTICATION_ERROR);
    const Json::Value& params = message.params();
    if (params.isObject()) {
        // Code and message are judged separately. With a code of "7" as a string and a valid
        // message, the listener gets the default code together with the peer's message.
        if (params.isMember(M::code)) {
            if (params[M::code].isInt())
                error.code = static_cast<ErrorCodes>(params[M::code].asInt());
            else
                platform_->log(LOG_ROUTINE, "[AuthenticationModule: handleAuthenticationFailedNotification]: invalid "
                                            "error code received");
        }
        if (params.isMember(M::message)) {
            if (params[M::message].isString())
                error.message = params[M::message].asString();
            else
                platform_->log(LOG_ROUTINE, "[AuthenticationModule: handleAuthenticationFailedNotification]: invalid "
                                            "message received");
        }
    }
    // This call may end the connection and delete the module, so it is the last step and nothing
    // follows it.
    if (listener_)
        listener_->authenticationFailedEvent(error);
    else
        platform_->log(LOG_ERROR, "[AuthenticationModule::handleAuthenticationFailedNotification]: _eventListener not set");
}

// Scans the values because the table is keyed by type. The texts differ from one another, so at
// most one entry matches, and case matters.
AuthenticationType AuthenticationModule::stringToAuthenticationType(const std::string& text) const
{
    for (const auto& entry : boxTexts())
        if (entry.second == text)
            return entry.first;
    return AUTH_NULL;
}

// Uses find and not operator[], because the shared table is const and a lookup must not add
// entries.
std::string AuthenticationModule::authenticationTypeToString(AuthenticationType type) const
{
    auto found = boxTexts().find(type);
    return found == boxTexts().end() ? std::string() : found->second;
}

// Case matters here too: "alphanumeric" gives PIN_ALPHANUMERIC, while "Alphanumeric" matches
// nothing and falls back to PIN_NUMERIC.
PinType AuthenticationModule::stringToPinType(const std::string& text) const
{
    for (const auto& entry : pinTexts())
        if (entry.second == text)
            return entry.first;
    return PIN_NUMERIC;
}

std::string AuthenticationModule::pinTypeToString(PinType type) const
{
    auto found = pinTexts().find(type);
    return found == pinTexts().end() ? std::string() : found->second;
}

} // namespace unifiedprotocol

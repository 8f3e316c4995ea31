/*
 * Holds the plain records that travel between the authentication module and its callers, one
 * request and reply pair for each of the negotiate, perform and verify steps. A negotiate request
 * is a bare list of types, while its reply names a single one. IncomingAuthenticationRequest binds
 * received parameters to the module and request id needed to answer later.
 */
#pragma once
// Box types, PIN types and the records of the authentication exchanges.
#include "unifiedprotocol/engine/json_rpc_id.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace unifiedprotocol {

class AuthenticationModule;

enum AuthenticationType : int32_t {
    AUTH_INVALID = 0,
    AUTH_DCAP = 1,
    AUTH_DCA = 2,
    AUTH_PA = 3,
    AUTH_NULL = 4,
};

enum PinType : int32_t {
    PIN_NONE = 0,
    PIN_NUMERIC = 1,
    PIN_ALPHANUMERIC = 2,
};

struct AuthNegotiateReplyParam {
    // Stays AUTH_INVALID until a type is set, so an unfilled reply cannot pass for AUTH_NULL,
    // which is 4.
    AuthenticationType boxType = AUTH_INVALID;
    std::string serverChallenge;
    std::string messageAuth;
    PinType pinType = PIN_NONE;
    uint8_t pinLength = 0;
};

struct AuthPerformRequestParam {
    std::string clientChallenge;
    std::string clientSignature;
    std::string clientCertificate;
    std::string messageAuth;
};

struct AuthPerformReplyParam {
    std::string serverSignature;
    std::string serverCertificate;
    std::string messageAuth;
};

struct AuthVerifyRequestParam {
    std::string clientAuthVerify;
};

struct AuthVerifyReplyParam {
    std::string serverAuthVerify;
};

// A request received in the server role, answered through the module's
// sendAuthReply of the matching kind. Dropping it sends nothing.
template <class Request, class Reply>
struct IncomingAuthenticationRequest {
    IncomingAuthenticationRequest(Request request, AuthenticationModule* module, JsonRpcID id)
        : params(std::move(request)), module(module), id(std::move(id))
    {
    }
    Request params;
    // Not owned: nothing here frees it, so the module has to outlive a request that is still to be
    // answered.
    AuthenticationModule* module;
    // A JSON-RPC reply is matched to its request by this id.
    JsonRpcID id;
};

using IncomingAuthNegotiateRequest = IncomingAuthenticationRequest<std::vector<AuthenticationType>, AuthNegotiateReplyParam>;
using IncomingAuthPerformRequest = IncomingAuthenticationRequest<AuthPerformRequestParam, AuthPerformReplyParam>;
using IncomingAuthVerifyRequest = IncomingAuthenticationRequest<AuthVerifyRequestParam, AuthVerifyReplyParam>;

} // namespace unifiedprotocol

#pragma once
// Application error codes of the unified protocol. They travel as the "code"
// member of JSON-RPC error objects and in ErrorParams.
#include <cstdint>
#include <string>

namespace unifiedprotocol {

enum ErrorCodes : int32_t {
    ERR_INVALID = 1000,
    ERR_MODULE_LISTENER_NOT_CONFIGURED = 1001,
    ERR_JSON_PARSER = 1002,
    ERR_REQUIRED_PARAMETER_NOT_RECEIVED = 1003,
    ERR_INVALID_PARAMETER_RECEIVED = 1004,
    ERR_INVALID_STATE_OPERATION = 1005,
    ERR_INVALID_PROTOCOL_ROLE = 1006,
    ERR_RESPONSE_NOT_RECEIVED = 1007,
    ERR_UNSUPPORTED_CLIENT_TYPE = 2001,
    ERR_LAYOUT_OPTION_NOT_SUPPORTED = 3001,
    ERR_SCREEN_IS_FULL = 3002,
    ERR_SHARING_NOT_ALLOWED = 3003,
    ERR_UPDATE_IN_PROGRESS = 3004,
    ERR_NO_SCREEN_ATTACHED = 3005,
    ERR_SLOT_DOES_NOT_EXIST = 3100,
    ERR_UNSHARING_NOT_ALLOWED = 3101,
    ERR_RESOURCE_ADDITION_FAILED = 4001,
    ERR_USER_IS_LOCKED = 5001,
    ERR_NO_COMMON_AUTHENTICATION_BOX = 5002,
    ERR_UNDEFINED_AUTHENTICATION_ERROR = 5003,
};

// The code's text; "Invalid" for any value without one.
std::string errorCodeToString(ErrorCodes code);

} // namespace unifiedprotocol

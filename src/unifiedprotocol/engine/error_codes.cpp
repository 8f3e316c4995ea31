/*
 * Maps an application error code to a fixed English text through one switch, with no state and no
 * failure path. The result is a new string that the caller owns.
 */
#include "unifiedprotocol/engine/error_codes.h"

namespace unifiedprotocol {

std::string errorCodeToString(ErrorCodes code)
{
    // There is no default label, so a compiler that checks enum switches can point out an
    // enumerator added without a text here.
    switch (code) {
    case ERR_INVALID: return "Invalid";
    case ERR_MODULE_LISTENER_NOT_CONFIGURED: return "Module listerner not configured";
    case ERR_JSON_PARSER: return "Json parser error";
    case ERR_REQUIRED_PARAMETER_NOT_RECEIVED: return "Required parameter not(/invalid) received";
    case ERR_INVALID_PARAMETER_RECEIVED: return "Invalid parameter received";
    case ERR_INVALID_STATE_OPERATION: return "Invalid state operation";
    case ERR_INVALID_PROTOCOL_ROLE: return "Invalid protocol role";
    case ERR_RESPONSE_NOT_RECEIVED: return "Response not received";
    case ERR_UNSUPPORTED_CLIENT_TYPE: return "Unsupported client type";
    case ERR_LAYOUT_OPTION_NOT_SUPPORTED: return "Layout option not supported";
    case ERR_SCREEN_IS_FULL: return "Screen is full";
    case ERR_SHARING_NOT_ALLOWED: return "Sharing not allowed";
    case ERR_UPDATE_IN_PROGRESS: return "Update in progress";
    case ERR_NO_SCREEN_ATTACHED: return "No screen attached";
    case ERR_SLOT_DOES_NOT_EXIST: return "Slot does not exist";
    case ERR_UNSHARING_NOT_ALLOWED: return "Unsharing not allowed";
    case ERR_RESOURCE_ADDITION_FAILED: return "Resource addition failed";
    case ERR_USER_IS_LOCKED: return "User is locked";
    case ERR_NO_COMMON_AUTHENTICATION_BOX: return "No common authentication box type found";
    case ERR_UNDEFINED_AUTHENTICATION_ERROR: return "Undefined authentication error";
    }
    // Reached by numbers outside the enum, which can occur because parseErrorObject casts the
    // number a peer sends without checking it against the enumerators; 1234, for example, gives
    // "Invalid".
    return "Invalid";
}

} // namespace unifiedprotocol

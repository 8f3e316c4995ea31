#pragma once
// The error part of every module reply record and failure notification.
#include "unifiedprotocol/engine/error_codes.h"

#include <string>

namespace unifiedprotocol {

class JsonRpcMessage;

struct ErrorParams {
    bool received = false;
    ErrorCodes code = ERR_INVALID;
    std::string message;
};

// Reads the error object of a reply: received := true; "code" only when it is an
// integral number within 0..4294967295 (negative JSON-RPC codes leave the code);
// "message" only when it is a string. Never throws on peer data.
void parseErrorObject(const JsonRpcMessage& reply, ErrorParams& params);

} // namespace unifiedprotocol

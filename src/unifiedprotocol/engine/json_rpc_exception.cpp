/*
 * Turns a JSON-RPC error code into an exception whose message carries the code, its table text
 * and, if given, a detail. The message is composed by buildMessage and handed to Exception, which
 * adds the source location; the code and its table text are also kept apart for callers that need
 * them alone.
 */
#include "unifiedprotocol/engine/json_rpc_exception.h"

namespace unifiedprotocol {

std::string jsonRpcErrorText(int32_t code)
{
    switch (code) {
    case JSONRPC_PARSE_ERROR: return "The JSON-Object is not JSON-Valid";
    case JSONRPC_INVALID_REQUEST: return "The JSON sent is not a valid JSON-RPC Request object";
    case JSONRPC_METHOD_NOT_FOUND: return "The method being requested is not available on this server";
    case JSONRPC_INVALID_PARAMS: return "Invalid method parameters (invalid name and/or type) recognised";
    case JSONRPC_INTERNAL_ERROR: return "";
    case JSONRPC_INVALID_NOTIFICATION: return "The JSON sent is not a valid JSON-RPC Notification object";
    case JSONRPC_INVALID_RESPONSE: return "The JSON sent is not a valid JSON-RPC Response object";
    default: return "";
    }
}

std::string JsonRpcException::buildMessage(int32_t code, const std::string& text)
{
    // Any other code is put in front with no blank before the number, so -32700 starts the message
    // with "code-32700 : ".
    if (code == 0)
        return text;
    return "code" + std::to_string(code) + " : " + text;
}

// The base is built before the members, so these calls use the parameter and not code_. Code
// -32600 with the detail "Invalid id" gives "code-32600 : The JSON sent is not a valid JSON-RPC
// Request object :: Invalid id".
JsonRpcException::JsonRpcException(int32_t code, const std::string& detail, const char* file,
                                   const char* function, int line)
    : Exception(buildMessage(code, jsonRpcErrorText(code) + " :: " + detail), file, function, line),
      code_(code), codeText_(jsonRpcErrorText(code))
{
}

JsonRpcException::JsonRpcException(int32_t code, const char* file, const char* function, int line)
    : Exception(buildMessage(code, jsonRpcErrorText(code)), file, function, line), code_(code),
      codeText_(jsonRpcErrorText(code))
{
}

JsonRpcException::~JsonRpcException() = default;

} // namespace unifiedprotocol

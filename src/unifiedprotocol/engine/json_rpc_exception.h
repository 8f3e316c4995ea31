#pragma once
// A refusal of the JSON-RPC parser or generator, with its JSON-RPC error code.
#include "unifiedprotocol/engine/exception.h"

#include <cstdint>
#include <string>

namespace unifiedprotocol {

constexpr int32_t JSONRPC_PARSE_ERROR = -32700;
constexpr int32_t JSONRPC_INVALID_REQUEST = -32600;
constexpr int32_t JSONRPC_METHOD_NOT_FOUND = -32601;
constexpr int32_t JSONRPC_INVALID_PARAMS = -32602;
constexpr int32_t JSONRPC_INTERNAL_ERROR = -32603;
constexpr int32_t JSONRPC_INVALID_NOTIFICATION = -32604;
constexpr int32_t JSONRPC_INVALID_RESPONSE = -32605;

// The table text of a JSON-RPC error code; empty for codes without one.
std::string jsonRpcErrorText(int32_t code);

class JsonRpcException : public Exception {
public:
    JsonRpcException(int32_t code, const std::string& detail, const char* file, const char* function, int line);
    JsonRpcException(int32_t code, const char* file, const char* function, int line);
    ~JsonRpcException() override;

    int32_t getCode() const { return code_; }
    const std::string& getCodeText() const { return codeText_; }

    // "code<n> : <text>" for a non-zero code, the text alone for 0.
    static std::string buildMessage(int32_t code, const std::string& text);

private:
    int32_t code_;
    std::string codeText_;
};

} // namespace unifiedprotocol

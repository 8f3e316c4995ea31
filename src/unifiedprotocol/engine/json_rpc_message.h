#pragma once
// One JSON-RPC 2.0 message in memory. Text form and parsing are
// JsonRpcGenerator and JsonRpcParser.
#include "unifiedprotocol/engine/json_rpc_id.h"

#include <json/value.h>

#include <cstdint>
#include <string>

namespace unifiedprotocol {

// The JSON-RPC version text every message carries.
inline const std::string kJsonRpcVersion = "2.0";

enum JsonRpcMessageType : int32_t {
    // A message whose kind is not (yet) known; dispatched as no kind at all.
    JSONRPC_NONE = 0,
    JSONRPC_REQUEST = 1,
    JSONRPC_NOTIFICATION = 2,
    JSONRPC_RESULT = 3,
    JSONRPC_ERROR = 4,
};

class JsonRpcMessage {
public:
    JsonRpcMessage() = default;
    // Parses one JSON-RPC text; throws JsonRpcException when it is refused.
    explicit JsonRpcMessage(const std::string& text);

    JsonRpcMessageType getType() const { return type_; }
    std::string getMethod() const { return method_; }
    JsonRpcID getId() const { return id_; }
    Json::Value getParams() const { return params_; }
    Json::Value getResult() const { return result_; }
    Json::Value getError() const { return error_; }

    // Reference readers for callers that only look.
    const std::string& method() const { return method_; }
    const JsonRpcID& id() const { return id_; }
    const Json::Value& params() const { return params_; }
    const Json::Value& result() const { return result_; }
    const Json::Value& error() const { return error_; }

    void setType(JsonRpcMessageType type) { type_ = type; }
    void setMethod(std::string method) { method_ = std::move(method); }
    void setId(JsonRpcID id) { id_ = std::move(id); }
    void setParams(Json::Value params) { params_ = std::move(params); }
    void setResult(Json::Value result) { result_ = std::move(result); }
    void setError(Json::Value error) { error_ = std::move(error); }

    // The compact text with its final line feed; throws JsonRpcException when
    // the message cannot be written.
    std::string toString() const;

private:
    JsonRpcMessageType type_ = JSONRPC_NONE;
    std::string method_;
    JsonRpcID id_;
    Json::Value result_;
    Json::Value params_;
    Json::Value error_;
};

} // namespace unifiedprotocol

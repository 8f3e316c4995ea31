#pragma once
// Turns one JSON-RPC 2.0 text into a JsonRpcMessage, checking it on the way.
// Every refusal is a JsonRpcException; nothing else escapes for peer text.
#include <json/value.h>

#include <string>

namespace unifiedprotocol {

class JsonRpcMessage;

class JsonRpcParser {
public:
    void stringToJson(const std::string& text, JsonRpcMessage& message);

    // Deepest nesting of arrays and objects accepted in a received text.
    static constexpr int kMaxNestingDepth = 256;

private:
    void parseObjectType(const Json::Value& root, JsonRpcMessage& message);
    void parseJsonRequest(const Json::Value& root, JsonRpcMessage& message);
    void parseJsonResponse(const Json::Value& root, JsonRpcMessage& message);
    void validateAndSetRequestId(const Json::Value& root, JsonRpcMessage& message);
    bool isValidJsonRpcVersion(const Json::Value& root);
};

} // namespace unifiedprotocol

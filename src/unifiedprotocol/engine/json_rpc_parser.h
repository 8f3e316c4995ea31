#pragma once
// Turns one JSON-RPC 2.0 text into a JsonRpcMessage, checking it on the way.
// Every refusal is a JsonRpcException; nothing else escapes for peer text.
#include <json/value.h>

#include <cstddef>
#include <string>

namespace unifiedprotocol {

class JsonRpcMessage;

class JsonRpcParser {
public:
    void stringToJson(const std::string& text, JsonRpcMessage& message);
    // The same for text that is not held in a string (a received packet):
    // nothing is copied before the JSON reader takes it.
    void stringToJson(const char* text, size_t length, JsonRpcMessage& message);

    // Deepest nesting of arrays and objects accepted in a received text.
    static constexpr int kMaxNestingDepth = 256;

private:
    // The root's members are moved into the message, not copied.
    void parseObjectType(Json::Value& root, JsonRpcMessage& message);
    void parseJsonRequest(Json::Value& root, const Json::Value& method, JsonRpcMessage& message);
    void parseJsonResponse(Json::Value& root, JsonRpcMessage& message);
    void validateAndSetRequestId(const Json::Value& root, JsonRpcMessage& message);
    // True, or a JsonRpcException (-32603) for anything but "jsonrpc": "2.0".
    bool isValidJsonRpcVersion(const Json::Value& root);
};

} // namespace unifiedprotocol

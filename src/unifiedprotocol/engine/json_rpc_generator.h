#pragma once
// Writes a JsonRpcMessage as compact JSON text (members sorted by name, one
// final line feed). Every refusal is a JsonRpcException.
#include <json/value.h>

#include <string>

namespace unifiedprotocol {

class JsonRpcMessage;

class JsonRpcGenerator {
public:
    void buildJsonRpcString(const JsonRpcMessage& message, std::string& text);
    void buildJsonRpc(const JsonRpcMessage& message, Json::Value& document);

private:
    void buildRequest(const JsonRpcMessage& message, Json::Value& document);
    void buildNotification(const JsonRpcMessage& message, Json::Value& document);
    void buildResponse(const JsonRpcMessage& message, Json::Value& document);
    // The same steps writing the wire text directly (buildJsonRpcString).
    void buildRequest(const JsonRpcMessage& message, std::string& out);
    void buildNotification(const JsonRpcMessage& message, std::string& out);
    void buildResponse(const JsonRpcMessage& message, std::string& out);
    void writeId(const JsonRpcMessage& message, Json::Value& document);
};

// The compact text of any JSON value, with the final line feed, as messages are
// written on the wire.
std::string writeCompactJson(const Json::Value& value);

} // namespace unifiedprotocol

#include "unifiedprotocol/engine/json_rpc_parser.h"

#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/json_rpc_message.h"

#include <json/reader.h>

#include <algorithm>

namespace unifiedprotocol {

namespace {

// Deepest nesting the reader would recurse into: brackets inside strings and
// comments (which the reader skips) are not counted, and a closing bracket
// with nothing open (where the reader stops) lowers nothing. Lets a hostile
// text be refused before the reader recurses into it; the count never falls
// below what the reader really parses.
int nestingDepth(const std::string& text)
{
    int depth = 0;
    int deepest = 0;
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < size && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
        } else if (c == '/' && i + 1 < size && text[i + 1] == '*') {
            const size_t close = text.find("*/", i + 2);
            i = close == std::string::npos ? size : close + 1;
        } else if (c == '/' && i + 1 < size && text[i + 1] == '/') {
            while (i < size && text[i] != '\n' && text[i] != '\r')
                ++i;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// The member of an object, or null when it has none.
Json::Value* member(Json::Value& object, const char* name)
{
    return object.isMember(name) ? &object[name] : nullptr;
}

bool parseWithReader(const std::string& text, Json::Value& root)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::Reader reader;
#pragma GCC diagnostic pop
    return reader.parse(text, root, false);
}

} // namespace

void JsonRpcParser::stringToJson(const std::string& text, JsonRpcMessage& message)
{
    if (text.empty())
        throw JsonRpcException(JSONRPC_PARSE_ERROR, "string is empty", UP_LOCATION);
    if (nestingDepth(text) > kMaxNestingDepth)
        throw JsonRpcException(JSONRPC_PARSE_ERROR, "nesting too deep", UP_LOCATION);

    Json::Value root;
    bool parsed = false;
    try {
        parsed = parseWithReader(text, root);
    } catch (const std::exception&) {
        parsed = false;
    }
    if (!parsed)
        throw JsonRpcException(JSONRPC_PARSE_ERROR, UP_LOCATION);

    isValidJsonRpcVersion(root);
    parseObjectType(root, message);
}

bool JsonRpcParser::isValidJsonRpcVersion(const Json::Value& root)
{
    // Refused here, so the refusal names the version check.
    const Json::Value* version = root.isObject() ? root.find("jsonrpc", "jsonrpc" + 7) : nullptr;
    if (!version || !version->isString() || version->asString() != kJsonRpcVersion)
        throw JsonRpcException(JSONRPC_INTERNAL_ERROR, "Json Rpc Version is not valid", UP_LOCATION);
    return true;
}

void JsonRpcParser::parseObjectType(Json::Value& root, JsonRpcMessage& message)
{
    if (root.isMember("method") && !root["method"].isNull())
        parseJsonRequest(root, message);
    else if (root.isMember("id"))
        parseJsonResponse(root, message);
    else
        throw JsonRpcException(JSONRPC_INTERNAL_ERROR, "Invalid Packet", UP_LOCATION);
}

void JsonRpcParser::parseJsonRequest(Json::Value& root, JsonRpcMessage& message)
{
    const Json::Value& method = static_cast<const Json::Value&>(root)["method"];
    // Numbers and booleans read as their JSON text; a structured method cannot
    // name anything and is refused here rather than by the JSON library.
    if (method.isArray() || method.isObject())
        throw JsonRpcException(JSONRPC_INVALID_REQUEST, "method is not a string", UP_LOCATION);
    message.setMethod(method.asString());
    if (root.isMember("id")) {
        message.setType(JSONRPC_REQUEST);
        validateAndSetRequestId(root, message);
    } else {
        message.setType(JSONRPC_NOTIFICATION);
    }
    if (Json::Value* params = member(root, "params"); params && !params->isNull())
        message.setParams(std::move(*params));
}

void JsonRpcParser::parseJsonResponse(Json::Value& root, JsonRpcMessage& message)
{
    validateAndSetRequestId(root, message);
    Json::Value* result = member(root, "result");
    Json::Value* error = member(root, "error");
    const bool hasResult = result && !result->isNull();
    const bool hasError = error && !error->isNull();
    if (hasResult && hasError)
        throw JsonRpcException(JSONRPC_INVALID_RESPONSE, "error and result can't be set at same time", UP_LOCATION);
    if (hasResult) {
        message.setResult(std::move(*result));
        message.setType(JSONRPC_RESULT);
    }
    if (hasError) {
        message.setError(std::move(*error));
        message.setType(JSONRPC_ERROR);
    }
}

void JsonRpcParser::validateAndSetRequestId(const Json::Value& root, JsonRpcMessage& message)
{
    const Json::Value& id = root["id"];
    if (id.isString())
        message.setId(JsonRpcID(id.asString()));
    else if (id.isInt())
        message.setId(JsonRpcID(static_cast<int32_t>(id.asInt())));
    else if (id.isUInt())
        message.setId(JsonRpcID(static_cast<uint32_t>(id.asUInt())));
    else if (id.isInt64())
        message.setId(JsonRpcID(static_cast<int64_t>(id.asInt64())));
    else if (id.isUInt64())
        message.setId(JsonRpcID(static_cast<uint64_t>(id.asUInt64())));
    else if (id.isNull())
        message.setId(JsonRpcID());
    else
        throw JsonRpcException(JSONRPC_INTERNAL_ERROR, "invalid id received", UP_LOCATION);
}

} // namespace unifiedprotocol

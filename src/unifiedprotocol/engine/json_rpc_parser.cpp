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
// What a character is to the nesting count; everything else is skipped
// with one table look-up.
enum CharKind : unsigned char { kOther, kQuote, kSlash, kOpen, kClose };

struct CharKinds {
    CharKind kind[256] = {};
    constexpr CharKinds()
    {
        kind[static_cast<unsigned char>('"')] = kQuote;
        kind[static_cast<unsigned char>('/')] = kSlash;
        kind[static_cast<unsigned char>('[')] = kOpen;
        kind[static_cast<unsigned char>('{')] = kOpen;
        kind[static_cast<unsigned char>(']')] = kClose;
        kind[static_cast<unsigned char>('}')] = kClose;
    }
};
constexpr CharKinds kCharKinds;

int nestingDepth(const char* text, size_t size)
{
    int depth = 0;
    int deepest = 0;
    for (size_t i = 0; i < size; ++i) {
        switch (kCharKinds.kind[static_cast<unsigned char>(text[i])]) {
        case kOther: break;
        case kQuote:
            for (++i; i < size && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
            break;
        case kSlash:
            if (i + 1 < size && text[i + 1] == '*') {
                size_t close = i + 2;
                while (close + 1 < size && !(text[close] == '*' && text[close + 1] == '/'))
                    ++close;
                i = close + 1 < size ? close + 1 : size;
            } else if (i + 1 < size && text[i + 1] == '/') {
                while (i < size && text[i] != '\n' && text[i] != '\r')
                    ++i;
            }
            break;
        case kOpen: deepest = std::max(deepest, ++depth); break;
        case kClose:
            if (depth > 0)
                --depth;
            break;
        }
    }
    return deepest;
}

// The member of an object, or null when it has none: one look-up, and no
// key text is made for it.
template <size_t N>
Json::Value* member(Json::Value& object, const char (&name)[N])
{
    return object.isObject() ? const_cast<Json::Value*>(object.find(name, name + N - 1)) : nullptr;
}

template <size_t N>
const Json::Value* member(const Json::Value& object, const char (&name)[N])
{
    return object.isObject() ? object.find(name, name + N - 1) : nullptr;
}

// The id's kind by the first test that holds: string, then the integer
// kinds from the narrowest, then null; false for anything else.
bool readRequestId(const Json::Value& id, JsonRpcID& out)
{
    if (id.isString())
        out = JsonRpcID(id.asString());
    else if (id.isInt())
        out = JsonRpcID(static_cast<int32_t>(id.asInt()));
    else if (id.isUInt())
        out = JsonRpcID(static_cast<uint32_t>(id.asUInt()));
    else if (id.isInt64())
        out = JsonRpcID(static_cast<int64_t>(id.asInt64()));
    else if (id.isUInt64())
        out = JsonRpcID(static_cast<uint64_t>(id.asUInt64()));
    else if (id.isNull())
        out = JsonRpcID();
    else
        return false;
    return true;
}

bool parseWithReader(const char* text, size_t length, Json::Value& root)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::Reader reader;
#pragma GCC diagnostic pop
    return reader.parse(text, text + length, root, false);
}

} // namespace

void JsonRpcParser::stringToJson(const std::string& text, JsonRpcMessage& message)
{
    stringToJson(text.data(), text.size(), message);
}

void JsonRpcParser::stringToJson(const char* text, size_t length, JsonRpcMessage& message)
{
    if (!text || length == 0)
        throw JsonRpcException(JSONRPC_PARSE_ERROR, "string is empty", UP_LOCATION);
    // Nesting cannot pass the bound when the text holds no more opening
    // brackets than that; only a text with more is scanned with care.
    const size_t opening = static_cast<size_t>(std::count(text, text + length, '[') + std::count(text, text + length, '{'));
    if (opening > static_cast<size_t>(kMaxNestingDepth) && nestingDepth(text, length) > kMaxNestingDepth)
        throw JsonRpcException(JSONRPC_PARSE_ERROR, "nesting too deep", UP_LOCATION);

    Json::Value root;
    bool parsed = false;
    try {
        parsed = parseWithReader(text, length, root);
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
    const Json::Value* version = member(root, "jsonrpc");
    if (!version || !version->isString() || version->asString() != kJsonRpcVersion)
        throw JsonRpcException(JSONRPC_INTERNAL_ERROR, "Json Rpc Version is not valid", UP_LOCATION);
    return true;
}

void JsonRpcParser::parseObjectType(Json::Value& root, JsonRpcMessage& message)
{
    const Json::Value* method = member(root, "method");
    if (method && !method->isNull())
        parseJsonRequest(root, *method, message);
    else if (member(root, "id"))
        parseJsonResponse(root, message);
    else
        throw JsonRpcException(JSONRPC_INTERNAL_ERROR, "Invalid Packet", UP_LOCATION);
}

void JsonRpcParser::parseJsonRequest(Json::Value& root, const Json::Value& method, JsonRpcMessage& message)
{
    // Numbers and booleans read as their JSON text; a structured method cannot
    // name anything and is refused here rather than by the JSON library.
    if (method.isArray() || method.isObject())
        throw JsonRpcException(JSONRPC_INVALID_REQUEST, "method is not a string", UP_LOCATION);
    message.setMethod(method.asString());
    if (member(root, "id")) {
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
    // Requests and replies are refused here, under this step's name: peers
    // and logs compare the refusal's full text.
    const Json::Value* id = member(root, "id");
    JsonRpcID value;
    if (!readRequestId(id ? *id : Json::Value::nullSingleton(), value))
        throw JsonRpcException(JSONRPC_INTERNAL_ERROR, "invalid id received", UP_LOCATION);
    message.setId(std::move(value));
}

} // namespace unifiedprotocol

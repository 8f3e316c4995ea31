#include "unifiedprotocol/engine/json_rpc_generator.h"

#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/json_rpc_id_conversion_error.h"
#include "unifiedprotocol/engine/json_rpc_message.h"

#include <json/writer.h>

namespace unifiedprotocol {

std::string writeCompactJson(const Json::Value& value)
{
    // The compact writer's defaults are the wire form: no blanks, members in
    // name order, one final line feed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::FastWriter writer;
#pragma GCC diagnostic pop
    return writer.write(value);
}

namespace {

// The compact text of a value without the final line feed.
std::string compactText(const Json::Value& value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::FastWriter writer;
#pragma GCC diagnostic pop
    writer.omitEndingLineFeed();
    return writer.write(value);
}

// The member name as the compact writer writes it inside a document.
void appendName(std::string& text, const char* name, bool& first)
{
    if (!first)
        text += ',';
    first = false;
    text += '"';
    text += name;
    text += "\":";
}

// A text value as the compact writer writes it: plain printable ASCII goes
// as it is between quotes; anything the writer would escape goes through
// the writer itself.
void appendText(std::string& text, const std::string& value)
{
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
            text += compactText(Json::Value(value));
            return;
        }
    }
    text += '"';
    text += value;
    text += '"';
}

// The id as the compact writer writes it: numbers in decimal, texts quoted.
void appendId(std::string& text, const JsonRpcID& id)
{
    switch (id.getType()) {
    case JSONRPC_ID_INT: text += std::to_string(id.asInt()); return;
    case JSONRPC_ID_UINT: text += std::to_string(id.asUint()); return;
    case JSONRPC_ID_INT64: text += std::to_string(id.asInt64()); return;
    case JSONRPC_ID_UINT64: text += std::to_string(id.asUint64()); return;
    case JSONRPC_ID_STRING: appendText(text, id.asString()); return;
    case JSONRPC_ID_NULL: break;
    }
    text += "null";
}

// The version member's fixed text.
void appendVersion(std::string& text, bool& first)
{
    appendName(text, "jsonrpc", first);
    text += '"';
    text += kJsonRpcVersion;
    text += '"';
}

} // namespace

void JsonRpcGenerator::buildJsonRpcString(const JsonRpcMessage& message, std::string& text)
{
    // The text is written member by member in the writer's (bytewise) order,
    // which equals the compact writer's text of the built document; each
    // branch refuses exactly what its document-building twin refuses, under
    // the same name.
    std::string out;
    switch (message.getType()) {
    case JSONRPC_REQUEST: buildRequest(message, out); break;
    case JSONRPC_NOTIFICATION: buildNotification(message, out); break;
    case JSONRPC_RESULT:
    case JSONRPC_ERROR: buildResponse(message, out); break;
    default: {
        Json::Value none;
        buildJsonRpc(message, none); // refuses the type
        return;
    }
    }
    out += "}\n";
    text.swap(out);
}

// Members: id, jsonrpc, method, params. The structured part is written
// first, so the text is made in one piece of the right size.
void JsonRpcGenerator::buildRequest(const JsonRpcMessage& message, std::string& out)
{
    if (message.method().empty())
        throw JsonRpcException(JSONRPC_INVALID_REQUEST, "method is not set", UP_LOCATION);
    if (message.id().getType() == JSONRPC_ID_NULL)
        throw JsonRpcException(JSONRPC_INVALID_REQUEST, "Invalid id", UP_LOCATION);
    const std::string params = message.params().isNull() ? std::string() : compactText(message.params());
    out.reserve(64 + message.method().size() + params.size());
    out += '{';
    bool first = true;
    appendName(out, "id", first);
    appendId(out, message.id());
    appendVersion(out, first);
    appendName(out, "method", first);
    appendText(out, message.method());
    if (!message.params().isNull()) {
        appendName(out, "params", first);
        out += params;
    }
}

// Members: jsonrpc, method, params.
void JsonRpcGenerator::buildNotification(const JsonRpcMessage& message, std::string& out)
{
    if (message.method().empty())
        throw JsonRpcException(JSONRPC_INVALID_NOTIFICATION, UP_LOCATION);
    const std::string params = message.params().isNull() ? std::string() : compactText(message.params());
    out.reserve(48 + message.method().size() + params.size());
    out += '{';
    bool first = true;
    appendVersion(out, first);
    appendName(out, "method", first);
    appendText(out, message.method());
    if (!message.params().isNull()) {
        appendName(out, "params", first);
        out += params;
    }
}

// Members: error, id, jsonrpc, result.
void JsonRpcGenerator::buildResponse(const JsonRpcMessage& message, std::string& out)
{
    if (message.id().getType() == JSONRPC_ID_NULL)
        throw JsonRpcException(JSONRPC_INVALID_RESPONSE, "id must be number or string", UP_LOCATION);
    if (!message.result().isNull() && !message.error().isNull())
        throw JsonRpcException(JSONRPC_INVALID_RESPONSE, "result and error set at same time", UP_LOCATION);
    const std::string error = message.error().isNull() ? std::string() : compactText(message.error());
    const std::string result = message.result().isNull() ? std::string() : compactText(message.result());
    out.reserve(64 + error.size() + result.size());
    out += '{';
    bool first = true;
    if (!message.error().isNull()) {
        appendName(out, "error", first);
        out += error;
    }
    appendName(out, "id", first);
    appendId(out, message.id());
    appendVersion(out, first);
    if (!message.result().isNull()) {
        appendName(out, "result", first);
        out += result;
    }
}

void JsonRpcGenerator::buildJsonRpc(const JsonRpcMessage& message, Json::Value& document)
{
    switch (message.getType()) {
    case JSONRPC_REQUEST: buildRequest(message, document); break;
    case JSONRPC_NOTIFICATION: buildNotification(message, document); break;
    case JSONRPC_RESULT:
    case JSONRPC_ERROR: buildResponse(message, document); break;
    default: throw JsonRpcException(JSONRPC_PARSE_ERROR, "Invalid Message Type has set", UP_LOCATION);
    }
}

void JsonRpcGenerator::writeId(const JsonRpcMessage& message, Json::Value& document)
{
    const JsonRpcID& id = message.id();
    try {
        switch (id.getType()) {
        case JSONRPC_ID_INT: document["id"] = Json::Value(id.asInt()); break;
        case JSONRPC_ID_UINT: document["id"] = Json::Value(id.asUint()); break;
        case JSONRPC_ID_INT64: document["id"] = Json::Value(static_cast<Json::Int64>(id.asInt64())); break;
        case JSONRPC_ID_UINT64: document["id"] = Json::Value(static_cast<Json::UInt64>(id.asUint64())); break;
        case JSONRPC_ID_STRING: document["id"] = Json::Value(id.asString()); break;
        case JSONRPC_ID_NULL: break;
        }
    } catch (const JsonRpcIdConversionError& error) {
        throw JsonRpcException(JSONRPC_INVALID_REQUEST, error.getText(), UP_LOCATION);
    }
}

void JsonRpcGenerator::buildRequest(const JsonRpcMessage& message, Json::Value& document)
{
    document["jsonrpc"] = kJsonRpcVersion;
    if (message.method().empty())
        throw JsonRpcException(JSONRPC_INVALID_REQUEST, "method is not set", UP_LOCATION);
    document["method"] = message.method();
    if (message.id().getType() == JSONRPC_ID_NULL)
        throw JsonRpcException(JSONRPC_INVALID_REQUEST, "Invalid id", UP_LOCATION);
    writeId(message, document);
    if (!message.params().isNull())
        document["params"] = message.params();
}

void JsonRpcGenerator::buildNotification(const JsonRpcMessage& message, Json::Value& document)
{
    document["jsonrpc"] = kJsonRpcVersion;
    if (message.method().empty())
        throw JsonRpcException(JSONRPC_INVALID_NOTIFICATION, UP_LOCATION);
    document["method"] = message.method();
    if (!message.params().isNull())
        document["params"] = message.params();
}

void JsonRpcGenerator::buildResponse(const JsonRpcMessage& message, Json::Value& document)
{
    document["jsonrpc"] = kJsonRpcVersion;
    if (message.id().getType() == JSONRPC_ID_NULL)
        throw JsonRpcException(JSONRPC_INVALID_RESPONSE, "id must be number or string", UP_LOCATION);
    writeId(message, document);
    if (!message.result().isNull() && !message.error().isNull())
        throw JsonRpcException(JSONRPC_INVALID_RESPONSE, "result and error set at same time", UP_LOCATION);
    if (!message.result().isNull())
        document["result"] = message.result();
    if (!message.error().isNull())
        document["error"] = message.error();
}

} // namespace unifiedprotocol

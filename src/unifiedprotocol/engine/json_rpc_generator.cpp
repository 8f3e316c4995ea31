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

// Writes one member as the compact writer writes it inside a document, so the
// text equals writeCompactJson of the whole document without copying the
// parameters into one.
void appendMember(std::string& text, const char* name, const Json::Value& value, bool& first)
{
    if (!first)
        text += ',';
    first = false;
    text += '"';
    text += name;
    text += "\":";
    std::string written = writeCompactJson(value);
    written.pop_back();
    text += written;
}

Json::Value idValue(const JsonRpcID& id)
{
    switch (id.getType()) {
    case JSONRPC_ID_INT: return Json::Value(id.asInt());
    case JSONRPC_ID_UINT: return Json::Value(id.asUint());
    case JSONRPC_ID_INT64: return Json::Value(static_cast<Json::Int64>(id.asInt64()));
    case JSONRPC_ID_UINT64: return Json::Value(static_cast<Json::UInt64>(id.asUint64()));
    case JSONRPC_ID_STRING: return Json::Value(id.asString());
    case JSONRPC_ID_NULL: break;
    }
    return Json::Value();
}

} // namespace

void JsonRpcGenerator::buildJsonRpcString(const JsonRpcMessage& message, std::string& text)
{
    // The text is written member by member in the writer's (bytewise) order,
    // which equals the compact writer's text of the built document; each
    // branch refuses exactly what its document-building twin refuses, under
    // the same name.
    std::string out = "{";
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

// Members: id, jsonrpc, method, params.
void JsonRpcGenerator::buildRequest(const JsonRpcMessage& message, std::string& out)
{
    if (message.method().empty())
        throw JsonRpcException(JSONRPC_INVALID_REQUEST, "method is not set", UP_LOCATION);
    if (message.id().getType() == JSONRPC_ID_NULL)
        throw JsonRpcException(JSONRPC_INVALID_REQUEST, "Invalid id", UP_LOCATION);
    bool first = true;
    appendMember(out, "id", idValue(message.id()), first);
    appendMember(out, "jsonrpc", Json::Value(kJsonRpcVersion), first);
    appendMember(out, "method", Json::Value(message.method()), first);
    if (!message.params().isNull())
        appendMember(out, "params", message.params(), first);
}

// Members: jsonrpc, method, params.
void JsonRpcGenerator::buildNotification(const JsonRpcMessage& message, std::string& out)
{
    if (message.method().empty())
        throw JsonRpcException(JSONRPC_INVALID_NOTIFICATION, UP_LOCATION);
    bool first = true;
    appendMember(out, "jsonrpc", Json::Value(kJsonRpcVersion), first);
    appendMember(out, "method", Json::Value(message.method()), first);
    if (!message.params().isNull())
        appendMember(out, "params", message.params(), first);
}

// Members: error, id, jsonrpc, result.
void JsonRpcGenerator::buildResponse(const JsonRpcMessage& message, std::string& out)
{
    if (message.id().getType() == JSONRPC_ID_NULL)
        throw JsonRpcException(JSONRPC_INVALID_RESPONSE, "id must be number or string", UP_LOCATION);
    if (!message.result().isNull() && !message.error().isNull())
        throw JsonRpcException(JSONRPC_INVALID_RESPONSE, "result and error set at same time", UP_LOCATION);
    bool first = true;
    if (!message.error().isNull())
        appendMember(out, "error", message.error(), first);
    appendMember(out, "id", idValue(message.id()), first);
    appendMember(out, "jsonrpc", Json::Value(kJsonRpcVersion), first);
    if (!message.result().isNull())
        appendMember(out, "result", message.result(), first);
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

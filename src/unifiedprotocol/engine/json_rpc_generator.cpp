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

void JsonRpcGenerator::buildJsonRpcString(const JsonRpcMessage& message, std::string& text)
{
    Json::Value document;
    buildJsonRpc(message, document);
    text = writeCompactJson(document);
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

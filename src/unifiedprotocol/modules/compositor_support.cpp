/*
 * Builds the JSON-RPC messages of the compositor modules and passes them to the protocol, with two
 * small checks on received JSON. The three senders share one failure rule: a JsonRpcException is
 * logged under the caller's name in where, then rethrown as JsonError, so callers have a single
 * type to catch.
 */
#include "unifiedprotocol/modules/compositor_support.h"

#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"

namespace unifiedprotocol::compositor {

// No ID is set on the message here; the caller gets it from sendRequestMessage. The module and
// context go along with the request for use when its answer arrives.
JsonRpcID sendRequest(Platform* platform, Protocol* protocol, Module* module, const std::string& method,
                      const Json::Value& params, void* context, const char* where)
{
    JsonRpcMessage message;
    message.setType(JSONRPC_REQUEST);
    message.setMethod(method);
    message.setParams(params);
    try {
        return protocol->sendRequestMessage(message, module, context);
    } catch (const JsonRpcException& error) {
        platform->log(LOG_WARNING, "[%s] %s", where, error.getText().c_str());
        throw JsonError(MODULE_COMPOSITOR, error.getMessage(), UP_LOCATION);
    }
}

void sendNotification(Platform* platform, Protocol* protocol, const std::string& method, const Json::Value& params,
                      const char* where, const uint8_t* binary, uint32_t length)
{
    JsonRpcMessage message;
    message.setType(JSONRPC_NOTIFICATION);
    message.setMethod(method);
    message.setParams(params);
    try {
        // Goes out through the response call because no answer is awaited, so neither a module nor
        // a context is registered.
        protocol->sendResponseMessage(message, binary, length);
    } catch (const JsonRpcException& error) {
        platform->log(LOG_WARNING, "[%s] %s", where, error.getText().c_str());
        throw JsonError(MODULE_COMPOSITOR, error.getMessage(), UP_LOCATION);
    }
}

void sendResult(Platform* platform, Protocol* protocol, const JsonRpcID& id, const Json::Value& result,
                const char* where)
{
    JsonRpcMessage message;
    message.setType(JSONRPC_RESULT);
    // Must be the ID of the request being answered, as JSON-RPC peers pair results with requests
    // by it.
    message.setId(id);
    message.setResult(result);
    try {
        protocol->sendResponseMessage(message);
    } catch (const JsonRpcException& error) {
        platform->log(LOG_WARNING, "[%s] %s", where, error.getText().c_str());
        throw JsonError(MODULE_COMPOSITOR, error.getMessage(), UP_LOCATION);
    }
}

// An empty string passes, because only presence and type are tested.
bool isRequiredString(const Json::Value& object, const std::string& key)
{
    return object.isMember(key) && object[key].isString();
}

bool isOkResult(const JsonRpcMessage& reply)
{
    const Json::Value& result = reply.result();
    // The type test comes first because asString throws on objects and arrays. The match is exact,
    // so "ok" fails.
    return result.isString() && result.asString() == "OK";
}

} // namespace unifiedprotocol::compositor

#pragma once
// Sending and reading helpers shared by the compositor modules of both roles
// and versions.
#include "unifiedprotocol/engine/json_rpc_id.h"
#include "unifiedprotocol/engine/json_rpc_message.h"

#include <json/value.h>

#include <cstdint>
#include <string>

namespace unifiedprotocol {

class Module;
class Platform;
class Protocol;

namespace compositor {

// A failure to generate or send (JsonRpcException) is logged at level 2 with
// its full text and raised again as JsonError of the compositor module.
JsonRpcID sendRequest(Platform* platform, Protocol* protocol, Module* module, const std::string& method,
                      const Json::Value& params, void* context, const char* where);
void sendNotification(Platform* platform, Protocol* protocol, const std::string& method, const Json::Value& params,
                      const char* where, const uint8_t* binary = nullptr, uint32_t length = 0);
void sendResult(Platform* platform, Protocol* protocol, const JsonRpcID& id, const Json::Value& result,
                const char* where);

// Present, a string and not null. Raises the JSON library's logic error when
// the container is neither an object nor null.
bool isRequiredString(const Json::Value& object, const std::string& key);
// A reply whose result is exactly the JSON string "OK".
bool isOkResult(const JsonRpcMessage& reply);
inline Json::Value unsignedValue(uint32_t value)
{
    return Json::Value(static_cast<Json::UInt>(value));
}

} // namespace compositor
} // namespace unifiedprotocol

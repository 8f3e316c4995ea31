/*
 * Copies a reply's error object into ErrorParams, leaving a field at its earlier value when its
 * member is missing or of the wrong kind.
 */
#include "unifiedprotocol/engine/error_params.h"

#include "unifiedprotocol/engine/json_rpc_message.h"

namespace unifiedprotocol {

void parseErrorObject(const JsonRpcMessage& reply, ErrorParams& params)
{
    params.received = true;
    const Json::Value& error = reply.getError();
    // Indexing by name needs an object; other kinds stop here with only received set.
    if (!error.isObject())
        return;
    const Json::Value& code = error["code"];
    if (code.isUInt())
        params.code = static_cast<ErrorCodes>(static_cast<int32_t>(code.asUInt()));
    const Json::Value& message = error["message"];
    if (message.isString())
        params.message = message.asString();
}

} // namespace unifiedprotocol

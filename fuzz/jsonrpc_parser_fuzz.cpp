// JSON-RPC texts from a peer: parsing may refuse with a JsonRpcException but
// must not crash, hang or throw anything else; whatever parses must write back
// and read back the same.
#include "unifiedprotocol/engine/json_readers.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/json_rpc_message.h"
#include "unifiedprotocol/engine/log_redaction.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace unifiedprotocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    JsonRpcMessage message;
    try {
        message = JsonRpcMessage(text);
    } catch (const JsonRpcException&) {
        return 0;
    }
    (void)redactedMessageText(message);

    // Module code reads members with the typed readers; they complain about
    // kinds but never throw for an object or null container.
    if (message.params().isObject() || message.params().isNull()) {
        std::string error;
        int32_t i = 0;
        uint32_t u = 0;
        double d = 0;
        bool b = false;
        std::string s;
        readJsonInt(message.params(), "x", i, error);
        readJsonUInt(message.params(), "x", u, error);
        readJsonDouble(message.params(), "x", d, error);
        readJsonBool(message.params(), "x", b, error);
        readJsonString(message.params(), "x", s, error);
    }

    std::string written;
    try {
        written = message.toString();
    } catch (const JsonRpcException&) {
        // A reply with neither result nor error, or an id-less reply, has no
        // text form; that is a refusal, not a fault.
        return 0;
    }
    // What we write must read back (texts with invalid UTF-8 are normalised
    // by the JSON library's escaping, so equality is not asked for).
    const JsonRpcMessage again(written);
    if (again.getType() != message.getType())
        std::abort();
    return 0;
}

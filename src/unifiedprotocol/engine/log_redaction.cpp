/*
 * Builds log texts in which secret values are replaced by a mask. Raw text is parsed into a
 * message, the message is rebuilt as a JSON document, and a masked copy of that document is what
 * gets written out. When a step throws, the fallback shows less: method and id for a message that
 * cannot be written, a byte count for text that cannot be parsed.
 */
#include "unifiedprotocol/engine/log_redaction.h"

#include "unifiedprotocol/engine/json_rpc_generator.h"
#include "unifiedprotocol/engine/json_rpc_message.h"
#include "unifiedprotocol/engine/json_rpc_parser.h"

#include <algorithm>
#include <cctype>

namespace unifiedprotocol {

namespace {

std::string lowered(const std::string& text)
{
    std::string result(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string withoutLineFeed(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The root is depth 0, so values down to depth 256 are copied and anything at 257 becomes the
// mask, secret or not.
Json::Value redactAt(const Json::Value& value, int depth)
{
    // Received texts are bounded in depth by the parser; this guards values
    // built elsewhere.
    if (depth > JsonRpcParser::kMaxNestingDepth)
        return Json::Value(kRedactedValue);
    if (value.isObject()) {
        Json::Value copy(Json::objectValue);
        // A secret name masks its whole value, object or array included, without descending into
        // it.
        for (const auto& name : value.getMemberNames())
            copy[name] = isSecretMemberName(name) ? Json::Value(kRedactedValue) : redactAt(value[name], depth + 1);
        return copy;
    }
    if (value.isArray()) {
        Json::Value copy(Json::arrayValue);
        for (const auto& element : value)
            copy.append(redactAt(element, depth + 1));
        return copy;
    }
    return value;
}

} // namespace

bool isSecretMemberName(const std::string& name)
{
    const std::string n = lowered(name);
    static const char* const exact[] = {"encryptionkey",   "authenticationkey", "messageauth",
                                        "serverchallenge", "clientchallenge",   "clientauthverify",
                                        "serverauthverify", "clientsignature",  "serversignature",
                                        "pin",             "passcode",          "password"};
    // These must equal the whole name: as a substring, "pin" would also mask "mapping".
    for (const char* candidate : exact)
        if (n == candidate)
            return true;
    return contains(n, "passcode") || contains(n, "password") || contains(n, "secret") ||
           contains(n, "privatekey");
}

Json::Value redactSecrets(const Json::Value& value) { return redactAt(value, 0); }

std::string redactedMessageText(const JsonRpcMessage& message)
{
    try {
        Json::Value document;
        JsonRpcGenerator().buildJsonRpc(message, document);
        return withoutLineFeed(writeCompactJson(redactSecrets(document)));
    } catch (const std::exception&) {
        // A message that cannot be written is shown by its method and id only.
        return "{method:" + message.method() + ", id:" + message.id().toLogText() + "}";
    }
}

std::string redactedJsonText(const std::string& text)
{
    if (text.empty())
        return {};
    // Valid JSON that is not a JSON-RPC message ends in the fallback too: {"pin":"12"} is shown as
    // 12 bytes of unparsed text.
    try {
        JsonRpcMessage message(text);
        return redactedMessageText(message);
    } catch (const std::exception&) {
        return "<" + std::to_string(text.size()) + " bytes of unparsed text>";
    }
}

} // namespace unifiedprotocol

#pragma once
// Message texts for logs, with secrets masked. Keys of the media data plane,
// authentication proofs and challenges, passcodes and passwords never reach a
// log line: every library line that shows a message body goes through here.
#include <json/value.h>

#include <string>

namespace unifiedprotocol {

class JsonRpcMessage;

// The mask written in place of a secret value.
inline const char kRedactedValue[] = "<redacted>";

// True for member names whose values are secrets ("encryptionKey",
// "authenticationKey", "messageAuth", challenges, verify proofs, signatures,
// and any name containing passcode, password or secret).
bool isSecretMemberName(const std::string& name);

// A copy of the value with every secret member's value masked, at any depth.
Json::Value redactSecrets(const Json::Value& value);

// The message's compact text (without the final line feed), secrets masked.
std::string redactedMessageText(const JsonRpcMessage& message);

// The same for a raw text: parsed and masked when it is JSON; otherwise only
// its length is shown, since unparsed bytes cannot be checked.
std::string redactedJsonText(const std::string& text);

} // namespace unifiedprotocol

/*
 * Joins a message to its text form: construction parses into the new object, toString generates
 * text from it.
 */
#include "unifiedprotocol/engine/json_rpc_message.h"

#include "unifiedprotocol/engine/json_rpc_generator.h"
#include "unifiedprotocol/engine/json_rpc_parser.h"

namespace unifiedprotocol {

JsonRpcMessage::JsonRpcMessage(const std::string& text)
{
    JsonRpcParser parser;
    // A throw here abandons construction, so no half-filled message is left.
    parser.stringToJson(text, *this);
}

std::string JsonRpcMessage::toString() const
{
    std::string text;
    JsonRpcGenerator generator;
    generator.buildJsonRpcString(*this, text);
    return text;
}

} // namespace unifiedprotocol

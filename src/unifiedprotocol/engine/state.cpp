/*
 * Supplies the defaults that connection states share: a lost channel goes to
 * Protocol::decideOnResume, while a resume or its timeout is refused unless the state overrides
 * the handler, as ResumeSession does.
 */
#include "unifiedprotocol/engine/state.h"

#include "unifiedprotocol/engine/exception.h"
#include "unifiedprotocol/engine/protocol.h"

namespace unifiedprotocol {

State::State(Protocol* protocol, std::string name) : protocol_(protocol), name_(std::move(name)) {}

State::~State() = default;

// decideOnResume replaces this state through setState, so nothing that touches a member may follow
// the call.
void State::handleChannelDisconnected() { protocol_->decideOnResume(); }

void State::handleResumeSession() { refuse("Resume Session received in wrong state: " + getName()); }

void State::handleResumeSessionTimeout() { refuse("Resume Session Timeout received in state: " + getName()); }

std::string State::getName() const { return name_.empty() ? "No state" : name_; }

void State::refuse(const std::string& text) const { throw Exception(text, UP_LOCATION); }

void State::route(Protocol* protocol, const JsonRpcMessage& message, const uint8_t* binary, uint32_t length)
{
    switch (message.getType()) {
    case JSONRPC_REQUEST:
    case JSONRPC_NOTIFICATION: protocol->handleRequest(message, binary, length); break;
    case JSONRPC_RESULT:
    case JSONRPC_ERROR: protocol->handleReply(message, binary, length); break;
    // A message of any other type is dropped without an exception.
    default: break;
    }
}

} // namespace unifiedprotocol

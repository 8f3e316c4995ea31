#pragma once
// Base of the connection states. Every message the Protocol receives or sends,
// and every change of its channel, passes the current state first; a state
// refuses with an Exception naming it, or replaces itself and hands the message
// on. A handler that changes state uses only its locals afterwards, because
// Protocol::setState deletes the state it replaces.
#include "unifiedprotocol/engine/json_rpc_message.h"

#include <cstdint>
#include <string>

namespace unifiedprotocol {

class Protocol;

class State {
public:
    State(Protocol* protocol, std::string name);
    virtual ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    virtual void handleIncomingMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) = 0;
    virtual void handleIncomingMessage(const JsonRpcMessage& message) { handleIncomingMessage(message, nullptr, 0); }
    virtual int64_t handleOutgoingMessage(const JsonRpcMessage& message, const uint8_t* binary,
                                          uint32_t length) = 0;
    virtual int64_t handleOutgoingMessage(const JsonRpcMessage& message)
    {
        return handleOutgoingMessage(message, nullptr, 0);
    }
    virtual void handleChannelEstablished() = 0;
    // Default: let the Protocol decide whether the session can be resumed.
    virtual void handleChannelDisconnected();
    virtual void handleResumeSession();
    virtual void handleResumeSessionTimeout();
    // The name, or "No state" when it is empty.
    virtual std::string getName() const;

protected:
    [[noreturn]] void refuse(const std::string& text) const;
    // Requests and notifications to Protocol::handleRequest, replies to
    // Protocol::handleReply. Static so it may run after the state is replaced.
    static void route(Protocol* protocol, const JsonRpcMessage& message, const uint8_t* binary, uint32_t length);

    Protocol* protocol_;
    std::string name_;
};

} // namespace unifiedprotocol

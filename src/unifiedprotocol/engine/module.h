#pragma once
// Base of every protocol module. The Protocol routes received requests,
// notifications, replies and module timers to its modules through these calls.
#include "unifiedprotocol/engine/json_rpc_message.h"

#include <cstdint>
#include <string>

namespace unifiedprotocol {

class Platform;
class Protocol;

class Module {
public:
    Module(Platform* platform, Protocol* protocol) : platform_(platform), protocol_(protocol) {}
    virtual ~Module() = default;

    // A result or error reply to a request this module sent; method is that
    // request's method, context the pointer given when sending.
    virtual void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) = 0;
    // A received request or notification with the packet's binary part.
    virtual void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) = 0;
    // The same without a binary part.
    virtual void handleMessage(const JsonRpcMessage& message) { handleMessage(message, nullptr, 0); }
    // A timer the module registered with its Protocol as listener and itself as
    // context.
    virtual void timerEvent(int32_t timerId) {}

    Platform* getPlatform() const { return platform_; }
    Protocol* getProtocol() const { return protocol_; }

protected:
    Platform* platform_;
    Protocol* protocol_;
};

} // namespace unifiedprotocol

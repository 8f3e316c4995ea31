#pragma once
// An extension module for tests that records what the Protocol routes to it.
#include "unifiedprotocol/engine/extension_module.h"

#include <string>
#include <vector>

namespace unifiedprotocol::test {

class RecordingModule : public ExtensionModule {
public:
    struct Response {
        std::string method;
        JsonRpcMessage reply;
        void* context;
    };
    RecordingModule(Platform* platform, Protocol* protocol) : ExtensionModule(platform, protocol, 7) {}

    using Module::handleMessage;
    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override
    {
        responses.push_back(Response{method, reply, context});
    }
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override
    {
        messages.push_back(message);
        binaries.emplace_back(binary ? reinterpret_cast<const char*>(binary) : "", length);
        // Reads a member the way module code does; a peer that sends params of
        // another kind makes the JSON library throw here.
        if (readParams && !message.params().isNull())
            (void)message.params()["x"];
    }
    void timerEvent(int32_t timerId) override { timerIds.push_back(timerId); }

    bool readParams = false;
    std::vector<JsonRpcMessage> messages;
    std::vector<std::string> binaries;
    std::vector<Response> responses;
    std::vector<int32_t> timerIds;
};

} // namespace unifiedprotocol::test

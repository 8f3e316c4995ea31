#pragma once
// A client-role Protocol over an in-memory channel whose other end is played
// by the test: it reads the frames the client wrote and hands it frames of
// its own, byte for byte.
#include "unifiedprotocol/engine/default_packet_channel.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/support/fake_platform.h"
#include "unifiedprotocol/support/memory_channel.h"
#include "unifiedprotocol/support/recording_listener.h"

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

namespace unifiedprotocol::test {

// One control-channel frame: 16-byte header, then the text.
std::string frame(const std::string& text);
// The texts of the whole frames in a byte stream.
std::vector<std::string> frameTexts(const std::string& bytes);
Json::Value parseJson(const std::string& text);

struct ScriptedPeer {
    explicit ScriptedPeer(bool clientRole = true);
    ~ScriptedPeer();

    // Attaches the channel (the client connects at once).
    void open();
    // Everything the Protocol wrote, as parsed messages.
    std::vector<Json::Value> sent() const;
    Json::Value lastSent() const;
    size_t sentCount() const { return sent().size(); }
    // Hands the Protocol one message text and lets it handle it.
    void deliver(const std::string& text);
    // A result or error to the request with this id.
    void replyResult(int id, const Json::Value& result);
    void replyError(int id, int code, const std::string& message);
    void notify(const std::string& method, const Json::Value& params);
    bool channelOpen() const { return end->isOpen(); }
    std::string stateName() const { return protocol->getStateName(); }

    FakePlatform platform;
    MemoryChannel* end = nullptr;
    std::unique_ptr<MemoryChannel> peerEnd;
    std::unique_ptr<DefaultPacketChannel> channel;
    RecordingListener listener;
    std::unique_ptr<Protocol> protocol;
};

} // namespace unifiedprotocol::test

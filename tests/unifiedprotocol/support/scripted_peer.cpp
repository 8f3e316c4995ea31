/*
 * Drives one Protocol from a test by building and parsing the raw frames at the far end of an
 * in-memory channel. The constructor wires platform, channel and Protocol together, and open()
 * then attaches the channel. The reply and notify helpers each build a JSON-RPC object and pass it
 * to deliver(), which frames it, injects it and pumps. In the other direction, sent() parses the
 * written bytes afresh on each call.
 */
#include "unifiedprotocol/support/scripted_peer.h"

#include <json/reader.h>
#include <json/writer.h>

namespace unifiedprotocol::test {

// Bytes 2 to 5 hold the text length, high byte first, and the binary length in bytes 6 to 9 stays
// zero. A text of 300 bytes gives 00 00 01 2c.
std::string frame(const std::string& text)
{
    std::string header(16, '\0');
    header[1] = 1;
    for (int i = 0; i < 4; ++i)
        header[2 + i] = static_cast<char>((text.size() >> (24 - 8 * i)) & 0xff);
    return header + text;
}

std::vector<std::string> frameTexts(const std::string& bytes)
{
    std::vector<std::string> texts;
    std::size_t at = 0;
    auto length = [&](std::size_t k) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | static_cast<unsigned char>(bytes[k + i]);
        return v;
    };
    while (bytes.size() - at >= 16) {
        uint32_t text = length(at + 2);
        uint32_t binary = length(at + 6);
        // A frame not yet complete ends the scan. The sum is taken in 64 bits because two 32-bit
        // lengths could wrap and pass the test.
        if (bytes.size() - at - 16 < uint64_t(text) + binary)
            break;
        texts.push_back(bytes.substr(at + 16, text));
        at += 16 + text + binary;
    }
    return texts;
}

Json::Value parseJson(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    return value;
}

ScriptedPeer::ScriptedPeer(bool clientRole)
{
    auto ends = MemoryChannel::createPair();
    end = ends.first;
    peerEnd.reset(ends.second);
    channel = std::make_unique<DefaultPacketChannel>(&platform, end);
    protocol = std::make_unique<Protocol>(&platform, clientRole);
    protocol->setEventListener(&listener);
    ConnectConfig config;
    config.vendor = "Velto";
    config.productName = "Lumacast";
    config.supportedProtocols = {Version(1, 0), Version(1, 1)};
    protocol->configure(config);
}

ScriptedPeer::~ScriptedPeer()
{
    // The Protocol was given a raw pointer to the channel, so it goes first.
    protocol.reset();
    channel.reset();
}

void ScriptedPeer::open()
{
    protocol->setPacketChannel(channel.get());
}

std::vector<Json::Value> ScriptedPeer::sent() const
{
    std::vector<Json::Value> messages;
    // An empty text becomes a null value, so sentCount() still counts its frame.
    for (const std::string& text : frameTexts(end->written()))
        messages.push_back(text.empty() ? Json::Value() : parseJson(text));
    return messages;
}

Json::Value ScriptedPeer::lastSent() const
{
    auto all = sent();
    return all.empty() ? Json::Value() : all.back();
}

void ScriptedPeer::deliver(const std::string& text)
{
    end->inject(frame(text));
    pumpUntilIdle({end});
    // Bytes left behind a packet wait for the channel's 1 ms timer.
    for (int i = 0; i < 100 && end->pending() > 0; ++i) {
        // At most 100 ms of virtual time pass here, so bytes nobody consumes cannot hang the test.
        platform.advance(1);
        pumpUntilIdle({end});
    }
}

namespace {
std::string compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value) + "\n";
}
} // namespace

void ScriptedPeer::replyResult(int id, const Json::Value& result)
{
    Json::Value message(Json::objectValue);
    message["jsonrpc"] = "2.0";
    message["id"] = id;
    message["result"] = result;
    deliver(compact(message));
}

void ScriptedPeer::replyError(int id, int code, const std::string& text)
{
    Json::Value message(Json::objectValue);
    message["jsonrpc"] = "2.0";
    message["id"] = id;
    // Indexing a missing member creates it, which turns "error" into an object.
    message["error"]["code"] = code;
    message["error"]["message"] = text;
    deliver(compact(message));
}

void ScriptedPeer::notify(const std::string& method, const Json::Value& params)
{
    Json::Value message(Json::objectValue);
    message["jsonrpc"] = "2.0";
    message["method"] = method;
    if (!params.isNull())
        message["params"] = params;
    deliver(compact(message));
}

} // namespace unifiedprotocol::test

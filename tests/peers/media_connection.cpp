#include "media_connection.h"

#include "json_lines.h"

namespace peers {

using namespace unifiedprotocoldataplane;

MediaConnection::MediaConnection(unifiedprotocol::Platform* platform, int id, KeyLookup lookup)
    : DataPacketStreamServerSide(platform), id_(id), lookup_(std::move(lookup))
{
    setEventListener(this);
}

void MediaConnection::reportEvent(const char* event, Json::Value fields)
{
    fields["event"] = event;
    fields["connection"] = id_;
    fields["session"] = session_;
    fields["medium"] = medium_;
    report(fields);
}

void MediaConnection::onPreamble(const std::string& text)
{
    // "<session id>/1/2/video" or ".../audio".
    const size_t slash = text.find('/');
    session_ = text.substr(0, slash);
    const size_t last = text.rfind('/');
    medium_ = last == std::string::npos ? std::string() : text.substr(last + 1);
    Keys keys;
    Json::Value fields(Json::objectValue);
    fields["preamble"] = text;
    if (!lookup_(session_, keys) || !setKeys(keys.cipher, keys.mac)) {
        reportEvent("mediaRefused", fields);
        shutDownConnection();
        return;
    }
    reportEvent("media", fields);
    startEncryption();
}

void MediaConnection::onEncryptionActive()
{
    reportEvent("encrypted", Json::Value(Json::objectValue));
}

void MediaConnection::onDisconnected(const std::string& reason)
{
    if (ended_)
        return;
    ended_ = true;
    Json::Value fields(Json::objectValue);
    fields["reason"] = reason;
    reportEvent("mediaEnded", fields);
}

void MediaConnection::onFrame(const FrameHeader& header, const uint8_t* payload, uint32_t length)
{
    Json::Value fields(Json::objectValue);
    fields["kind"] = medium_;
    fields["frameType"] = header.kind;
    fields["width"] = header.width;
    fields["height"] = header.height;
    fields["frameNumber"] = header.frameNumber;
    fields["size"] = length;
    fields["sha256"] = sha256Hex(payload, length);
    reportEvent("frame", fields);
    // Each frame is answered, so a sender that paces by feedback goes on.
    Message51Record feedback;
    feedback.values[0] = header.frameNumber;
    feedback.values[1] = ++frames_;
    sendMessage51(feedback);
}

void MediaConnection::onMessage100(const Message100Header& header, const uint8_t* payload, uint32_t length)
{
    Json::Value fields(Json::objectValue);
    fields["kind"] = medium_;
    fields["sampleRate"] = header.sampleRate;
    fields["channels"] = header.channels;
    fields["size"] = length;
    fields["sha256"] = sha256Hex(payload, length);
    reportEvent("audio", fields);
}

void MediaConnection::onStatistics(uint64_t elapsedMs, const DataPacketStatistics& s)
{
    Json::Value fields(Json::objectValue);
    fields["elapsedMs"] = static_cast<Json::UInt64>(elapsedMs);
    fields["framesReceived"] = s.framesReceived;
    fields["audioReceived"] = s.message100Received;
    fields["encryptedReceived"] = s.encryptedMessagesReceived;
    fields["bytesReceived"] = s.bytesReceived;
    reportEvent("statistics", fields);
}

} // namespace peers

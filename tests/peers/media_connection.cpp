#include "media_connection.h"

#include "json_lines.h"

#include <cstdio>

namespace peers {

using namespace unifiedprotocoldataplane;

MediaConnection::MediaConnection(unifiedprotocol::Platform* platform, int id, KeyLookup lookup)
    : DataPacketStreamServerSide(platform), reports_(*this), id_(id), lookup_(std::move(lookup))
{
    setEventListener(&reports_);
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
    if (sameCounters_)
        startEncryption(uint64_t{1} << 40, uint64_t{3} << 40, uint64_t{5} << 40, uint64_t{7} << 40);
    else
        startEncryption();
}

void MediaConnection::dump(const uint8_t* payload, uint32_t length) const
{
    if (dumpFolder_.empty())
        return;
    const std::string path = dumpFolder_ + "/" + session_ + "-" + medium_ + ".bin";
    if (FILE* file = std::fopen(path.c_str(), "ab")) {
        std::fwrite(payload, 1, length, file);
        std::fclose(file);
    }
}

void MediaConnection::Reports::onEncryptionActive()
{
    connection_.reportEvent("encrypted", Json::Value(Json::objectValue));
}

void MediaConnection::Reports::onDisconnected(const std::string& reason)
{
    if (connection_.ended_)
        return;
    connection_.ended_ = true;
    Json::Value fields(Json::objectValue);
    fields["reason"] = reason;
    connection_.reportEvent("mediaEnded", fields);
}

void MediaConnection::Reports::onFrame(const FrameHeader& header, const uint8_t* payload, uint32_t length)
{
    Json::Value fields(Json::objectValue);
    fields["kind"] = connection_.medium_;
    fields["frameType"] = header.kind;
    fields["width"] = header.width;
    fields["height"] = header.height;
    fields["frameNumber"] = header.frameNumber;
    fields["size"] = length;
    fields["sha256"] = sha256Hex(payload, length);
    connection_.dump(payload, length);
    connection_.reportEvent("frame", fields);
    // Each frame is answered, so a sender that paces by feedback goes on.
    Message51Record feedback;
    feedback.values[0] = header.frameNumber;
    feedback.values[1] = ++connection_.frames_;
    connection_.sendMessage51(feedback);
}

void MediaConnection::Reports::onMessage100(const Message100Header& header, const uint8_t* payload, uint32_t length)
{
    Json::Value fields(Json::objectValue);
    fields["kind"] = connection_.medium_;
    fields["sampleRate"] = header.sampleRate;
    fields["channels"] = header.channels;
    fields["size"] = length;
    fields["bitsPerSample"] = header.bitsPerSample;
    fields["sha256"] = sha256Hex(payload, length);
    connection_.dump(payload, length);
    connection_.reportEvent("audio", fields);
}

void MediaConnection::Reports::onStatistics(uint64_t elapsedMs, const DataPacketStatistics& s)
{
    Json::Value fields(Json::objectValue);
    fields["elapsedMs"] = static_cast<Json::UInt64>(elapsedMs);
    fields["framesReceived"] = s.framesReceived;
    fields["audioReceived"] = s.message100Received;
    fields["encryptedReceived"] = s.encryptedMessagesReceived;
    fields["bytesReceived"] = s.bytesReceived;
    fields["encryptedSent"] = s.encryptedMessagesSent;
    fields["bytesSent"] = s.bytesSent;
    connection_.reportEvent("statistics", fields);
}

} // namespace peers

#pragma once
// Test kit of the media data plane: a listener that records what a stream
// reports and helpers that build wire bytes by hand.
#include "unifiedprotocol/dataplane/data_packet_stream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct RecordedFrame {
    unifiedprotocoldataplane::FrameHeader header;
    std::string data;
};

class RecordingStreamListener : public unifiedprotocoldataplane::DataPacketStreamListener {
public:
    void onEncryptionActive() override { ++encryptionActive; }
    void onDisconnected(const std::string& reason) override { disconnects.push_back(reason); }
    void onFrame(const unifiedprotocoldataplane::FrameHeader& header, const uint8_t* payload,
                 uint32_t length) override;
    void onMessage51(const unifiedprotocoldataplane::Message51Record& record) override { message51.push_back(record); }
    void onMessage100(const unifiedprotocoldataplane::Message100Header& header, const uint8_t* payload,
                      uint32_t length) override;
    void onStatistics(uint64_t elapsedMs, const unifiedprotocoldataplane::DataPacketStatistics& s) override;

    int encryptionActive = 0;
    std::vector<std::string> disconnects;
    std::vector<RecordedFrame> frames;
    std::vector<unifiedprotocoldataplane::Message51Record> message51;
    std::vector<std::pair<unifiedprotocoldataplane::Message100Header, std::string>> message100;
    std::vector<std::pair<uint64_t, unifiedprotocoldataplane::DataPacketStatistics>> statistics;
};

// Big-endian helpers for building wire bytes by hand.
std::string be16(uint16_t v);
std::string be32(uint32_t v);
std::string be64(uint64_t v);
// One plain data-plane message.
std::string plainMessage(uint16_t type, const std::string& payload);
// The 33-byte payload of an encryption start.
std::string encryptionStart(uint8_t flag, uint64_t c1, uint64_t c2, uint64_t c3, uint64_t c4);

} // namespace testsupport

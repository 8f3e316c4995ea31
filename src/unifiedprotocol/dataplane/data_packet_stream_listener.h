#pragma once
#include "unifiedprotocol/dataplane/data_packet_records.h"

#include <cstdint>
#include <string>

namespace unifiedprotocoldataplane {

// Traffic counters of one stream, reset at each statistics report.
struct DataPacketStatistics {
    uint32_t encryptedMessagesSent = 0;
    uint32_t encryptedMessagesReceived = 0;
    uint32_t bytesSent = 0;
    uint32_t bytesReceived = 0;
    uint32_t unused4 = 0;
    uint32_t framesReceived = 0;
    uint32_t unused6 = 0;
    uint32_t message100Received = 0;
};

// Observer of a packet stream. Payload pointers are valid during the call only.
class DataPacketStreamListener {
public:
    virtual void onEncryptionActive() {}
    virtual void onDisconnected(const std::string& reason) {}
    virtual void onFrame(const FrameHeader& header, const uint8_t* payload, uint32_t length) {}
    virtual void onMessage51(const Message51Record& record) {}
    virtual void onMessage60(const Message60Record& record) {}
    virtual void onMessage61(const Message61Record& record) {}
    virtual void onMessage100(const Message100Header& header, const uint8_t* payload, uint32_t length) {}
    virtual void onStatistics(uint64_t elapsedMs, const DataPacketStatistics& statistics) {}

protected:
    ~DataPacketStreamListener() = default;
};

} // namespace unifiedprotocoldataplane

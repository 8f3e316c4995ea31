#pragma once
#include "unifiedprotocol/dataplane/data_packet_stream.h"

namespace unifiedprotocoldataplane {

// The sender's end of a media connection: it waits for the receiver's
// encryption start and then encrypts everything it sends.
class DataPacketStreamClientSide : public DataPacketStream {
public:
    explicit DataPacketStreamClientSide(unifiedprotocol::Platform* platform, CryptoFactory* factory = nullptr);

protected:
    void processIncomingPacket(const uint8_t* payload, uint32_t length, uint16_t type) override;
    void onEncryptionStart(const uint8_t* payload, uint32_t length);
};

} // namespace unifiedprotocoldataplane

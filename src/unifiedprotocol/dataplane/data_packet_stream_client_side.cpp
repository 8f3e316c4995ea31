/*
 * Takes the receiver's encryption start on the sender's end of a connection and hands other
 * message types to the base stream. A start has to pass a chain of checks before its four counters
 * are installed and encryption is switched on. A start that fails one shuts the connection down
 * and changes no counters.
 */
#include "unifiedprotocol/dataplane/data_packet_stream_client_side.h"

#include "unifiedprotocol/dataplane/data_plane_bytes.h"

namespace unifiedprotocoldataplane {

using unifiedprotocol::LOG_ERROR;

DataPacketStreamClientSide::DataPacketStreamClientSide(unifiedprotocol::Platform* platform, CryptoFactory* factory)
    : DataPacketStream(platform, "DataPacketStreamClientSide", factory)
{
}

void DataPacketStreamClientSide::processIncomingPacket(const uint8_t* payload, uint32_t length, uint16_t type)
{
    if (type == DATA_PACKET_ENCRYPTION_START)
        onEncryptionStart(payload, length);
    else
        DataPacketStream::processIncomingPacket(payload, length, type);
}

void DataPacketStreamClientSide::onEncryptionStart(const uint8_t* payload, uint32_t length)
{
    if (isEncrypted()) {
        // A second start would roll the counters back onto nonces used already.
        platform_->log(LOG_ERROR,
                       "[DataPacketStreamClientSide::onEncryptionStart] Encryption is already active. Shutting down "
                       "connection.");
        shutDownConnection();
        return;
    }
    // The length is tested first, so an empty payload is refused before its first byte is read.
    if (length != kEncryptionStartLength || payload[0] == 0) {
        shutDownConnection();
        return;
    }
    // Without both keys every message would go out unprotected or not at all.
    if (!hasKeys()) {
        platform_->log(LOG_ERROR,
                       "[DataPacketStreamClientSide::onEncryptionStart] Keys are not set. Shutting down connection.");
        shutDownConnection();
        return;
    }
    // Four 8-byte counters follow the leading byte: 1 + 4 * 8 = 33, the required length. They are
    // named from the sender's side, which is this end, so send and receive are not swapped.
    const EncryptionCounters counters{get64(payload + 1), get64(payload + 9), get64(payload + 17), get64(payload + 25)};
    if (!counters.apart()) {
        platform_->log(LOG_ERROR, "[DataPacketStreamClientSide::onEncryptionStart] Counters of both directions meet. "
                                  "Shutting down connection.");
        shutDownConnection();
        return;
    }
    // Runs last, so the caller's check sees only counters that passed apart().
    if (!counterCheckAccepts(counters)) {
        platform_->log(LOG_ERROR,
                       "[DataPacketStreamClientSide::onEncryptionStart] Counters refused. Shutting down connection.");
        shutDownConnection();
        return;
    }
    // Counters go in before encryption is enabled, so it starts from the values just checked.
    setCounters(counters.sendCipher, counters.receiveCipher, counters.sendMac, counters.receiveMac);
    enableEncryption();
}

} // namespace unifiedprotocoldataplane

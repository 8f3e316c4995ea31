/*
 * Holds the base stream back until the peer's preamble has been consumed, then lets it read
 * packets as usual. A read event goes through takePreamble, which keeps its progress in
 * preambleState_ across events and ends in onPreamble, where a subclass can call startEncryption.
 * That sends the four counters in a message, then installs them with the directions swapped.
 * setChannel starts the whole sequence afresh for each connection.
 */
#include "unifiedprotocol/dataplane/data_packet_stream_server_side.h"

#include "unifiedprotocol/dataplane/data_plane_bytes.h"

#include <random>

namespace unifiedprotocoldataplane {

using unifiedprotocol::LOG_ERROR;

DataPacketStreamServerSide::DataPacketStreamServerSide(unifiedprotocol::Platform* platform, CryptoFactory* factory)
    : DataPacketStream(platform, "DataPacketStreamServerSide", factory)
{
    expectEncryption();
}

void DataPacketStreamServerSide::setChannel(unifiedprotocol::Channel* channel, bool takeOwnership)
{
    // The one place where preambleExpected_ is read, so a call to setPreambleExpected takes effect
    // with the next channel. The reset comes before the base call, so the new channel never meets
    // the progress of the old one.
    preambleState_ = preambleExpected_ ? PreambleState::Header : PreambleState::Done;
    preambleLength_ = 0;
    preamble_.clear();
    DataPacketStream::setChannel(channel, takeOwnership);
}

bool DataPacketStreamServerSide::startEncryption(uint64_t senderSendCipher, uint64_t senderReceiveCipher,
                                                 uint64_t senderSendMac, uint64_t senderReceiveMac)
{
    if (!hasKeys() || !channel() || isEncrypted())
        return false;
    const EncryptionCounters counters{senderSendCipher, senderReceiveCipher, senderSendMac, senderReceiveMac};
    if (!counters.apart() || !counterCheckAccepts(counters)) {
        platform_->log(LOG_ERROR, "[DataPacketStreamServerSide::startEncryption] Counters of both directions meet.");
        return false;
    }
    // One leading byte and four 8-byte counters: the fields start at 1, 9, 17 and 25, and the last
    // ends at byte 32.
    uint8_t start[kEncryptionStartLength];
    start[0] = 1;
    put64(start + 1, senderSendCipher);
    put64(start + 9, senderReceiveCipher);
    put64(start + 17, senderSendMac);
    put64(start + 25, senderReceiveMac);
    if (!writeMessage(start, sizeof start, DATA_PACKET_ENCRYPTION_START))
        return false;
    // What the sender sends with, this end receives with, and the other way round.
    setCounters(senderReceiveCipher, senderSendCipher, senderReceiveMac, senderSendMac);
    // Comes last: the start message has to leave before encryption is on, and the counters must be
    // in place before the first encrypted message.
    enableEncryption();
    return true;
}

bool DataPacketStreamServerSide::startEncryption()
{
    std::random_device device;
    std::uniform_int_distribution<uint64_t> draw;
    std::seed_seq seed{device(), device(), device(), device()};
    std::mt19937_64 random(seed);
    // Half of the 64-bit ring is 2^63. A draw of 2^63 + 5 wraps to 5 for the other direction, and
    // the two are still 2^63 apart both ways round.
    const uint64_t half = uint64_t{1} << 63;
    const uint64_t cipher = draw(random);
    const uint64_t mac = draw(random);
    return startEncryption(cipher, cipher + half, mac, mac + half);
}

void DataPacketStreamServerSide::readyReadEvent()
{
    if (preambleState_ != PreambleState::Done && !takePreamble())
        return;
    DataPacketStream::readyReadEvent();
}

bool DataPacketStreamServerSide::takePreamble()
{
    unifiedprotocol::Channel* channel = this->channel();
    if (!channel)
        return false;
    if (preambleState_ == PreambleState::Header) {
        // The header is taken whole or not at all, so a lone first byte stays in the channel until
        // a later event.
        if (channel->bytesAvailable() < 2)
            return false;
        uint8_t header[2];
        if (channel->read(header, 2) != 2 || header[0] != 0) {
            platform_->log(LOG_ERROR, "[DataPacketStreamServerSide::takePreamble] Invalid preamble. Shutting down connection.");
            shutDownConnection();
            return false;
        }
        preambleLength_ = header[1];
        // Remembered so that an event that finds the text incomplete does not read the header
        // again. With header bytes 0 and 5, later events just wait for five bytes.
        preambleState_ = PreambleState::Text;
    }
    if (channel->bytesAvailable() < preambleLength_)
        return false;
    preamble_.assign(preambleLength_, '\0');
    if (preambleLength_ > 0 && channel->read(&preamble_[0], preambleLength_) != preambleLength_) {
        platform_->log(LOG_ERROR, "[DataPacketStreamServerSide::takePreamble] Read failed. Shutting down connection.");
        shutDownConnection();
        return false;
    }
    // Set before the callback, so preambleReceived() is already true inside onPreamble.
    preambleState_ = PreambleState::Done;
    onPreamble(preamble_);
    // onPreamble may have replaced or dropped the channel; the current read event then must not go
    // on to the base stream.
    return this->channel() == channel;
}

void DataPacketStreamServerSide::onPreamble(const std::string&) {}

} // namespace unifiedprotocoldataplane

#pragma once
#include "unifiedprotocol/dataplane/data_packet_stream.h"

#include <string>

namespace unifiedprotocoldataplane {

// The receiver's end of a media connection, for hosts that play the receiver
// role (the test receiver among them). It takes the sender's connection
// preamble (a zero byte, a length byte and that many bytes of text naming
// session and medium), then starts encryption with counters of its choosing.
class DataPacketStreamServerSide : public DataPacketStream {
public:
    explicit DataPacketStreamServerSide(unifiedprotocol::Platform* platform, CryptoFactory* factory = nullptr);

    // Whether the connection starts with the sender's preamble (default true).
    void setPreambleExpected(bool expected) { preambleExpected_ = expected; }
    bool preambleReceived() const { return preambleState_ == PreambleState::Done; }
    const std::string& preamble() const { return preamble_; }

    // Sends the encryption start that names the sender's four counters and
    // takes the matching ones for this end. False, and nothing sent, without
    // both keys or a channel, once encrypted, or with windows that meet
    // (encryption_counters.h) or that the counter check refuses.
    bool startEncryption(uint64_t senderSendCipher, uint64_t senderReceiveCipher, uint64_t senderSendMac,
                         uint64_t senderReceiveMac);
    // Random counters, each direction half the counter space away from the
    // other: both directions share one key, so their nonces must never meet.
    bool startEncryption();

    void setChannel(unifiedprotocol::Channel* channel, bool takeOwnership) override;
    using DataPacketStream::setChannel;
    void readyReadEvent() override;

protected:
    // Called once the preamble is in; the usual place to set keys and start
    // encryption.
    virtual void onPreamble(const std::string& text);

private:
    enum class PreambleState { Header, Text, Done };
    // False while the preamble is still incomplete or the connection ended.
    bool takePreamble();

    bool preambleExpected_ = true;
    PreambleState preambleState_ = PreambleState::Header;
    uint8_t preambleLength_ = 0;
    std::string preamble_;
};

} // namespace unifiedprotocoldataplane

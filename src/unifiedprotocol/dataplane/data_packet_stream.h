#pragma once
// Typed messages on one media connection: u32 length, u16 type, payload and,
// once the receiver has started encryption, a 16-byte VMAC tag over length,
// type and the Salsa20 ciphertext. Alive messages keep the connection up and
// a silent peer is dropped; traffic is counted and reported.
#include "unifiedprotocol/dataplane/crypto_factory.h"
#include "unifiedprotocol/dataplane/data_packet_records.h"
#include "unifiedprotocol/dataplane/data_packet_stream_listener.h"
#include "unifiedprotocol/dataplane/encryption_counters.h"
#include "unifiedprotocol/dataplane/message_buffer.h"
#include "unifiedprotocol/engine/channel.h"
#include "unifiedprotocol/engine/platform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace unifiedprotocoldataplane {

class DataPacketStream : public unifiedprotocol::PlatformEventListener, public unifiedprotocol::ChannelEventListener {
public:
    // Largest length field accepted on receipt.
    static constexpr uint32_t kMaxMessageLength = 0x100000;
    // Largest payload sent: the framed encrypted message fits 1 MiB.
    static constexpr uint32_t kMaxPayloadLength = 0x100000 - 22;
    static constexpr uint32_t kMaxFrameDataLength = kMaxPayloadLength - 20;
    static constexpr uint32_t kMaxMessage100DataLength = kMaxPayloadLength - 22;
    static constexpr uint32_t kTagSize = 16;
    static constexpr uint32_t kEncryptionStartLength = 33;
    static constexpr uint32_t kAttachCheckMs = 2000;
    static constexpr uint32_t kAliveCheckMs = 4000;
    static constexpr uint32_t kAliveSendMs = 1000;
    static constexpr uint32_t kStatisticsMs = 10000;

    // With a null factory the stream uses Crypto++ primitives of its own.
    DataPacketStream(unifiedprotocol::Platform* platform, std::string name, CryptoFactory* factory = nullptr);
    virtual ~DataPacketStream();
    DataPacketStream(const DataPacketStream&) = delete;
    DataPacketStream& operator=(const DataPacketStream&) = delete;

    void timerEvent(int32_t timerId, void* context) override;

    void setEventListener(DataPacketStreamListener* listener) { listener_ = listener; }
    // Base64 keys: the cipher key goes to both ciphers, the MAC key to both
    // MACs. Returns whether all four took their key.
    virtual bool setKeys(const std::string& cipherKey, const std::string& macKey);
    // Attaches a channel (owned unless takeOwnership is false), resets the
    // receive state and connects it.
    virtual void setChannel(unifiedprotocol::Channel* channel);
    virtual void setChannel(unifiedprotocol::Channel* channel, bool takeOwnership);
    // Forgets the channel (deleting it when owned) and stops alive checking.
    virtual void releaseChannel();

    // Senders. Each returns false when the message did not go out whole: no
    // channel, a payload beyond the limits above, a media message before the
    // encryption start of a stream that expects one (nothing is written), a
    // refused encryption step, or a failed channel write.
    virtual bool sendFrame(const FrameHeader& header, const uint8_t* data, uint32_t length);
    virtual bool sendMessage51(const Message51Record& record);
    virtual bool sendRawMessage100(const uint8_t* data, uint32_t length);
    virtual bool sendMessage100(const Message100Header& header, const uint8_t* data, uint32_t length);
    virtual bool sendMessage60(const Message60Record& record);
    virtual bool sendMessage61(const Message61Record& record);
    bool writeMessage(const uint8_t* payload, uint32_t length, uint16_t type);

    virtual void trace(const char* format, const char* text);
    virtual void shutDownConnection();

    // ChannelEventListener.
    void readyReadEvent() override;
    void connectedEvent() override;
    void disconnectedEvent(std::string reason) override;

    bool isEncrypted() const { return encrypted_; }
    // Both ciphers and both MACs hold a key.
    bool hasKeys() const { return cipherKeyed_ && macKeyed_; }
    unifiedprotocol::Channel* channel() const { return channel_; }
    const DataPacketStatistics& statistics() const { return statistics_; }
    // Bytes the stream holds in its message buffers (they grow with the
    // messages of the connection, message_buffer.h).
    size_t bufferBytes() const { return receiveBuffer_.capacity() + sendBuffer_.capacity(); }

    // Once a stream has keys (or plays the receiver's end) it expects
    // encryption: until the encryption start, nothing but that start goes
    // out or comes in, and a connection still without it at the attach check
    // is closed. A stream that never had keys speaks the plain form.
    bool expectsEncryption() const { return encryptionExpected_; }
    // The starting counters of the current connection from this end's side
    // (send = what this end sends with; valid while encrypted). At the
    // sender's end they are the ones its encryption start named.
    const EncryptionCounters& encryptionCounters() const { return counters_; }
    // Asked with the counters of an encryption start (named from the
    // sender's side) before it is taken, after the stream's own checks; false
    // refuses the start (the sender's end also closes the connection). The sender
    // client uses it to keep the windows of its two media connections apart.
    using CounterCheck = std::function<bool(const EncryptionCounters&)>;
    void setCounterCheck(CounterCheck check) { counterCheck_ = std::move(check); }

protected:
    virtual void processIncomingPacket(const uint8_t* payload, uint32_t length, uint16_t type);
    virtual void onEncryptionActive();
    virtual void onMessage100(const uint8_t* payload, uint32_t length);
    virtual void onFrame(const uint8_t* payload, uint32_t length);
    virtual void onMessage51(const uint8_t* payload, uint32_t length);
    virtual void onMessage60(const uint8_t* payload, uint32_t length);
    virtual void onMessage61(const uint8_t* payload, uint32_t length);

    // Counters of the four primitives, as the encryption start names them from
    // the sender's side.
    void setCounters(uint64_t sendCipher, uint64_t receiveCipher, uint64_t sendMac, uint64_t receiveMac);
    void enableEncryption();
    void startAliveChecking();
    void stopAliveChecking();
    void checkIfConnectionIsAlive();
    void reportStatistics();
    // The receiver's end expects encryption from the start.
    void expectEncryption() { encryptionExpected_ = true; }
    // The caller's counter check (setCounterCheck); true without one.
    bool counterCheckAccepts(const EncryptionCounters& counters) const;

    unifiedprotocol::Platform* platform_;
    DataPacketStreamListener* listener_ = nullptr;
    std::string name_;

private:
    // One message from the channel; false when the step has to wait or the
    // connection went away.
    bool receiveOne();
    int32_t registerTimer(uint32_t intervalMs, bool oneShot);
    // Where a payload of this length goes in the send buffer, so that it is
    // framed and ciphered in place.
    uint8_t* payloadArea(uint32_t length) { return sendBuffer_.reserve(size_t(length) + 6 + kTagSize) + 6; }

    unifiedprotocol::Channel* channel_ = nullptr;
    bool ownsChannel_ = true;
    // Bumped whenever the channel is closed or changed, so a receive loop
    // notices that a dispatched message ended the connection.
    uint64_t channelGeneration_ = 0;

    bool haveLength_ = false;
    uint32_t expectedLength_ = 0;
    uint32_t bodyReceived_ = 0; // bytes of the body read so far
    // The length field and the body of the message being received; an
    // encrypted body is verified, then deciphered in place.
    MessageBuffer receiveBuffer_{4 + size_t(kMaxMessageLength)};
    // Outgoing messages are framed in place: header, payload, tag.
    MessageBuffer sendBuffer_{size_t(kMaxMessageLength) + 4};

    FrameHeader frameHeader_;
    Message100Header message100Header_;
    Message51Record message51_;
    Message60Record message60_;
    Message61Record message61_;

    bool encrypted_ = false;
    bool encryptionExpected_ = false;
    bool cipherKeyed_ = false;
    bool macKeyed_ = false;
    std::unique_ptr<SalsaEncryption> sendCipher_;
    std::unique_ptr<SalsaEncryption> receiveCipher_;
    std::unique_ptr<VMACAuthentication> sendMac_;
    std::unique_ptr<VMACAuthentication> receiveMac_;

    int32_t aliveCheckTimer_ = -1;
    int32_t aliveSendTimer_ = -1;
    bool aliveCheckOneShot_ = false;
    uint64_t lastReceiveTick_ = 0;
    int32_t statisticsTimer_ = -1;
    uint64_t statisticsStart_ = 0;
    DataPacketStatistics statistics_;
    EncryptionCounters counters_;
    CounterCheck counterCheck_;
};

} // namespace unifiedprotocoldataplane

/*
 * Sends and receives length-prefixed messages over a Channel, in the clear or encrypted and
 * tagged. Typed sends lay out their payload in a shared send buffer and go through writeMessage;
 * incoming bytes go from readyReadEvent through receiveOne to processIncomingPacket and on to the
 * listener. Keys and counters have to be in place before enableEncryption switches both directions
 * at once. Timers end a connection that stays silent or does not start its expected encryption.
 * Buffers, counters and framing state are used without a lock here, so calls and events must not
 * overlap from several threads.
 */
#include "unifiedprotocol/dataplane/data_packet_stream.h"

#include "unifiedprotocol/dataplane/crypto_pp_crypto_factory.h"
#include "unifiedprotocol/dataplane/data_plane_bytes.h"

#include <algorithm>
#include <cstring>

namespace unifiedprotocoldataplane {

using unifiedprotocol::Channel;
using unifiedprotocol::LOG_ERROR;
using unifiedprotocol::LOG_INFO;
using unifiedprotocol::LOG_ROUTINE;
using unifiedprotocol::LOG_WARNING;

namespace {

// Tags are compared without an early exit, so the time taken says nothing
// about where a forged tag first differs.
bool sameTag(const uint8_t* a, const uint8_t* b)
{
    // A differing bit survives the OR: 0x5A against 0x5B leaves 1, and later equal bytes cannot
    // clear it.
    uint8_t difference = 0;
    for (uint32_t i = 0; i < DataPacketStream::kTagSize; ++i)
        difference |= static_cast<uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

// The platform must outlive the stream, since the destructor still unregisters timers through it.
// Cipher and MAC exist once per direction because each object carries its own counter. The factory
// is used only during construction.
DataPacketStream::DataPacketStream(unifiedprotocol::Platform* platform, std::string name, CryptoFactory* factory)
    : platform_(platform), name_(std::move(name))
{
    CryptoPPCryptoFactory own;
    CryptoFactory* f = factory ? factory : &own;
    sendCipher_.reset(f->createEncryption());
    receiveCipher_.reset(f->createEncryption());
    sendMac_.reset(f->createAuthentication());
    receiveMac_.reset(f->createAuthentication());
}

DataPacketStream::~DataPacketStream()
{
    if (channel_) {
        // The stream detaches only if it is still the channel's listener, and does so before the
        // deletion, so a channel being torn down cannot call back into a half-destroyed stream.
        if (channel_->getEventListener() == this)
            channel_->setEventListener(nullptr);
        if (ownsChannel_)
            delete channel_;
        channel_ = nullptr;
    }
    // No timer may fire into a destroyed stream, whatever state it is in.
    if (aliveCheckTimer_ > 0)
        platform_->unregisterTimer(aliveCheckTimer_);
    if (aliveSendTimer_ > 0)
        platform_->unregisterTimer(aliveSendTimer_);
    if (statisticsTimer_ > 0)
        platform_->unregisterTimer(statisticsTimer_);
}

bool DataPacketStream::setKeys(const std::string& cipherKey, const std::string& macKey)
{
    // Even keys that do not import mean the caller wants this connection
    // encrypted: it must not fall back to the clear.
    encryptionExpected_ = true;
    // Both directions are keyed even when one import fails, so neither keeps a stale key.
    const bool sendCipherKeyed = sendCipher_->importKey(cipherKey);
    const bool receiveCipherKeyed = receiveCipher_->importKey(cipherKey);
    const bool ciphers = sendCipherKeyed && receiveCipherKeyed;
    const bool sendMacKeyed = sendMac_->importKey(macKey);
    const bool receiveMacKeyed = receiveMac_->importKey(macKey);
    const bool macs = sendMacKeyed && receiveMacKeyed;
    cipherKeyed_ = cipherKeyed_ || ciphers;
    macKeyed_ = macKeyed_ || macs;
    return ciphers && macs;
}

void DataPacketStream::setChannel(Channel* channel)
{
    setChannel(channel, true);
}

// Attaches a channel and starts it in the clear at a message boundary. With takeOwnership the
// stream deletes the channel when it is released; otherwise the caller has to keep it alive until
// then.
void DataPacketStream::setChannel(Channel* channel, bool takeOwnership)
{
    releaseChannel();
    channel_ = channel;
    ownsChannel_ = takeOwnership;
    if (!channel_)
        return;
    channel_->setEventListener(this);
    // Encryption is per connection: encrypted_ falls back while encryptionExpected_ stays set, so
    // after setKeys a new channel again needs its own encryption start.
    encrypted_ = false;
    haveLength_ = false;
    expectedLength_ = 0;
    bodyReceived_ = 0;
    lastReceiveTick_ = platform_->getTickCount();
    if (aliveCheckTimer_ > 0)
        stopAliveChecking();
    aliveCheckTimer_ = registerTimer(kAttachCheckMs, true);
    aliveCheckOneShot_ = true;
    channel_->connect();
    // Input that was already waiting when the listener was set may raise no event of its own, so
    // it is fetched here.
    readyReadEvent();
}

void DataPacketStream::releaseChannel()
{
    if (channel_) {
        if (channel_->getEventListener() == this)
            channel_->setEventListener(nullptr);
        if (ownsChannel_)
            delete channel_;
        channel_ = nullptr;
        ++channelGeneration_;
    }
    stopAliveChecking();
}

// Returns true only when the channel took the whole message. The data is copied with memcpy and
// must not lie in the send buffer. A refused length leaves the connection open.
bool DataPacketStream::sendFrame(const FrameHeader& header, const uint8_t* data, uint32_t length)
{
    if (length > kMaxFrameDataLength || (length > 0 && !data)) {
        platform_->log(LOG_ERROR, "[DataPacketStream::sendFrame] Frame of %u bytes refused.", length);
        return false;
    }
    // The record and the data are laid out where the payload of the framed
    // message goes, so an encrypted frame is copied once and ciphered in place.
    uint8_t* payload = payloadArea(header.size + length);
    header.serialize(payload, header.size);
    if (length > 0)
        std::memcpy(payload + header.size, data, length);
    return writeMessage(payload, header.size + length, DATA_PACKET_FRAME);
}

bool DataPacketStream::sendMessage100(const Message100Header& header, const uint8_t* data, uint32_t length)
{
    if (length > kMaxMessage100DataLength || (length > 0 && !data)) {
        platform_->log(LOG_ERROR, "[DataPacketStream::sendMessage100] Message of %u bytes refused.", length);
        return false;
    }
    uint8_t* payload = payloadArea(header.size + length);
    header.serialize(payload, header.size);
    if (length > 0)
        std::memcpy(payload + header.size, data, length);
    return writeMessage(payload, header.size + length, DATA_PACKET_MESSAGE100);
}

// The block is sent as it is, so it must already begin with a serialised Message100Header for the
// receiving side to accept it.
bool DataPacketStream::sendRawMessage100(const uint8_t* data, uint32_t length)
{
    return writeMessage(data, length, DATA_PACKET_MESSAGE100);
}

bool DataPacketStream::sendMessage51(const Message51Record& record)
{
    uint8_t* payload = payloadArea(record.size);
    record.serialize(payload, record.size);
    return writeMessage(payload, record.size, DATA_PACKET_MESSAGE51);
}

bool DataPacketStream::sendMessage60(const Message60Record& record)
{
    uint8_t* payload = payloadArea(record.size);
    record.serialize(payload, record.size);
    return writeMessage(payload, record.size, DATA_PACKET_MESSAGE60);
}

bool DataPacketStream::sendMessage61(const Message61Record& record)
{
    uint8_t* payload = payloadArea(record.size);
    record.serialize(payload, record.size);
    return writeMessage(payload, record.size, DATA_PACKET_MESSAGE61);
}

// Frames one payload as length, type, payload and, when encrypted, tag. The length field counts
// what follows it. Refused arguments only return false, but a used-up counter window or a failed
// cipher closes the connection.
bool DataPacketStream::writeMessage(const uint8_t* payload, uint32_t length, uint16_t type)
{
    if (!channel_) {
        platform_->log(LOG_ERROR, "[DataPacketStream::writeMessage] No connection available.");
        return false;
    }
    if (length > kMaxPayloadLength || (length > 0 && !payload)) {
        platform_->log(LOG_ERROR, "[DataPacketStream::writeMessage] Payload of %u bytes refused.", length);
        return false;
    }
    // This keeps media out of the clear between attaching and the encryption start; only the start
    // message itself may pass.
    if (!encrypted_ && encryptionExpected_ && type != DATA_PACKET_ENCRYPTION_START) {
        platform_->log(LOG_ERROR, "[DataPacketStream::writeMessage] Message type %u refused before the encryption start.",
                       static_cast<unsigned>(type));
        return false;
    }
    // A payload already in place (payloadArea) has its room: reserving the
    // same size again moves nothing.
    uint8_t* buffer = sendBuffer_.reserve(size_t(length) + 6 + kTagSize);
    if (encrypted_) {
        // Both directions run under the same keys, so only separate counter ranges keep a nonce
        // from being used twice, which with Salsa20 would repeat the keystream. The limit holds
        // each counter within kWindow messages of its start. Unsigned subtraction also works
        // across the wrap: from a start of 2^64 - 2, a counter of 1 counts as 3.
        if (sendCipher_->getCounter() - counters_.sendCipher >= EncryptionCounters::kWindow ||
            sendMac_->getCounter() - counters_.sendMac >= EncryptionCounters::kWindow) {
            platform_->log(LOG_ERROR, "[DataPacketStream::writeMessage] Counter window used up. Shutting down connection.");
            shutDownConnection();
            return false;
        }
        // The 18 covers the 2-byte type and the 16-byte tag: 100 payload bytes give 118 in the
        // field and 122 bytes on the wire.
        put32(buffer, length + 18);
        put16(buffer + 4, type);
        // The tag is computed last and covers length, type and ciphertext, so the receiver can
        // reject a changed header before it decrypts. The Crypto++ cipher advances its counter
        // even for an empty payload, which keeps cipher and MAC in step.
        if (!sendCipher_->process(payload, length, buffer + 6) ||
            !sendMac_->calculate(buffer, length + 6, buffer + 6 + length)) {
            // A primitive that advanced without its partner leaves the two
            // ends out of step for good.
            platform_->log(LOG_ERROR, "[DataPacketStream::writeMessage] Encryption failed. Shutting down connection.");
            shutDownConnection();
            return false;
        }
        ++statistics_.encryptedMessagesSent;
        const int written = channel_->write(buffer, static_cast<int>(length + 22));
        statistics_.bytesSent += length + 22;
        // A broken connection still shows itself through the channel's
        // disconnect report and the alive check; the caller learns of it here.
        return written == static_cast<int>(length + 22);
    }
    // In the clear only the type is added: a 20-byte record gives 22 in the field and 26 bytes on
    // the wire.
    put32(buffer, length + 2);
    put16(buffer + 4, type);
    if (length > 0 && payload != buffer + 6)
        std::memmove(buffer + 6, payload, length);
    const int written = channel_->write(buffer, static_cast<int>(length + 6));
    statistics_.bytesSent += length + 6;
    return written == static_cast<int>(length + 6);
}

void DataPacketStream::trace(const char*, const char*) {}

// Closes the connection but leaves channel_ set; letting go of it is up to releaseChannel or the
// destructor. The alive timers are stopped before the listener is told, so a listener that
// attaches a new channel in its callback does not lose the new check timer.
void DataPacketStream::shutDownConnection()
{
    platform_->log(LOG_INFO, "[DataPacketStream::shutDownConnection]");
    ++channelGeneration_;
    if (channel_)
        channel_->close();
    stopAliveChecking();
    disconnectedEvent("shutdown");
}

void DataPacketStream::readyReadEvent()
{
    if (!channel_) {
        platform_->log(LOG_ERROR, "[DataPacketStream::onReadyRead] No connection available.");
        return;
    }
    // A burst may hold many messages; they are taken in a loop, never by
    // recursion, so no amount of queued input can exhaust the stack.
    while (receiveOne()) {
    }
}

// Takes at most one message and returns true only if the loop should go on. A partial message
// stays in haveLength_, expectedLength_, bodyReceived_ and the receive buffer until the next read
// event.
bool DataPacketStream::receiveOne()
{
    Channel* channel = channel_;
    const uint64_t generation = channelGeneration_;
    if (!channel)
        return false;
    int available = channel->bytesAvailable();
    if (available <= 0)
        return false;
    // Waiting bytes count as a sign of life even before a message is complete, so a large one that
    // arrives slowly does not trip the alive check.
    lastReceiveTick_ = platform_->getTickCount();
    uint8_t* buffer = receiveBuffer_.reserve(4);
    if (!haveLength_) {
        // A fifth byte is awaited as well: a valid message has a body of at least its 2-byte type,
        // so more is on its way.
        if (available <= 4)
            return false;
        if (channel->read(buffer, 4) != 4) {
            platform_->log(LOG_ERROR, "[DataPacketStream::onReadyRead] Read failed. Shutting down connection.");
            shutDownConnection();
            return false;
        }
        const uint32_t length = get32(buffer);
        // The comparison is unsigned, so a length such as 0x80000000 is too big rather than
        // negative. After a bad length the next message boundary is unknown, so the connection
        // cannot go on.
        if (length > kMaxMessageLength) {
            platform_->log(LOG_ERROR, "[DataPacketStream::onReadyRead] Message too big %d for buffer.",
                           static_cast<int>(length));
            shutDownConnection();
            return false;
        }
        haveLength_ = true;
        expectedLength_ = length;
        bodyReceived_ = 0;
        available -= 4;
    }
    // The body is taken as it arrives: a message larger than the socket's
    // receive buffer could never be waiting whole, and waiting for it would
    // stall both ends for good. The buffer grows with the bytes that really
    // came, not with the length the peer announced.
    const uint32_t missing = expectedLength_ - bodyReceived_;
    // With 1000 bytes expected, 600 received and 700 waiting, 400 are taken; the other 300 belong
    // to the next message and stay for the next round.
    const uint32_t take = std::min<uint32_t>(missing, static_cast<uint32_t>(available));
    buffer = receiveBuffer_.reserve(4 + size_t(bodyReceived_) + take, 4 + size_t(bodyReceived_));
    if (take > 0 && channel->read(buffer + 4 + bodyReceived_, static_cast<int>(take)) != static_cast<int>(take)) {
        platform_->log(LOG_ERROR, "[DataPacketStream::onReadyRead] Read failed. Shutting down connection.");
        shutDownConnection();
        return false;
    }
    bodyReceived_ += take;
    if (bodyReceived_ < expectedLength_)
        return false;
    // The framing state is reset before the message is handled, so a read started from a callback
    // begins at a length field.
    const uint32_t length = expectedLength_;
    bodyReceived_ = 0;
    haveLength_ = false;
    expectedLength_ = 0;
    // Without this check, length - 2 would wrap around for a length of 0 or 1 and name almost 4
    // GiB as payload.
    if (length < 2) {
        platform_->log(LOG_ERROR, "[DataPacketStream::onReadyRead] Too few bytes for message. Shutting down connection.");
        shutDownConnection();
        return false;
    }
    const uint16_t type = get16(buffer + 4);
    if (encrypted_) {
        ++statistics_.encryptedMessagesReceived;
        // The 18 bytes are type and tag around an empty payload. A length of 10 would make length
        // - 18 wrap to 4294967288.
        if (length < 18) {
            platform_->log(LOG_ERROR,
                           "[DataPacketStream::onReadyRead] Too few bytes for encrypted message. Shutting down connection.");
            shutDownConnection();
            return false;
        }
        if (receiveCipher_->getCounter() - counters_.receiveCipher >= EncryptionCounters::kWindow ||
            receiveMac_->getCounter() - counters_.receiveMac >= EncryptionCounters::kWindow) {
            platform_->log(LOG_ERROR, "[DataPacketStream::onReadyRead] Counter window used up. Shutting down connection.");
            shutDownConnection();
            return false;
        }
        uint8_t tag[kTagSize];
        // The buffer starts with the 4-byte length field, so length - 12 is everything before the
        // tag: 118 gives 106, for 6 header and 100 payload bytes. The tag is checked first because
        // decryption overwrites the ciphertext in place. A MAC without a key fails here too.
        if (!receiveMac_->calculate(buffer, length - 12, tag) || !sameTag(tag, buffer + 4 + length - kTagSize)) {
            platform_->log(LOG_ERROR, "[DataPacketStream::onReadyRead] VMAC failure. MT=%u. Shutting down connection.",
                           static_cast<unsigned>(type));
            shutDownConnection();
            return false;
        }
        if (!receiveCipher_->process(buffer + 6, length - 18, buffer + 6)) {
            platform_->log(LOG_ERROR, "[DataPacketStream::onReadyRead] Decryption failed. Shutting down connection.");
            shutDownConnection();
            return false;
        }
        processIncomingPacket(buffer + 6, length - 18, type);
    } else if (encryptionExpected_ && type != DATA_PACKET_ENCRYPTION_START) {
        // Plain media or feedback would bypass the keys altogether (plain
        // feedback would even refill the send credit).
        platform_->log(LOG_ERROR,
                       "[DataPacketStream::onReadyRead] Plain message type %u before the encryption start. Shutting "
                       "down connection.",
                       static_cast<unsigned>(type));
        shutDownConnection();
        return false;
    } else {
        processIncomingPacket(buffer + 6, length - 2, type);
    }
    // Comparing the pointer alone is not enough: a new channel can be allocated at the address of
    // a deleted one, and a channel that was shut down stays in channel_. Both members are read
    // after the callbacks, so a listener must not destroy the stream from inside one.
    return channel_ == channel && channelGeneration_ == generation;
}

void DataPacketStream::connectedEvent()
{
    platform_->log(LOG_ROUTINE, "[DataPacketStream::connectedEvent]");
    // A connect that blocked for a while must not eat into the peer's time
    // for its encryption start: the attach check counts from here.
    if (aliveCheckOneShot_ && aliveCheckTimer_ > 0 && !encrypted_) {
        platform_->unregisterTimer(aliveCheckTimer_);
        aliveCheckTimer_ = registerTimer(kAttachCheckMs, true);
        aliveCheckOneShot_ = aliveCheckTimer_ > 0;
    }
    readyReadEvent();
}

void DataPacketStream::disconnectedEvent(std::string reason)
{
    platform_->log(LOG_INFO, "[DataPacketStream::disconnectedEvent] %s", reason.c_str());
    if (listener_)
        listener_->onDisconnected(reason);
}

// Gets the payload in the clear, without header and tag. A type that has no case is logged and
// dropped, and the connection stays open.
void DataPacketStream::processIncomingPacket(const uint8_t* payload, uint32_t length, uint16_t type)
{
    switch (type) {
    case DATA_PACKET_FRAME:
        ++statistics_.framesReceived;
        onFrame(payload, length);
        break;
    case DATA_PACKET_MESSAGE51:
        onMessage51(payload, length);
        break;
    case DATA_PACKET_MESSAGE60:
        onMessage60(payload, length);
        break;
    case DATA_PACKET_MESSAGE61:
        onMessage61(payload, length);
        break;
    case DATA_PACKET_MESSAGE100:
        ++statistics_.message100Received;
        onMessage100(payload, length);
        break;
    case DATA_PACKET_ALIVE:
        break; // its arrival already refreshed the receive time
    default:
        platform_->log(LOG_WARNING, "[DataPacketStream::processIncomingPacket] Unhandled message type %d.",
                       static_cast<int>(type));
        break;
    }
    statistics_.bytesReceived += length + 22;
}

// The listener gets the byte count that really arrived after the header, not the announced
// payloadSize. The pointer leads into the receive buffer and is good only during the call, as
// later messages reuse that memory.
void DataPacketStream::onFrame(const uint8_t* payload, uint32_t length)
{
    if (frameHeader_.parse(payload, length) && listener_)
        listener_->onFrame(frameHeader_, payload + frameHeader_.size, length - frameHeader_.size);
}

void DataPacketStream::onMessage100(const uint8_t* payload, uint32_t length)
{
    if (message100Header_.parse(payload, length) && listener_)
        listener_->onMessage100(message100Header_, payload + message100Header_.size, length - message100Header_.size);
}

void DataPacketStream::onMessage51(const uint8_t* payload, uint32_t length)
{
    message51_.parse(payload, length);
    if (listener_)
        listener_->onMessage51(message51_);
}

void DataPacketStream::onMessage60(const uint8_t* payload, uint32_t length)
{
    message60_.parse(payload, length);
    if (listener_)
        listener_->onMessage60(message60_);
}

void DataPacketStream::onMessage61(const uint8_t* payload, uint32_t length)
{
    message61_.parse(payload, length);
    if (listener_)
        listener_->onMessage61(message61_);
}

// The start values also become the base of the windows checked on encrypted messages. The peer's
// send values have to equal this end's receive values, as a different nonce makes the first tag
// check fail.
void DataPacketStream::setCounters(uint64_t sendCipher, uint64_t receiveCipher, uint64_t sendMac, uint64_t receiveMac)
{
    counters_ = EncryptionCounters{sendCipher, receiveCipher, sendMac, receiveMac};
    sendCipher_->setCounter(sendCipher);
    receiveCipher_->setCounter(receiveCipher);
    sendMac_->setCounter(sendMac);
    receiveMac_->setCounter(receiveMac);
}

bool DataPacketStream::counterCheckAccepts(const EncryptionCounters& counters) const
{
    return !counterCheck_ || counterCheck_(counters);
}

// Only switches the mode, for both directions from the next message on. The keys must be imported
// before, otherwise the first send finds no key and closes the connection.
void DataPacketStream::enableEncryption()
{
    trace("%s\n", "DataPacketStream::enableEncryption");
    encrypted_ = true;
    onEncryptionActive();
}

void DataPacketStream::onEncryptionActive()
{
    platform_->log(LOG_INFO, "[DataPacketStream::onEncryptionActive]");
    startAliveChecking();
    if (statisticsTimer_ > 0)
        platform_->unregisterTimer(statisticsTimer_);
    statisticsStart_ = platform_->getTickCount();
    statisticsTimer_ = registerTimer(kStatisticsMs, false);
    // The listener is told last, when the timers run and sending already encrypts, so it can send
    // from its callback.
    if (listener_)
        listener_->onEncryptionActive();
}

void DataPacketStream::startAliveChecking()
{
    platform_->log(LOG_INFO, "[DataPacketStream::startAliveChecking]");
    if (aliveCheckTimer_ > 0 || aliveSendTimer_ > 0)
        stopAliveChecking();
    // Silence is measured from here, so time spent before the start does not count against the
    // peer.
    lastReceiveTick_ = platform_->getTickCount();
    aliveCheckTimer_ = registerTimer(kAliveCheckMs, false);
    aliveCheckOneShot_ = false;
    aliveSendTimer_ = registerTimer(kAliveSendMs, false);
}

void DataPacketStream::stopAliveChecking()
{
    platform_->log(LOG_INFO, "[DataPacketStream::stopAliveChecking]");
    if (aliveCheckTimer_ > 0)
        platform_->unregisterTimer(aliveCheckTimer_);
    if (aliveSendTimer_ > 0)
        platform_->unregisterTimer(aliveSendTimer_);
    aliveCheckTimer_ = -1;
    aliveSendTimer_ = -1;
    aliveCheckOneShot_ = false;
}

void DataPacketStream::timerEvent(int32_t timerId, void*)
{
    // An id of -1 marks a timer that is not running, so an event with such an id has to be sorted
    // out before the comparisons below.
    if (timerId <= 0) {
        platform_->log(LOG_WARNING, "[DataPacketStream::timerEvent] Unknown timer event.");
    } else if (timerId == aliveCheckTimer_) {
        if (aliveCheckOneShot_) {
            // A fired one-shot timer is gone; its id must not be unregistered later.
            aliveCheckTimer_ = -1;
            aliveCheckOneShot_ = false;
            if (channel_ && encryptionExpected_ && !encrypted_) {
                platform_->log(LOG_WARNING,
                               "[DataPacketStream::checkIfConnectionIsAlive] Encryption did not start within %u msecs. "
                               "Shutting down connection.",
                               static_cast<unsigned>(kAttachCheckMs));
                shutDownConnection();
                return;
            }
        }
        checkIfConnectionIsAlive();
    } else if (timerId == aliveSendTimer_) {
        // An empty message is enough, since its arrival alone refreshes the peer's receive time.
        writeMessage(nullptr, 0, DATA_PACKET_ALIVE);
    } else if (timerId == statisticsTimer_) {
        reportStatistics();
    } else {
        platform_->log(LOG_WARNING, "[DataPacketStream::timerEvent] Unknown timer event.");
    }
}

void DataPacketStream::checkIfConnectionIsAlive()
{
    if (!channel_) {
        platform_->log(LOG_WARNING, "[DataPacketStream::checkIfConnectionIsAlive] No channel available.");
        return;
    }
    // Unsigned tick arithmetic survives the wrap of the tick count: from 0xFFFFFF00 to 0x00000100
    // is 512 ms.
    const uint32_t elapsed = platform_->getTickCount() - static_cast<uint32_t>(lastReceiveTick_);
    // The repeating check runs at the same interval as this limit, so silence is normally noticed
    // between one and two intervals after the last byte.
    if (elapsed <= kAliveCheckMs)
        return;
    platform_->log(LOG_WARNING,
                   "[DataPacketStream::checkIfConnectionIsAlive] Connection broken due to lack of alive messages. Last "
                   "message was received %d msecs ago.",
                   static_cast<int>(elapsed));
    shutDownConnection();
}

// A report covers only the time since the one before; the counts start again at zero even when
// there is no listener.
void DataPacketStream::reportStatistics()
{
    const uint32_t now = platform_->getTickCount();
    const uint32_t elapsed = now - static_cast<uint32_t>(statisticsStart_);
    if (listener_)
        listener_->onStatistics(elapsed, statistics_);
    statistics_ = DataPacketStatistics();
    statisticsStart_ = now;
}

// A registration that gives no positive id becomes -1, so the other methods need only test for an
// id above 0.
int32_t DataPacketStream::registerTimer(uint32_t intervalMs, bool oneShot)
{
    const int32_t id = platform_->registerTimer(this, static_cast<int32_t>(intervalMs), nullptr, oneShot);
    return id > 0 ? id : -1;
}

} // namespace unifiedprotocoldataplane

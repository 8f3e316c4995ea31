// Peer bytes into the receiving side of the media data plane. The first byte
// picks the end and how the rest is read:
//   0  the sender's end (keys set) reads the rest raw: encryption starts,
//      lengths, tags and payloads as they come;
//   1  the receiver's end reads a preamble, then raw messages;
//   2  the sender's end after a valid encryption start; the rest is a list of
//      records (u16 type, u16 length, payload) that this harness seals with
//      the peer's keys and counters, so every decrypted payload reaches the
//      dispatch and the record parsers;
// the second byte is the largest piece the channel reports at once. Timers
// fire at the end. Nothing may crash, hang or read outside its buffers.
#include "unifiedprotocol/dataplane/base64_key.h"
#include "unifiedprotocol/dataplane/crypto_pp_salsa_encryption.h"
#include "unifiedprotocol/dataplane/crypto_pp_vmac_authentication.h"
#include "unifiedprotocol/dataplane/data_packet_stream_client_side.h"
#include "unifiedprotocol/dataplane/data_packet_stream_server_side.h"
#include "unifiedprotocol/engine/channel.h"
#include "unifiedprotocol/engine/platform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

using namespace unifiedprotocoldataplane;

namespace {

class FuzzPlatform : public unifiedprotocol::Platform {
public:
    struct Timer {
        unifiedprotocol::PlatformEventListener* listener;
        bool oneShot;
    };
    int32_t registerTimer(unifiedprotocol::PlatformEventListener* listener, int32_t, void*, bool oneShot) override
    {
        timers[++nextId] = Timer{listener, oneShot};
        return nextId;
    }
    void unregisterTimer(int32_t id) override { timers.erase(id); }
    uint32_t getTickCount() override { return tick; }
    bool wantsLog(int32_t) const override { return false; }
    std::string getSessionId() override { return {}; }
    std::string getTime() override { return {}; }
    std::string getOS() override { return "Linux"; }
    // Every timer once, the clock far ahead so the dead-peer check trips.
    void fireAll()
    {
        tick += 10000;
        std::map<int32_t, Timer> now = timers;
        for (const auto& [id, timer] : now)
            if (timers.count(id)) {
                if (timer.oneShot)
                    timers.erase(id);
                timer.listener->timerEvent(id, nullptr);
            }
    }
    std::map<int32_t, Timer> timers;
    int32_t nextId = 0;
    uint32_t tick = 1;

protected:
    void logMessage(int32_t, const std::string&) override {}
};

class FeedChannel : public unifiedprotocol::Channel {
public:
    void connect() override
    {
        if (listener_)
            listener_->connectedEvent();
    }
    void close() override { closed = true; }
    bool isClient() override { return true; }
    int write(const void*, int length) override { return closed ? -1 : length; }
    int bytesAvailable() override
    {
        if (closed)
            return 0;
        return static_cast<int>(std::min(input.size() - offset, piece));
    }
    int read(void* buffer, int length) override
    {
        if (closed || length < 0 || static_cast<size_t>(length) > input.size() - offset)
            return -1;
        std::memcpy(buffer, input.data() + offset, static_cast<size_t>(length));
        offset += static_cast<size_t>(length);
        return length;
    }
    // Reports readiness until the stream takes nothing more.
    void drain()
    {
        for (int rounds = 0; rounds < 100000 && !closed && offset < input.size(); ++rounds) {
            const size_t before = offset;
            if (listener_)
                listener_->readyReadEvent();
            if (offset == before)
                piece = input.size(); // as if the rest had arrived at once
            if (offset == before && rounds > 0)
                break;
        }
    }
    std::string input;
    size_t offset = 0;
    size_t piece = 1;
    bool closed = false;
};

const std::string kCipherKey(32, '\x3c');
const std::string kMacKey = "0123456789abcdef";

std::string be16(uint16_t v)
{
    return std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string be32(uint32_t v)
{
    return be16(static_cast<uint16_t>(v >> 16)) + be16(static_cast<uint16_t>(v));
}

std::string be64(uint64_t v)
{
    return be32(static_cast<uint32_t>(v >> 32)) + be32(static_cast<uint32_t>(v));
}

const std::string& cipherKeyText()
{
    static const std::string text =
        base64EncodeKey(reinterpret_cast<const uint8_t*>(kCipherKey.data()), kCipherKey.size());
    return text;
}

const std::string& macKeyText()
{
    static const std::string text = base64EncodeKey(reinterpret_cast<const uint8_t*>(kMacKey.data()), kMacKey.size());
    return text;
}

// The peer's sending side: what the stream's receiving cipher and MAC expect.
// Keyed once; each input only sets the counters.
std::string sealRecords(const uint8_t* data, size_t size, uint64_t cipherCounter, uint64_t macCounter)
{
    static CryptoPPSalsaEncryption cipher;
    static CryptoPPVMACAuthentication mac;
    static const bool keyed = cipher.importKey(cipherKeyText()) && mac.importKey(macKeyText());
    (void)keyed;
    cipher.setCounter(cipherCounter);
    mac.setCounter(macCounter);
    std::string out;
    size_t at = 0;
    while (at + 4 <= size) {
        const uint16_t type = static_cast<uint16_t>((data[at] << 8) | data[at + 1]);
        const size_t length = std::min<size_t>(static_cast<size_t>((data[at + 2] << 8) | data[at + 3]), size - at - 4);
        at += 4;
        std::string message = be32(static_cast<uint32_t>(length + 18)) + be16(type) + std::string(length, '\0');
        cipher.process(data + at, static_cast<uint32_t>(length), reinterpret_cast<uint8_t*>(&message[6]));
        uint8_t tag[16];
        mac.calculate(reinterpret_cast<const uint8_t*>(message.data()), static_cast<uint32_t>(message.size()), tag);
        out += message + std::string(reinterpret_cast<char*>(tag), 16);
        at += length;
    }
    return out + std::string(reinterpret_cast<const char*>(data + at), size - at);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t mode = data[0] % 3;
    const size_t piece = data[1] == 0 ? 1 : data[1];
    data += 2;
    size -= 2;

    FuzzPlatform platform;
    const std::string& cipherKey = cipherKeyText();
    const std::string& macKey = macKeyText();
    auto* channel = new FeedChannel();
    channel->piece = piece;
    if (mode == 1) {
        DataPacketStreamServerSide stream(&platform);
        stream.setKeys(cipherKey, macKey);
        channel->input.assign(reinterpret_cast<const char*>(data), size);
        stream.setChannel(channel);
        channel->drain();
        platform.fireAll();
        return 0;
    }
    DataPacketStreamClientSide stream(&platform);
    stream.setKeys(cipherKey, macKey);
    if (mode == 0) {
        channel->input.assign(reinterpret_cast<const char*>(data), size);
    } else {
        // Counters of both directions far apart, as the stream demands.
        const uint64_t c1 = 11, c2 = 22 + (uint64_t{1} << 40), c3 = 33, c4 = ~uint64_t{0};
        std::string start = std::string(1, '\x01') + be64(c1) + be64(c2) + be64(c3) + be64(c4);
        channel->input = be32(35) + be16(DATA_PACKET_ENCRYPTION_START) + start + sealRecords(data, size, c2, c4);
    }
    stream.setChannel(channel);
    channel->drain();
    platform.fireAll();
    return 0;
}

// Encrypted data-plane sends: DataPacketStream::writeMessage into a channel
// that discards what it gets, beside bare Crypto++ Salsa20 and VMAC(AES)-128
// doing the same per-message work on the same bytes (a fresh nonce for both,
// the payload enciphered, the tag over length, type and ciphertext). Sizes:
// 1 KiB, 64 KiB and the largest payload a message carries. The ratio is ours
// over the reference at 64 KiB.
#include "ratio_main.h"

#include "unifiedprotocol/dataplane/base64_key.h"
#include "unifiedprotocol/dataplane/data_packet_stream_client_side.h"
#include "unifiedprotocol/engine/channel.h"
#include "unifiedprotocol/engine/platform.h"

#include <cryptopp/aes.h>
#include <cryptopp/salsa.h>
#include <cryptopp/vmac.h>

#include <cstring>
#include <string>
#include <vector>

using namespace unifiedprotocoldataplane;

namespace {

// Keeps timers, clock and logging out of the measurement: no timer ever fires and the tick count
// never moves.
class QuietPlatform : public unifiedprotocol::Platform {
public:
    int32_t registerTimer(unifiedprotocol::PlatformEventListener*, int32_t, void*, bool) override { return ++next; }
    void unregisterTimer(int32_t) override {}
    uint32_t getTickCount() override { return 1; }
    bool wantsLog(int32_t) const override { return false; }
    std::string getSessionId() override { return {}; }
    std::string getTime() override { return {}; }
    std::string getOS() override { return "Linux"; }
    int32_t next = 0;

protected:
    void logMessage(int32_t, const std::string&) override {}
};

// Offers the receiver's encryption start once, then discards what is written.
class NullChannel : public unifiedprotocol::Channel {
public:
    void connect() override
    {
        if (listener_)
            listener_->connectedEvent();
    }
    void close() override {}
    bool isClient() override { return true; }
    int write(const void* data, int length) override
    {
        // Treats the pointer as used, so the work of preparing the outgoing bytes cannot be
        // optimised away.
        benchmark::DoNotOptimize(data);
        return length;
    }
    int bytesAvailable() override { return static_cast<int>(input.size() - offset); }
    // The length must not exceed bytesAvailable(), as the copy comes straight out of input. Once
    // everything is read, bytesAvailable() stays at 0.
    int read(void* buffer, int length) override
    {
        std::memcpy(buffer, input.data() + offset, static_cast<size_t>(length));
        offset += static_cast<size_t>(length);
        return length;
    }
    std::string input;
    size_t offset = 0;
};

// 32 bytes for Salsa20 and 16 for the AES-based tag; both benchmarks use the same raw keys.
const std::string kCipherKey(32, '\x3c');
const std::string kMacKey = "0123456789abcdef";

// The stream takes its keys as base64 text, while the reference takes the raw bytes.
std::string keyText(const std::string& raw)
{
    return base64EncodeKey(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

void BM_Ours(benchmark::State& state)
{
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    QuietPlatform platform;
    DataPacketStreamClientSide stream(&platform);
    // Keys and input must be in place before setChannel, because encryption is expected to be
    // running as soon as that call returns.
    stream.setKeys(keyText(kCipherKey), keyText(kMacKey));
    auto* channel = new NullChannel();
    // Counters 1, 2^63 + 1, 3, 2^63 + 3: both directions far apart, as the
    // stream demands.
    const char start[] = {0, 0, 0, 35, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, char(0x80), 0, 0, 0, 0, 0, 0, 1,
                          0, 0, 0, 0, 0, 0, 0, 3, char(0x80), 0, 0, 0, 0, 0, 0, 3};
    // The explicit size is needed because the data begins with zero bytes. The 39 bytes are a
    // length field of 4, then the 35 it announces: 2 of type, 1 more, and four counters of 8.
    channel->input.assign(start, sizeof start);
    stream.setChannel(channel);
    // Without this check the loop could time something other than encrypted sends.
    if (!stream.isEncrypted()) {
        state.SkipWithError("encryption did not start");
        return;
    }
    std::vector<uint8_t> payload(size, 0x5a);
    for (auto _ : state) {
        if (!stream.writeMessage(payload.data(), size, DATA_PACKET_FRAME))
            state.SkipWithError("send refused");
    }
    // Only payload bytes count, not header or tag, so both sides' rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

void BM_Reference(benchmark::State& state)
{
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    CryptoPP::Salsa20::Encryption salsa;
    CryptoPP::VMAC<CryptoPP::AES, 128> vmac;
    // Salsa20 takes the first 8 bytes, VMAC all 16. The counter fills the first half in big-endian
    // order and the rest stays zero.
    uint8_t nonce[16] = {};
    salsa.SetKeyWithIV(reinterpret_cast<const CryptoPP::byte*>(kCipherKey.data()), 32, nonce, 8);
    vmac.SetKeyWithIV(reinterpret_cast<const CryptoPP::byte*>(kMacKey.data()), 16, nonce, 16);
    std::vector<uint8_t> payload(size, 0x5a);
    // The extra 22 bytes are a 6-byte header and a 16-byte tag: a 1024-byte payload needs 1046,
    // with the tag at offset 1030.
    std::vector<uint8_t> out(size + 22);
    uint64_t counter = 1;
    for (auto _ : state) {
        CryptoPP::PutWord(false, CryptoPP::BIG_ENDIAN_ORDER, nonce, counter++);
        salsa.Resynchronize(nonce, 8);
        vmac.Resynchronize(nonce, 16);
        // Zeros take the place of length and type; the tag covers as many bytes as it would with
        // real values.
        std::memset(out.data(), 0, 6);
        salsa.ProcessData(out.data() + 6, payload.data(), size);
        // Must follow the encryption, since the tag is computed over the ciphertext.
        vmac.Update(out.data(), size + 6);
        vmac.TruncatedFinal(out.data() + 6 + size, 16);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

} // namespace

// Each argument becomes part of the benchmark's name, and the ratio looks up the 65536 entries, so
// that size must remain on both lines.
BENCHMARK(BM_Ours)->Arg(1024)->Arg(65536)->Arg(DataPacketStream::kMaxPayloadLength);
BENCHMARK(BM_Reference)->Arg(1024)->Arg(65536)->Arg(DataPacketStream::kMaxPayloadLength);

LUMACAST_BENCHMARK_RATIO_MAIN("BM_Ours/65536", "BM_Reference/65536")

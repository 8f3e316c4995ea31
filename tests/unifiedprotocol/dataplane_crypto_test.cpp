// Salsa20 and VMAC wrappers of the media data plane: published known-answer
// vectors, an independent Salsa20 (libsodium) and an independent AES
// (OpenSSL) for the nonce layout, key import/export and the size limit.
#include "unifiedprotocol/dataplane/base64_key.h"
#include "unifiedprotocol/dataplane/crypto_pp_crypto_factory.h"
#include "unifiedprotocol/dataplane/crypto_pp_salsa_encryption.h"
#include "unifiedprotocol/dataplane/crypto_pp_vmac_authentication.h"
#include "unifiedprotocol/support/test_vector_file.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <cryptopp/aes.h>
#include <cryptopp/vmac.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace unifiedprotocoldataplane;
using testsupport::hexOf;

namespace {

// Checks the keystream, tags and key handling of the data plane byte for byte against vectors and
// other libraries. The helpers below import a raw key through its base64 text, set the message
// counter and process whole strings. An accepted message uses the current counter as its nonce and
// moves it on by one, so the order of calls matters and two objects agree only while they have
// handled the same number of messages. The vector tests read Crypto++ files from this directory,
// whose closing slash is needed because file names are appended directly.
const char* kVectorDir = "/usr/share/crypto++/TestVectors/";

std::string keyText(const std::string& raw)
{
    return base64EncodeKey(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

uint64_t be64(const std::string& bytes)
{
    uint64_t v = 0;
    // The unsigned loop variable keeps bytes from 0x80 up from being sign-extended into the higher
    // bits. The bytes 01 02 give 1 * 256 + 2 = 258; of more than eight bytes only the last eight
    // remain.
    for (unsigned char c : bytes)
        v = (v << 8) | c;
    return v;
}

std::string randomBytes(std::mt19937_64& rng, size_t n)
{
    std::string s(n, '\0');
    // One draw is used per byte, and the cast keeps its lowest 8 bits. With a fixed seed the same
    // bytes come back in each run.
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

std::unique_ptr<SalsaEncryption> cipherWith(const std::string& rawKey, uint64_t counter)
{
    // The factory hands over a raw pointer, which the smart pointer takes into ownership. A
    // refused key is recorded as a failure but the object is still returned.
    std::unique_ptr<SalsaEncryption> c(CryptoPPCryptoFactory().createEncryption());
    EXPECT_TRUE(c->importKey(keyText(rawKey)));
    c->setCounter(counter);
    return c;
}

std::unique_ptr<VMACAuthentication> macWith(const std::string& rawKey, uint64_t counter)
{
    std::unique_ptr<VMACAuthentication> m(CryptoPPCryptoFactory().createAuthentication());
    EXPECT_TRUE(m->importKey(keyText(rawKey)));
    m->setCounter(counter);
    return m;
}

std::string process(SalsaEncryption& c, const std::string& in)
{
    // The output is as long as the input, since a stream cipher adds nothing. An empty input works
    // too, because &out[0] is valid for an empty string. Each call uses up one counter value.
    std::string out(in.size(), '\0');
    EXPECT_TRUE(c.process(reinterpret_cast<const uint8_t*>(in.data()), static_cast<uint32_t>(in.size()),
                          reinterpret_cast<uint8_t*>(&out[0])));
    return out;
}

std::string tag(VMACAuthentication& m, const std::string& in)
{
    // A tag has 16 bytes whatever the length of the input, and making one moves the counter as
    // encrypting does.
    std::string out(16, '\0');
    EXPECT_TRUE(m.calculate(reinterpret_cast<const uint8_t*>(in.data()), static_cast<uint32_t>(in.size()),
                            reinterpret_cast<uint8_t*>(&out[0])));
    return out;
}

std::string aes128Block(const std::string& key, const std::string& block)
{
    // The buffer has room for one block more than the input, which the OpenSSL update call may
    // need. Only the first 16 bytes are returned.
    std::string out(32, '\0');
    int n = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
    // Exactly one full block goes in, so no padding and no final call are needed. ECB on a single
    // block is the bare AES function that the tag prediction needs.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &n,
                      reinterpret_cast<const unsigned char*>(block.data()), 16);
    EVP_CIPHER_CTX_free(ctx);
    return out.substr(0, 16);
}

std::string nonceForCounter(uint64_t counter)
{
    // The last eight bytes stay zero. The VMAC wrapper uses all 16, the cipher only the first
    // eight.
    std::string n(16, '\0');
    // The shift runs 56, 48, down to 0, so the highest byte comes first: 0x0102030405060708 gives
    // 01, 02, up to 08.
    for (int i = 0; i < 8; ++i)
        n[i] = static_cast<char>(counter >> (56 - 8 * i));
    return n;
}

} // namespace

// eSTREAM vectors for full Salsa20 with 256-bit keys. The data plane starts
// every message at keystream block 0, so a vector's seek is reproduced by
// processing that many bytes in front of the plaintext; its IV is the
// message counter, read big-endian.
TEST(DataPlaneSalsa20, PublishedVectors)
{
    // These counters keep the test from passing without having checked anything when the file is
    // missing or the filters below drop its entries.
    int ran = 0;
    int withNonZeroNonce = 0;
    for (const auto& v : testsupport::readTestVectorFile(std::string(kVectorDir) + "salsa.txt")) {
        // An entry without a Rounds field counts as the full 20 rounds; reduced variants would
        // give another keystream.
        if (v.raw("Name") != "Salsa20" || (v.has("Rounds") && v.raw("Rounds") != "20") || v.has("Seek64"))
            continue;
        const std::string key = v.bytes("Key");
        const std::string iv = v.bytes("IV");
        // The wrapper takes only 32-byte keys, and its nonce is the 8-byte counter, so other sizes
        // cannot be reproduced through it.
        if (key.size() != 32 || iv.size() != 8)
            continue;
        const size_t seek = v.has("Seek") ? std::stoul(v.raw("Seek")) : 0;
        const std::string plain = v.bytes("Plaintext");
        auto cipher = cipherWith(key, be64(iv));
        // The zeros in front use up the keystream before the wanted position and are then cut off.
        // For a seek of 192 and 64 bytes of plaintext, 256 bytes are processed and bytes 192 to
        // 255 are compared.
        const std::string out = process(*cipher, std::string(seek, '\0') + plain).substr(seek);
        if (v.raw("Test") == "Encrypt") {
            EXPECT_EQ(hexOf(out), hexOf(v.bytes("Ciphertext"))) << "salsa.txt line " << v.line;
        } else if (v.raw("Test") == "EncryptXorDigest") {
            const std::string expected = v.bytes("CiphertextXorDigest");
            std::string digest(expected.size(), '\0');
            // The long output is folded by XOR into the size of the digest. With 64 bytes, output
            // bytes 0, 64, 128 and so on all land in digest byte 0.
            for (size_t i = 0; i < out.size(); ++i)
                digest[i % digest.size()] ^= out[i];
            EXPECT_EQ(hexOf(digest), hexOf(expected)) << "salsa.txt line " << v.line;
        } else {
            continue;
        }
        // The counter counts messages and not keystream blocks, so it moves by one however long
        // the seek and plaintext were.
        EXPECT_EQ(cipher->getCounter(), be64(iv) + 1);
        ++ran;
        if (be64(iv) != 0)
            ++withNonZeroNonce;
    }
    EXPECT_GE(ran, 4);
    EXPECT_GE(withNonZeroNonce, 1) << "the big-endian counter layout needs a vector with a non-zero IV";
}

// The draft's VMAC(AES)-128 vectors, first on the installed primitive (8-byte
// nonce, right-aligned by VMAC), then through our wrapper: for one message
// and key a 128-bit VMAC tag is H(M) + AES_K(nonce) word-wise mod 2^64, so
// each published tag also predicts our tag for any counter, with AES taken
// from OpenSSL and our nonce layout BE64(counter) || 0^8.
TEST(DataPlaneVmac, PublishedVectors)
{
    int ran = 0;
    for (const auto& v : testsupport::readTestVectorFile(std::string(kVectorDir) + "vmac.txt")) {
        if (v.raw("Name") != "VMAC(AES)-128")
            continue;
        const std::string key = v.bytes("Key");
        const std::string iv = v.bytes("IV");
        const std::string msg = v.bytes("Message");
        const std::string expected = v.bytes("MAC");
        const bool verify = v.raw("Test") == "Verify";

        CryptoPP::VMAC<CryptoPP::AES, 128> primitive;
        primitive.SetKeyWithIV(reinterpret_cast<const CryptoPP::byte*>(key.data()), key.size(),
                               reinterpret_cast<const CryptoPP::byte*>(iv.data()), iv.size());
        std::string direct(16, '\0');
        primitive.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(&direct[0]),
                                  reinterpret_cast<const CryptoPP::byte*>(msg.data()), msg.size());
        // Entries of another kind than Verify carry a tag that must not match, so the result of
        // the comparison itself is compared.
        EXPECT_EQ(direct == expected, verify) << "vmac.txt line " << v.line;
        if (!verify || msg.size() > VMACAuthentication::kMaxInputLength)
            continue; // the wrapper refuses what no data-plane message can hold

        // The primitive puts a short nonce at the right end of the block: an 8-byte IV is preceded
        // by eight zeros. Our layout has the zeros behind the counter, so the two AES inputs
        // differ.
        std::string vectorNonce(16 - iv.size(), '\0');
        vectorNonce += iv;
        const std::string padVector = aes128Block(key, vectorNonce);
        // 0 and 1 are the plain cases, the third value has eight different bytes and so exposes a
        // wrong byte order, and the last has all bits set.
        for (uint64_t counter : {uint64_t{0}, uint64_t{1}, uint64_t{0x0102030405060708}, ~uint64_t{0}}) {
            const std::string padOurs = aes128Block(key, nonceForCounter(counter));
            std::string predicted(16, '\0');
            for (int w = 0; w < 2; ++w) {
                // Taking away the AES word of the vector leaves the hash of the message, and
                // adding ours gives our tag. Unsigned arithmetic wraps as the scheme wants: with
                // 5, 7 and 10, 5 - 7 wraps to 2^64 - 2, and adding 10 gives 8.
                uint64_t t = be64(expected.substr(8 * w, 8)) - be64(padVector.substr(8 * w, 8)) +
                             be64(padOurs.substr(8 * w, 8));
                for (int i = 0; i < 8; ++i)
                    predicted[8 * w + i] = static_cast<char>(t >> (56 - 8 * i));
            }
            // A new object is made per counter, since a tag moves the counter of the one that made
            // it.
            auto mac = macWith(key, counter);
            EXPECT_EQ(hexOf(tag(*mac, msg)), hexOf(predicted))
                << "vmac.txt line " << v.line << " counter " << counter;
        }
        ++ran;
    }
    EXPECT_GE(ran, 9);
}

TEST(DataPlaneSalsa20, AgreesWithLibsodiumForRandomKeysAndCounters)
{
    // sodium_init returns 0 at first use, 1 if the library was already set up and -1 on failure,
    // so both 0 and 1 are fine.
    ASSERT_GE(sodium_init(), 0);
    std::mt19937_64 rng(20240611);
    for (int round = 0; round < 24; ++round) {
        const std::string key = randomBytes(rng, 32);
        uint64_t counter = rng();
        if (round == 0)
            counter = ~uint64_t{0}; // the counter wraps to 0 after this message
        auto cipher = cipherWith(key, counter);
        for (int message = 0; message < 3; ++message) {
            // Lengths run from 0 to 2999, so empty messages and ones that end inside a 64-byte
            // keystream block can occur.
            const std::string plain = randomBytes(rng, rng() % 3000);
            std::string expected(plain.size(), '\0');
            // The expected nonce follows the message number. In round 0 the sum wraps, so the
            // three messages use the largest value, then 0, then 1.
            std::string nonce = nonceForCounter(counter + message).substr(0, 8);
            crypto_stream_salsa20_xor(reinterpret_cast<unsigned char*>(&expected[0]),
                                      reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                      reinterpret_cast<const unsigned char*>(nonce.data()),
                                      reinterpret_cast<const unsigned char*>(key.data()));
            EXPECT_EQ(hexOf(process(*cipher, plain)), hexOf(expected));
        }
        // The expected value wraps as well: round 0 ends at 2.
        EXPECT_EQ(cipher->getCounter(), counter + 3);
    }
}

TEST(DataPlaneSalsa20, InPlaceProcessingRestoresThePlaintext)
{
    const std::string key(32, '\x5a');
    // Two objects are needed: after the first call enc stands at 78, and its next keystream would
    // not undo the one made with 77.
    auto enc = cipherWith(key, 77);
    auto dec = cipherWith(key, 77);
    std::string buffer = "frame bytes that go out and come back";
    const std::string original = buffer;
    auto* p = reinterpret_cast<uint8_t*>(&buffer[0]);
    // Input and output are the same memory, so the cipher must not read a byte again after writing
    // it.
    ASSERT_TRUE(enc->process(p, static_cast<uint32_t>(buffer.size()), p));
    EXPECT_NE(buffer, original);
    ASSERT_TRUE(dec->process(p, static_cast<uint32_t>(buffer.size()), p));
    EXPECT_EQ(buffer, original);
}

TEST(DataPlaneCrypto, CounterBecomesBigEndianNonce)
{
    CryptoPPSalsaEncryption salsa;
    CryptoPPVMACAuthentication vmac;
    salsa.setCounter(0x0102030405060708);
    vmac.setCounter(0x0102030405060708);
    // The nonce can be seen without a key. The cipher has the bare 8 bytes, while VMAC has 16 with
    // the counter in the front half.
    EXPECT_EQ(hexOf(std::string(salsa.nonce().begin(), salsa.nonce().end())), "0102030405060708");
    EXPECT_EQ(hexOf(std::string(vmac.nonce().begin(), vmac.nonce().end())), "01020304050607080000000000000000");
    EXPECT_EQ(salsa.getCounter(), 0x0102030405060708u);
}

TEST(DataPlaneCrypto, KeyImportAcceptsOnlyTheExactLength)
{
    struct Case {
        size_t bytes;
        bool cipherTakes;
        bool macTakes;
    };
    // Each accepted length is tried with its two neighbours. 32 bytes fit only the cipher and 16
    // only the MAC, so neither takes the key of the other.
    for (const Case& c : {Case{31, false, false}, Case{33, false, false}, Case{32, true, false},
                          Case{16, false, true}, Case{15, false, false}, Case{17, false, false}}) {
        const std::string text = keyText(std::string(c.bytes, '\x11'));
        CryptoPPSalsaEncryption salsa;
        CryptoPPVMACAuthentication vmac;
        EXPECT_EQ(salsa.importKey(text), c.cipherTakes) << c.bytes;
        EXPECT_EQ(vmac.importKey(text), c.macTakes) << c.bytes;
    }
    CryptoPPSalsaEncryption salsa;
    std::string exported;
    EXPECT_FALSE(salsa.importKey(""));
    // Characters outside the alphabet are skipped on import, so this text decodes to no bytes at
    // all and is refused for its length.
    EXPECT_FALSE(salsa.importKey("!!!!"));
    EXPECT_FALSE(salsa.exportKey(exported));
    uint8_t byte = 0;
    EXPECT_FALSE(salsa.process(&byte, 1, &byte)) << "no key, no keystream";
    // The refused call must not use up a counter value, or this side would fall out of step with
    // its peer.
    EXPECT_EQ(salsa.getCounter(), 0u);
}

TEST(DataPlaneCrypto, RefusedImportKeepsThePreviousKey)
{
    std::mt19937_64 rng(7);
    const std::string key = randomBytes(rng, 32);
    auto a = cipherWith(key, 5);
    // A key one byte short is refused, and the old key and the counter 5 both have to survive: b,
    // which saw no such import, must still produce the same bytes.
    EXPECT_FALSE(a->importKey(keyText(randomBytes(rng, 31))));
    auto b = cipherWith(key, 5);
    EXPECT_EQ(process(*a, "same"), process(*b, "same"));
}

TEST(DataPlaneCrypto, ExportFormatAndRoundTrip)
{
    std::mt19937_64 rng(99);
    const std::string key32 = randomBytes(rng, 32);
    const std::string key16 = randomBytes(rng, 16);
    auto salsa = cipherWith(key32, 0);
    auto vmac = macWith(key16, 0);
    std::string text32, text16;
    ASSERT_TRUE(salsa->exportKey(text32));
    ASSERT_TRUE(vmac->exportKey(text16));
    // 32 bytes make 44 base64 characters and 16 make 24; the closing line break adds one to each.
    EXPECT_EQ(text32.size(), 45u);
    EXPECT_EQ(text32.back(), '\n');
    EXPECT_EQ(text16.size(), 25u);
    EXPECT_EQ(text16.back(), '\n');

    // Re-imported keys give the same keystream and tags; line breaks and
    // other characters outside the alphabet are skipped on import.
    std::string broken = text32.substr(0, 10) + "\r\n \t" + text32.substr(10);
    auto salsa2 = std::unique_ptr<SalsaEncryption>(CryptoPPCryptoFactory().createEncryption());
    ASSERT_TRUE(salsa2->importKey(broken));
    auto vmac2 = std::unique_ptr<VMACAuthentication>(CryptoPPCryptoFactory().createAuthentication());
    ASSERT_TRUE(vmac2->importKey(text16));
    // The second objects had no counter set and start at 0, the value the first ones were given,
    // so equal output shows equal keys.
    EXPECT_EQ(process(*salsa, "abcdef"), process(*salsa2, "abcdef"));
    EXPECT_EQ(tag(*vmac, "abcdef"), tag(*vmac2, "abcdef"));

    // Longer texts break after 72 characters.
    std::string sixty(60, '\x01');
    // 60 bytes make 80 characters, so the first line holds 72 and the second the remaining 8.
    const std::string wrapped = base64EncodeKey(reinterpret_cast<const uint8_t*>(sixty.data()), sixty.size());
    EXPECT_EQ(wrapped.find('\n'), 72u);
    EXPECT_EQ(base64DecodeKey(wrapped), sixty);
}

TEST(DataPlaneCrypto, CounterKeepsBothEndsInStep)
{
    const std::string key(32, '\x42');
    auto a = cipherWith(key, 9);
    auto b = cipherWith(key, 9);
    // Equal keys and counters give equal bytes, and both sides move from 9 to 10.
    EXPECT_EQ(process(*a, "payload"), process(*b, "payload"));
    // Only one side moves on, to 11, while the other stays at 10. The same plaintext then meets
    // different keystreams, which is what a lost message would cause.
    process(*a, "only one side");
    EXPECT_NE(process(*a, "payload"), process(*b, "payload"));

    auto m = macWith(std::string(16, '\x24'), 3);
    auto n = macWith(std::string(16, '\x24'), 3);
    EXPECT_EQ(tag(*m, "x"), tag(*n, "x"));
    EXPECT_NE(tag(*m, "x"), tag(*m, "x")) << "each tag uses the next nonce";
}

TEST(DataPlaneCrypto, SizeLimitAtAndPastTheBoundary)
{
    // The buffer is one byte larger than the limit, so the oversized calls below still point at
    // valid memory and only the length check can refuse them.
    std::vector<uint8_t> buffer(0x100001, 0);
    auto salsa = cipherWith(std::string(32, '\x01'), 41);
    auto vmac = macWith(std::string(16, '\x02'), 41);
    uint8_t t[16];
    EXPECT_TRUE(salsa->process(buffer.data(), 0x100000, buffer.data()));
    EXPECT_TRUE(vmac->calculate(buffer.data(), 0x100000, t));
    EXPECT_FALSE(salsa->process(buffer.data(), 0x100001, buffer.data()));
    EXPECT_FALSE(vmac->calculate(buffer.data(), 0x100001, t));
    // Of the two calls on each object only the accepted one counts: 41 becomes 42, and the refused
    // one leaves it there.
    EXPECT_EQ(salsa->getCounter(), 42u);
    EXPECT_EQ(vmac->getCounter(), 42u);
}

TEST(DataPlaneCrypto, ReimportKeepsTheCounter)
{
    auto salsa = cipherWith(std::string(32, '\x01'), 1000);
    // A new key does not restart the counter. A peer that changes keys has to go on from 1000 as
    // well, which the fresh object below stands for.
    ASSERT_TRUE(salsa->importKey(keyText(std::string(32, '\x02'))));
    EXPECT_EQ(salsa->getCounter(), 1000u);
    auto fresh = cipherWith(std::string(32, '\x02'), 1000);
    EXPECT_EQ(process(*salsa, "abc"), process(*fresh, "abc"));
}

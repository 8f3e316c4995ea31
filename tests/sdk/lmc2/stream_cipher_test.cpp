// Base64, Salsa20, HMAC-SHA256 and the stream cipher against published
// vectors and independent implementations.
#include "sdk/lmc2/stream_cipher.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <random>

#include "sdk/lmc2/base64.h"
#include "support/support.h"
#include "unifiedprotocol/support/test_vector_file.h"

using namespace Lumacast2;

namespace {

// Tests the building blocks first and then the cipher made from them, so a failure points at the
// lowest broken layer. Expected values come from vector files, libsodium and command-line tools
// rather than from the code under test. For the cipher the order is nonce, then SetKey, which
// derives the stream key from both, then Process, which begins the key stream again at each call.
// The default key is shared by all cipher objects, so the test that sets it clears it before and
// after.
const char kVectorDir[] = "/usr/share/crypto++/TestVectors/";

std::string Encode(const std::string& s) {
  return Base64Encode(reinterpret_cast<const unsigned char*>(s.data()), static_cast<unsigned>(s.size()));
}

// The callers seed the generator with fixed numbers, so a failing case comes back on the next run.
std::string RandomBytes(std::mt19937& rng, std::size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// 32 characters serve as the 256-bit key; the first 16 of them serve as the 128-bit one.
const std::string kFixtureKey = "0123456789abcdef0123456789ABCDEF";

}  // namespace

TEST(Base64, Rfc4648Vectors) {
  // The lengths cover every remainder modulo 3. "f" is 01100110: its first six bits give 25, "Z",
  // and the last two, filled up with zeros, give 32, "g"; two "=" complete the group.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},       {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.second, Encode(c.first));
    EXPECT_EQ(c.first, Base64Decode(c.second));
  }
  // Built by length, since a zero byte in a plain literal would end the string.
  EXPECT_EQ("AA==", Encode(std::string(1, '\0')));
}

TEST(Base64, DecoderStopsWhereTheTextEnds) {
  // Stops at "=", at a character outside the alphabet, and keeps what the
  // last incomplete group gives.
  EXPECT_EQ("abc", Base64Decode("YWJj=ZGVm"));
  // "YWJj" gives "abc"; "ZG" holds 12 bits, of which 8 make "d" and 4 are dropped. The line break
  // ends the text, so "Vm" is not read.
  EXPECT_EQ("abcd", Base64Decode("YWJjZG\nVm"));
  EXPECT_EQ("abc", Base64Decode("YWJjZ"));  // one leftover character gives nothing
  EXPECT_EQ("", Base64Decode("*YWJj"));
}

TEST(Base64, RandomRoundTripsAgainstTheBase64Tool) {
  std::mt19937 rng(7);
  testsupport::ScratchDir dir("lmc2");
  for (int i = 0; i < 12; ++i) {
    // Lengths run from 0 to 4,096 bytes, so empty input and all paddings can occur.
    const std::string data = RandomBytes(rng, rng() % 4097);
    testsupport::writeFile(dir.file("in"), data);
    // -w0 turns line wrapping off; the decoder would stop at the first line break.
    const std::string tool = testsupport::runTool({"base64", "-w0", dir.file("in")}).out;
    EXPECT_EQ(tool, Encode(data));
    EXPECT_EQ(data, Base64Decode(tool));
  }
}

// Every full-round eSTREAM vector of the published file (128- and 256-bit
// keys, seeks, the counter crossing 2^32, the long XOR-digest case).
TEST(Salsa20, PublishedVectors) {
  int ran = 0;
  for (const auto& v : testsupport::readTestVectorFile(std::string(kVectorDir) + "salsa.txt")) {
    // An entry without "Rounds" counts as the full 20 rounds; reduced-round entries are passed
    // over.
    if (v.raw("Name") != "Salsa20" || (v.has("Rounds") && v.raw("Rounds") != "20")) continue;
    const std::string test = v.raw("Test");
    if (test != "Encrypt" && test != "EncryptXorDigest") continue;
    const std::string key = v.bytes("Key");
    const std::string iv = v.bytes("IV");
    Salsa20Context ctx;
    Salsa20KeySetup(&ctx, reinterpret_cast<const unsigned char*>(key.data()),
                    static_cast<unsigned>(key.size() * 8), 64);
    Salsa20IvSetup(&ctx, reinterpret_cast<const unsigned char*>(iv.data()));
    std::uint64_t seek = 0;
    // Seek64 is written in hexadecimal, Seek in decimal.
    if (v.has("Seek64")) seek = std::stoull(v.raw("Seek64"), nullptr, 16);
    else if (v.has("Seek")) seek = std::stoull(v.raw("Seek"));
    // The counter counts 64-byte blocks, so only a position on a block boundary can be set through
    // it.
    ASSERT_EQ(0u, seek % 64) << v.line;
    // The block number is split into a low and a high word. A seek of 2^38 bytes is block 2^32,
    // which gives 0 here and 1 in input[9].
    ctx.input[8] = static_cast<std::uint32_t>(seek / 64);
    ctx.input[9] = static_cast<std::uint32_t>((seek / 64) >> 32);
    const std::string plain = v.bytes("Plaintext");
    std::string out(plain.size(), '\0');
    Salsa20XorBytes(&ctx, reinterpret_cast<const unsigned char*>(plain.data()),
                    reinterpret_cast<unsigned char*>(&out[0]), out.size());
    if (test == "Encrypt") {
      EXPECT_EQ(testsupport::hexOf(v.bytes("Ciphertext")), testsupport::hexOf(out)) << "line " << v.line;
    } else {
      const std::string expected = v.bytes("CiphertextXorDigest");
      std::string digest(expected.size(), '\0');
      // Folds a long output into the digest's length: with a 64-byte digest, bytes 0, 64 and 128
      // all go into byte 0.
      for (std::size_t i = 0; i < out.size(); ++i) digest[i % digest.size()] ^= out[i];
      EXPECT_EQ(testsupport::hexOf(expected), testsupport::hexOf(digest)) << "line " << v.line;
    }
    ++ran;
  }
  // Without the count, a filter that matched nothing would pass unnoticed.
  EXPECT_EQ(10, ran) << "every full-round Salsa20 case of the file";
}

TEST(Salsa20, RandomCrossChecksAgainstLibsodium) {
  // sodium_init returns 1 if the library was already set up, so only a negative result is a
  // failure.
  ASSERT_GE(sodium_init(), 0);
  std::mt19937 rng(11);
  for (int i = 0; i < 20; ++i) {
    // libsodium's Salsa20 takes a 32-byte key and an 8-byte nonce, so this check covers 256-bit
    // keys only.
    const std::string key = RandomBytes(rng, 32), iv = RandomBytes(rng, 8);
    const std::string plain = RandomBytes(rng, rng() % 5000);
    std::string ours(plain.size(), '\0'), theirs(plain.size(), '\0');
    Salsa20Context ctx;
    Salsa20KeySetup(&ctx, reinterpret_cast<const unsigned char*>(key.data()), 256, 64);
    Salsa20IvSetup(&ctx, reinterpret_cast<const unsigned char*>(iv.data()));
    // In two calls: the stream continues from the next block.
    const std::size_t split = plain.size() / 128 * 64;
    Salsa20XorBytes(&ctx, reinterpret_cast<const unsigned char*>(plain.data()),
                    reinterpret_cast<unsigned char*>(&ours[0]), split);
    Salsa20XorBytes(&ctx, reinterpret_cast<const unsigned char*>(plain.data()) + split,
                    reinterpret_cast<unsigned char*>(&ours[0]) + split, plain.size() - split);
    crypto_stream_salsa20_xor(reinterpret_cast<unsigned char*>(&theirs[0]),
                              reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                              reinterpret_cast<const unsigned char*>(iv.data()),
                              reinterpret_cast<const unsigned char*>(key.data()));
    EXPECT_EQ(theirs, ours);
  }
}

TEST(HmacSha256, Rfc4231Vectors) {
  int ran = 0;
  for (const auto& v : testsupport::readTestVectorFile(std::string(kVectorDir) + "hmac.txt")) {
    if (v.raw("Name") != "HMAC(SHA-256)") continue;
    // The HMAC file writes some hex data with a "0x" in front.
    auto datum = [&](const char* name) {
      std::string raw = v.raw(name);
      // Searches again after each removal, because one value may hold several prefixes.
      for (std::size_t at; (at = raw.find("0x")) != std::string::npos;) raw.erase(at, 2);
      return testsupport::decodeTestVectorDatum(raw);
    };
    const std::string mac = HmacSha256(datum("Key"), datum("Message"));
    const std::string expected = datum("MAC");
    // Compared over the listed length only, since a vector may give a shortened MAC.
    EXPECT_EQ(testsupport::hexOf(expected), testsupport::hexOf(mac.substr(0, expected.size())))
        << "line " << v.line;
    ++ran;
  }
  EXPECT_EQ(7, ran);
}

// The per-stream key is HMAC-SHA256(key, nonce), checked against the openssl
// tool; the key stream is then Salsa20 under it.
TEST(StreamCipher, DerivedKeyMatchesOpensslMac) {
  testsupport::ScratchDir dir("lmc2");
  // The last byte is above 0x7F, so a sign extension on the way into the MAC would show.
  const unsigned char nonce[8] = {1, 2, 3, 4, 5, 6, 7, 0xF8};
  testsupport::writeFile(dir.file("nonce"), std::string(reinterpret_cast<const char*>(nonce), 8));
  for (unsigned bits : {256u, 128u}) {
    const std::string key = kFixtureKey.substr(0, bits / 8);
    const std::string mac =
        testsupport::runTool({"openssl", "mac", "-digest", "SHA256", "-macopt",
                              "hexkey:" + testsupport::hexOf(key), "-in", dir.file("nonce"), "HMAC"})
            .out;
    std::string derived;
    // The tool prints 64 hex digits and a line break; i + 1 < size ends the loop before the odd
    // last character.
    for (std::size_t i = 0; i + 1 < mac.size(); i += 2)
      derived += static_cast<char>(std::stoi(mac.substr(i, 2), nullptr, 16));
    ASSERT_EQ(32u, derived.size()) << mac;

    StreamCipher cipher;
    // Must come before SetKey, which mixes the nonce into the key.
    cipher.SetNonce(nonce);
    ASSERT_TRUE(cipher.SetKey(2, static_cast<std::uint16_t>(bits),
                              reinterpret_cast<const unsigned char*>(key.data())));
    const unsigned char iv[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    // 300 bytes are four whole blocks and 44 bytes more, so the partial last block is tested too.
    std::string data(300, 'z'), out(300, '\0'), expected(300, '\0');
    ASSERT_TRUE(cipher.Process(data.data(), 300, &out[0], iv));
    Salsa20Context ctx;
    // The MAC has 32 bytes for either key length; with 128 bits only its first 16 are used.
    Salsa20KeySetup(&ctx, reinterpret_cast<const unsigned char*>(derived.data()), bits, 64);
    Salsa20IvSetup(&ctx, iv);
    Salsa20XorBytes(&ctx, reinterpret_cast<const unsigned char*>(data.data()),
                    reinterpret_cast<unsigned char*>(&expected[0]), 300);
    EXPECT_EQ(expected, out) << bits;
  }
}

TEST(StreamCipher, KeyRulesAndTheDefaultKeySetting) {
  StreamCipher cipher;
  const auto* key = reinterpret_cast<const unsigned char*>(kFixtureKey.data());
  EXPECT_FALSE(cipher.SetKey(2, 192, key));
  EXPECT_FALSE(cipher.SetKey(1, 128, key));
  char out[4];
  // Both refused SetKey calls must have left the cipher without a key.
  EXPECT_FALSE(cipher.Process("abcd", 4, out, nullptr)) << "no key yet";
  EXPECT_FALSE(cipher.Process("abcd", 4, nullptr, nullptr));
  // No key is built in: without the setting there is no default key.
  StreamCipher::ClearDefaultKey();
  // A null key pointer asks for the default key, and fails while none is set.
  EXPECT_FALSE(cipher.SetKey(2, 256, nullptr));
  EXPECT_FALSE(StreamCipher::SetDefaultKey("short"));
  ASSERT_TRUE(StreamCipher::SetDefaultKey(kFixtureKey));
  EXPECT_TRUE(cipher.SetKey(2, 256, nullptr));
  StreamCipher explicitKey;
  unsigned char nonce[8];
  // Both ciphers need the same nonce, or their derived keys would differ although the key is the
  // same.
  cipher.GetNonce(nonce);
  explicitKey.SetNonce(nonce);
  ASSERT_TRUE(explicitKey.SetKey(2, 256, key));
  char a[64], b[64];
  // XOR with zeros leaves the key stream itself, so comparing outputs compares key streams.
  const std::string zeros(64, '\0');
  cipher.Process(zeros.data(), 64, a, nullptr);
  explicitKey.Process(zeros.data(), 64, b, nullptr);
  EXPECT_EQ(0, std::memcmp(a, b, 64));
  StreamCipher::ClearDefaultKey();
}

TEST(StreamCipher, NoncesAndIvsSeparateKeyStreams) {
  const auto* key = reinterpret_cast<const unsigned char*>(kFixtureKey.data());
  StreamCipher one, two;
  unsigned char n1[8], n2[8];
  one.GetNonce(n1);
  // Neither nonce was set, so these are the ones the objects were created with.
  two.GetNonce(n2);
  EXPECT_NE(0, std::memcmp(n1, n2, 8)) << "nonces come from the system's random source";
  ASSERT_TRUE(one.SetKey(2, 256, key));
  ASSERT_TRUE(two.SetKey(2, 256, key));
  const std::string zeros(128, '\0');
  std::string a(128, '\0'), b(128, '\0'), c(128, '\0');
  one.Process(zeros.data(), 128, &a[0], nullptr);
  two.Process(zeros.data(), 128, &b[0], nullptr);
  one.Process(zeros.data(), 128, &c[0], nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, c) << "every Process starts the stream afresh";
  two.SetNonce(n1);
  // The key is given again so that it is derived from the new nonce; with key and nonce equal,
  // both objects must produce the same stream.
  ASSERT_TRUE(two.SetKey(2, 256, key));
  two.Process(zeros.data(), 128, &b[0], nullptr);
  EXPECT_EQ(a, b);
  // In place.
  std::string inPlace = zeros;
  // Input and output are the same buffer, so each byte must be read before it is overwritten.
  one.Process(inPlace.data(), 128, &inPlace[0], nullptr);
  EXPECT_EQ(a, inPlace);
}

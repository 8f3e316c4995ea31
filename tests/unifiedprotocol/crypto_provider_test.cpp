// Digests, keyed digests, base64, the provider and the signer, checked
// against published vectors and the openssl command line.
#include "unifiedprotocol/auth/crypto_utils.h"
#include "unifiedprotocol/auth/keyed_digest_helper.h"
#include "unifiedprotocol/auth/signer.h"
#include "unifiedprotocol/auth/synchronous_crypto_provider.h"
#include "unifiedprotocol/support/child_process.h"
#include "unifiedprotocol/support/test_pki.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace unifiedprotocol;
using uptest::commandOutput;
using uptest::testPki;
using uptest::toHex;

// Compares our digests, base64 texts and signatures with independent results, and pins what comes
// back when a key, file or certificate is unusable. Expected values are fixed vectors or the
// trimmed output of a shell pipeline, so the openssl tool must be on the path. Provider tests
// first set a listener that files results under the caller's code, then call and read the result
// at once, since it is delivered before the call returns. Files made on the way live in a
// temporary directory owned by the test.
std::string fromHex(const std::string& hex)
{
    std::string out;
    // Only whole pairs are read: "0102" gives the bytes 1 and 2, an odd last digit is dropped, and
    // an empty text gives an empty string.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string trim(std::string s)
{
    // Command output ends in a line break that our texts do not have. The empty check comes first
    // because back() on an empty string is undefined.
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

struct Rfc4648Case {
    std::string plain;
    std::string encoded;
};

TEST(Base64, Rfc4648Vectors)
{
    // Lengths 0 to 6 cover each remainder of a division by 3: one byte left over gives two "=",
    // two give one, none gives no padding. For "f", 0x66 splits into 011001 = 25, "Z", and 10
    // filled up to 100000 = 32, "g".
    const Rfc4648Case cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                 {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},   {"fooba", "Zm9vYmE="},
                                 {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        EXPECT_EQ(crypto::base64Encode(c.plain), c.encoded);
        // The comparison is with a filled optional, so the empty text must decode to an empty
        // string and not to a refusal.
        EXPECT_EQ(crypto::base64Decode(c.encoded), std::optional<std::string>(c.plain)) << c.encoded;
    }
}

TEST(Base64, RefusesTextsThatAreNotStrictBase64)
{
    // The rows break different rules: a length that is no multiple of four, a lone symbol that
    // holds only 6 bits, padding in the middle or in front, a line break, a character outside the
    // alphabet, and two padded texts joined together.
    for (const char* bad : {"Zg=", "Zg", "Z===", "Zm=v", "Zm9v\n", "Zm9*", "=Zm9", "Zg==Zg=="})
        EXPECT_FALSE(crypto::base64Decode(bad).has_value()) << bad;
}

struct HmacCase {
    const char* name;
    std::string key;
    std::string message;
    std::string macHex;  // a prefix for the truncated case
};

TEST(HmacSha256, Rfc4231Vectors)
{
    // Key length matters because HMAC-SHA-256 works on 64-byte blocks: the 20-byte keys are filled
    // up with zeros, while the 131-byte keys are hashed first. Case 5 lists only the first 16
    // bytes of its result.
    const HmacCase cases[] = {
        {"1", std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"2", "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"3", std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"4", fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"5", std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        {"6", std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"7", std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        auto mac = crypto::hmacSha256(c.key, c.message);
        ASSERT_TRUE(mac.has_value());
        // Cutting our text to the length of the expected one compares 32 hex digits in case 5 and
        // the full 64 in the others.
        EXPECT_EQ(toHex(*mac).substr(0, c.macHex.size()), c.macHex) << "RFC 4231 case " << c.name;
    }
}

// gtest builds a new fixture for each test, so each gets its own directory and file. SetUp writes
// the same bytes that data holds, which lets the command and our code digest equal input.
class AgainstOpensslCli : public ::testing::Test {
protected:
    uptest::TempDir dir;
    // 131 is odd and so shares no factor with 256, which makes any 256 steps in a row hit each
    // byte value once, zero and line break included. The bytes start with 17, 148 and 23.
    std::string data = [] {
        std::string d;
        for (int i = 0; i < 3000; ++i)
            d += static_cast<char>((i * 131 + 17) % 256);
        return d;
    }();
    std::string dataFile() const { return dir.file("data.bin"); }
    void SetUp() override { uptest::writeFile(dataFile(), data); }
};

TEST_F(AgainstOpensslCli, Sha256OfBytes)
{
    // With -r the tool prints the digest first and the file name after a space, so the first field
    // is the bare hex text.
    std::string cli = trim(commandOutput("openssl dgst -sha256 -r '" + dataFile() + "' | cut -d' ' -f1"));
    EXPECT_EQ(toHex(crypto::sha256(data)), cli);
    EXPECT_EQ(toHex(crypto::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(AgainstOpensslCli, KeyedDigestHelperIsBase64OfHmacWithTheDecodedKey)
{
    // A SHA-256 result is used as key because it has exactly the 32 bytes the helper accepts. The
    // helper gets it as base64 and the command as hex, so both must arrive at the same raw bytes.
    std::string key = crypto::sha256("a key of the authentication");
    KeyedDigestHelper helper;
    helper.setKey(crypto::base64Encode(key));
    std::string ours = helper.digest(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(data.size()));
    // -binary passes the raw digest on. Without it the second command would encode the printed hex
    // text.
    std::string cli = trim(commandOutput("openssl dgst -sha256 -mac HMAC -macopt hexkey:" + toHex(key) +
                                         " -binary '" + dataFile() + "' | openssl base64 -A"));
    EXPECT_EQ(ours, cli);
}

TEST(KeyedDigestHelper, RefusesKeysThatAreNotExactly32Bytes)
{
    KeyedDigestHelper helper;
    const uint8_t byte = 1;
    // 31 and 33 bytes sit on both sides of the accepted length, and the third text is no base64 at
    // all.
    for (const std::string& key : {crypto::base64Encode(std::string(31, 'k')), crypto::base64Encode(std::string(33, 'k')),
                                   std::string("not base64!")}) {
        helper.setKey(key);
        // The refusal comes back as text in place of a digest. It cannot be taken for a real one,
        // since 32 bytes always make 44 base64 characters.
        EXPECT_EQ(helper.digest(&byte, 1), "ERROR") << key;
    }
}

TEST(PinKeys, PasscodeKeyAndVerifyKeyMatchTheCommandLine)
{
    std::string k = crypto::sha256("1234");
    // printf adds no line break; one more byte would change the digest.
    EXPECT_EQ(crypto::base64Encode(k), trim(commandOutput("printf 1234 | openssl dgst -sha256 -binary | openssl base64 -A")));
    // The verify key digests the 32 bytes of the passcode key, not its text.
    EXPECT_EQ(crypto::base64Encode(crypto::sha256(k)),
              trim(commandOutput("printf 1234 | openssl dgst -sha256 -binary | openssl dgst -sha256 -binary | "
                                 "openssl base64 -A")));
}

// A second result under the same code replaces the first. Reading a code that got no result
// inserts an empty string, so a missing call shows up as a failed comparison.
struct Results : CryptoProviderListener {
    std::map<int32_t, std::string> keyed, signatures, digests;
    void signatureResult(int32_t code, std::string s) override { signatures[code] = s; }
    void keyedDigestResult(int32_t code, std::string s) override { keyed[code] = s; }
    void digestResult(int32_t code, std::string s) override { digests[code] = s; }
};

TEST(SynchronousCryptoProvider, WithEmptyTextsHoldsNoCertificateAndReportsEmptyResults)
{
    ::testing::internal::CaptureStdout();
    // In order of use, the texts are the path of a plain text file, the paths of the private key
    // and of the certificate, and a base64 key.
    SynchronousCryptoProvider provider("", "", "", "");
    // gtest allows one capture of standard output at a time, so this one has to end before the
    // next begins.
    std::string printed = ::testing::internal::GetCapturedStdout();
    // Nothing on standard output: the library only reports through results.
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(provider.isCertificateLoaded());
    EXPECT_EQ(provider.getCertificate(), "");
    EXPECT_EQ(provider.getKey(), "");
    EXPECT_EQ(provider.getReceivedData(), "");
    EXPECT_EQ(provider.getSentData(), "");

    Results results;
    provider.setListener(&results);
    const uint8_t data[3] = {1, 2, 3};
    // Without a usable key the listener still gets an answer under the given code, so a caller
    // waiting for 41 or 42 is not left hanging.
    provider.computeKeyedDigestWithKey("", data, 3, 41);
    provider.computeKeyedDigest(data, 3, 42);
    ::testing::internal::CaptureStdout();
    provider.sign(data, 3, 43);
    ::testing::internal::GetCapturedStdout();
    // Comparing the whole maps also shows that no result came in under another code.
    EXPECT_EQ(results.keyed, (std::map<int32_t, std::string>{{41, ""}, {42, ""}}));
    EXPECT_EQ(results.signatures, (std::map<int32_t, std::string>{{43, ""}}));
}

TEST(SynchronousCryptoProvider, KeyedDigestWithKeyReportsUnderTheCallersCode)
{
    SynchronousCryptoProvider provider("", "", "", "");
    Results results;
    provider.setListener(&results);
    // The key travels as base64, but the digest is keyed with its decoded bytes, which is why the
    // expected value below uses the raw SHA-256 result.
    std::string key = crypto::base64Encode(crypto::sha256("1234"));
    const uint8_t data[4] = {'d', 'a', 't', 'a'};
    provider.computeKeyedDigestWithKey(key, data, 4, 9);
    auto expected = crypto::hmacSha256(crypto::sha256("1234"), "data");
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(results.keyed[9], crypto::base64Encode(*expected));
}

TEST(SynchronousCryptoProvider, DigestCoversTheKeyThenBothValues)
{
    uptest::TempDir dir;
    // The explicit length 3 keeps the zero byte; without it the literal would end after "k". The
    // key is 11 bytes long, so this digest does not ask for a 32-byte key.
    std::string key = std::string("k\0y", 3) + "material";
    SynchronousCryptoProvider provider("", "", "", crypto::base64Encode(key));
    Results results;
    provider.setListener(&results);
    // computeDigest takes no lengths and reads 32 bytes from each pointer. With the key in front,
    // the digest covers 11 + 32 + 32 = 75 bytes.
    std::string first(32, '\x11'), second(32, '\x22');
    provider.computeDigest(reinterpret_cast<const uint8_t*>(first.data()),
                           reinterpret_cast<const uint8_t*>(second.data()), 5);
    uptest::writeFile(dir.file("all.bin"), key + first + second);
    EXPECT_EQ(results.digests[5],
              trim(commandOutput("openssl dgst -sha256 -binary '" + dir.file("all.bin") + "' | openssl base64 -A")));
}

TEST(SynchronousCryptoProvider, PeerCertificateNeedsPem)
{
    SynchronousCryptoProvider provider("", "", "", "");
    EXPECT_FALSE(provider.setPeerCertificate("not a certificate"));
    EXPECT_FALSE(provider.hasPeerCertificate());
    // The call takes the PEM text itself and not a path, so the file is read first.
    EXPECT_TRUE(provider.setPeerCertificate(uptest::readFile(testPki().serverCert)));
    EXPECT_TRUE(provider.hasPeerCertificate());
}

TEST(SynchronousCryptoProvider, FileTextIsReadOnceItExists)
{
    uptest::TempDir dir;
    std::string path = dir.file("text.txt");
    SynchronousCryptoProvider provider(path, "", "", "");
    // A missing file gives an empty text, and this outcome is not kept: the file written after two
    // failed reads is still picked up.
    EXPECT_EQ(provider.getFileText(), "");
    EXPECT_EQ(provider.getFileText(), "");
    uptest::writeFile(path, "first");
    EXPECT_EQ(provider.getFileText(), "first");
    // Once read, the text is held, so a later change of the file goes unseen by this provider.
    uptest::writeFile(path, "second");
    EXPECT_EQ(provider.getFileText(), "first");
}

TEST(Signer, SignatureVerifiesWithOpensslOverSha1)
{
    uptest::TempDir dir;
    const auto& pki = testPki();
    SynchronousCryptoProvider provider("", pki.serverKey, pki.serverCert, "");
    ASSERT_TRUE(provider.isCertificateLoaded());
    // The certificate is handed out as base64 of the whole PEM file, header lines included, and
    // not as its inner DER bytes.
    EXPECT_EQ(crypto::base64Decode(provider.getCertificate()), std::optional<std::string>(uptest::readFile(pki.serverCert)));

    Results results;
    provider.setListener(&results);
    std::string data = "the bytes to sign";
    provider.sign(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int32_t>(data.size()), 7);
    auto der = crypto::base64Decode(results.signatures[7]);
    // Both checks are needed: an empty result decodes to a present but empty string, which the
    // first one would let through.
    ASSERT_TRUE(der.has_value());
    ASSERT_FALSE(der->empty());
    uptest::writeFile(dir.file("sig.der"), *der);
    uptest::writeFile(dir.file("data.bin"), data);
    // The verify option wants a public key, so it is taken out of the certificate first. This ties
    // the signature to the certificate and not just to the key file.
    ASSERT_TRUE(uptest::runCommand("openssl x509 -in '" + pki.serverCert + "' -pubkey -noout > '" +
                                   dir.file("pub.pem") + "'"));
    EXPECT_EQ(trim(commandOutput("openssl dgst -sha1 -verify '" + dir.file("pub.pem") + "' -signature '" +
                                 dir.file("sig.der") + "' '" + dir.file("data.bin") + "'")),
              "Verified OK");
}

TEST(Signer, KeyThatDoesNotMatchTheCertificateSignsNothing)
{
    const auto& pki = testPki();
    Signer signer;
    // Certificate and key load without complaint on their own; that they do not belong together is
    // noticed only when signing.
    ASSERT_TRUE(signer.loadCertificate(pki.serverCert));
    ASSERT_TRUE(signer.loadPrivateKey(pki.otherServerKey));
    const uint8_t data[2] = {1, 2};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(signer.sign(data, 2), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(signer.problem(), "failed to validate the signature");
}

TEST(Signer, FilesThatAreNotPemLoadButHoldNothing)
{
    uptest::TempDir dir;
    uptest::writeFile(dir.file("junk.pem"), "junk");
    Signer signer;
    // Loading reports whether the file could be opened, not whether it held anything. Callers have
    // to ask hasCertificate() and hasPrivateKey() as well, since problem() stays empty here.
    EXPECT_TRUE(signer.loadCertificate(dir.file("junk.pem")));
    EXPECT_FALSE(signer.hasCertificate());
    EXPECT_TRUE(signer.loadPrivateKey(dir.file("junk.pem")));
    EXPECT_FALSE(signer.hasPrivateKey());
    EXPECT_EQ(signer.problem(), "");
    ::testing::internal::CaptureStdout();
    // A file that cannot be opened does fail the load, and the reason is available from problem()
    // and not printed.
    EXPECT_FALSE(signer.loadPrivateKey(dir.file("missing.pem")));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(signer.problem(), "Could not open the key file.");
}

}  // namespace

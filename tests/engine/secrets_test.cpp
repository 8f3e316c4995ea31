// The receivers' shared secrets come from the user's one file and nowhere
// else: used only when private to the user, each missing or unusable
// setting named (never a value), everything cleared otherwise; with the
// second-generation key set, streams are encrypted where the receiver
// agrees, and without the authority no unified-protocol receiver is trusted.
#include <gtest/gtest.h>

#include <QFile>
#include <string>

#include "engine/receiver_secrets.h"
#include "engine/support/engine_kit.h"
#include "lmc1/cipher_keys.h"
#include "sdk/lmc2/stream_cipher.h"
#include "support/facade_kit.h"
#include "support/receiver_process.h"
#include "support/support.h"
#include "unifiedprotocol/engine/client_tls_context.h"
#include "upclient/support/receiver_pki.h"
#include "upclient/support/test_media.h"

using namespace enginetest;

namespace {

// Hex texts of 32 digits here, 64 for the full-mode key and 16 for the IV, which stand for 16, 32
// and 8 bytes. The tests need these lengths for the settings to count as usable.
const std::string kLoginKey = "00112233445566778899aabbccddeeff";
const std::string kFullKey = std::string(64, 'a');
const std::string kIv = "0102030405060708";

// Comparing QStringLists takes the order into account, so the names have to be listed in the order
// in which the loader reports them.
QStringList Names(std::initializer_list<const char*> names) {
  QStringList list;
  for (const char* n : names) list << n;
  return list;
}

struct ModeRow {
  unsigned mode;
  bool used;
};

class SecretsFileMode : public ::testing::TestWithParam<ModeRow> {};

TEST_P(SecretsFileMode, UsedOnlyWhenPrivate) {
  SecretsFile file;
  // The authority is not among these settings; write() is left to supply it, and the check of
  // receiverAuthorityFile() below depends on that.
  file.write({{"LMC2_STREAM_KEY", lmc2test::kFixtureKeyHex},
              {"LMC1_LOGIN_KEY", kLoginKey},
              {"LMC1_FULL_MODE_KEY", kFullKey},
              {"LMC1_FULL_MODE_IV", kIv}},
             GetParam().mode);
  const ReceiverSecrets::Result result = ReceiverSecrets::load();
  EXPECT_EQ(result.path.toStdString(), file.path());
  EXPECT_EQ(result.used, GetParam().used);
  // Exactly one of the two holds: the file is used, or there is a refusal. The content is the same
  // for each mode, so the permissions alone decide.
  EXPECT_EQ(result.refusal.isEmpty(), GetParam().used) << result.refusal.toStdString();
  // From here on the checks look at what the load put in force for the whole process, not just at
  // what it returned: a refused file must leave neither a key nor an authority behind.
  EXPECT_EQ(Lumacast2::StreamCipher::HasDefaultKey(), GetParam().used);
  EXPECT_EQ(GetLmc1CipherKeys().loginKey.has_value(), GetParam().used);
  EXPECT_EQ(GetLmc1CipherKeys().fullModeIv.has_value(), GetParam().used);
  EXPECT_EQ(unifiedprotocol::receiverAuthorityFile() == upclienttest::receiverPki().authority, GetParam().used);
  const std::string summary = result.summary().toStdString();
  EXPECT_EQ(summary.find(lmc2test::kFixtureKeyHex), std::string::npos) << "no value in the log line";
  EXPECT_EQ(summary.find(kLoginKey), std::string::npos);
  // Loading a path that does not exist clears the secrets of the whole process, so the next test
  // does not start with the keys of this one.
  ReceiverSecrets::load(QString::fromStdString(file.folder() + "/none.conf"));
}

// Both owner-only modes are used. A single read or write bit for the group or for others is enough
// for a refusal, even write without read as in 0620 and 0602.
INSTANTIATE_TEST_SUITE_P(Modes, SecretsFileMode,
                         ::testing::Values(ModeRow{0600, true}, ModeRow{0400, true}, ModeRow{0640, false},
                                           ModeRow{0604, false}, ModeRow{0620, false}, ModeRow{0602, false},
                                           ModeRow{0660, false}),
                         [](const ::testing::TestParamInfo<ModeRow>& info) {
                           // Takes the mode apart into its octal digits: 0640 gives 6, 4 and 0,
                           // hence "Mode0640". Printing the number directly would give the decimal
                           // 416.
                           return "Mode0" + std::to_string((info.param.mode >> 6) & 7) +
                                  std::to_string((info.param.mode >> 3) & 7) + std::to_string(info.param.mode & 7);
                         });

TEST(Secrets, MissingAndUnusableSettingsAreNamed) {
  SecretsFile file;
  // Each setting fails in its own way: the stream key is too short, the IV has the right length
  // but is not hex, and the authority names a file that does not exist. LMC1_FULL_MODE_KEY is left
  // out altogether, so it counts as missing and not as invalid.
  file.write({{"LMC2_STREAM_KEY", "abcd"}, {"LMC1_LOGIN_KEY", kLoginKey}, {"LMC1_FULL_MODE_IV", "zz02030405060708"},
              {"RECEIVER_CA_FILE", "no-such-authority.pem"}});
  const ReceiverSecrets::Result result = ReceiverSecrets::load();
  // Unusable settings do not turn the whole file down; used only says that the file itself was
  // accepted.
  EXPECT_TRUE(result.used);
  EXPECT_EQ(result.missing, Names({"LMC1_FULL_MODE_KEY"}));
  EXPECT_EQ(result.invalid, Names({"LMC2_STREAM_KEY", "LMC1_FULL_MODE_IV", "RECEIVER_CA_FILE"}));
  EXPECT_FALSE(Lumacast2::StreamCipher::HasDefaultKey());
  EXPECT_TRUE(GetLmc1CipherKeys().loginKey.has_value()) << "one bad key does not take the others";
  EXPECT_FALSE(GetLmc1CipherKeys().fullModeIv.has_value());
  EXPECT_NE(result.summary().indexOf("LMC1_FULL_MODE_KEY"), -1);
  EXPECT_NE(result.summary().indexOf("RECEIVER_CA_FILE"), -1);
}

TEST(Secrets, AbsentFileClearsEverySecretAndNamesThemAll) {
  SecretsFile file;
  file.write({{"LMC2_STREAM_KEY", lmc2test::kFixtureKeyHex}});
  // The first load has to put a key in force, otherwise the check after the second load could not
  // tell clearing from never having been set.
  ASSERT_TRUE(ReceiverSecrets::load().used);
  ASSERT_TRUE(Lumacast2::StreamCipher::HasDefaultKey());
  QFile::remove(QString::fromStdString(file.path()));
  const ReceiverSecrets::Result result = ReceiverSecrets::load();
  EXPECT_FALSE(result.used);
  // An absent file is not a refusal, unlike one with the wrong permissions: it is simply not used,
  // and its settings are reported as missing.
  EXPECT_TRUE(result.refusal.isEmpty());
  // The stream key, the login key, the full-mode key and IV, and the authority.
  EXPECT_EQ(result.missing.size(), 5);
  EXPECT_FALSE(Lumacast2::StreamCipher::HasDefaultKey());
  EXPECT_EQ(unifiedprotocol::receiverAuthorityFile(), "") << "nothing built in";
}

TEST(Secrets, RelativeAuthorityIsFoundBesideTheFile) {
  SecretsFile file;
  file.write();  // makes the folder
  // The copy lies in the same folder as the settings file, so the bare name written next can only
  // be found if it is resolved against that folder and not against the working directory.
  testsupport::writeFile(file.folder() + "/Velto/receivers.pem",
                         testsupport::readFile(upclienttest::receiverPki().authority));
  file.write({{"RECEIVER_CA_FILE", "receivers.pem"}});
  const ReceiverSecrets::Result result = ReceiverSecrets::load();
  EXPECT_TRUE(result.invalid.isEmpty());
  EXPECT_EQ(unifiedprotocol::receiverAuthorityFile(), file.folder() + "/Velto/receivers.pem");
}

// The login reads the file before it connects: without the authority a
// unified-protocol receiver is not trusted and the connect fails.
TEST(SecretsAtLogin, NoAuthorityNoUnifiedProtocolReceiver) {
  facadetest::ReceiverSet receivers(20);
  ASSERT_TRUE(receivers.ready()) << receivers.error();
  SecretsFile file;
  // With false the authority is not filled in, so the file exists and is private but names none.
  file.write({}, 0600, false);
  TestEngine engine;
  engine.setPorts(receivers.ports());
  Recorder recorder(engine);
  OnPoolThread([&] { engine.loginByIP("127.0.0.1", ""); });
  EXPECT_EQ(recorder.lastLogin().code, LOGIN_CONNECT_FAILED);
  // Now with the authority. The same engine logs in again, so the success comes from reading the
  // file anew and not from a restart.
  file.write();
  OnPoolThread([&] { engine.loginByIP("127.0.0.1", ""); });
  EXPECT_EQ(recorder.lastLogin().code, LOGIN_SUCCESS) << "the file is read again at the next login";
  // The devices handed out by the logins belong to the test; deleting a null one would do nothing.
  for (const auto& login : recorder.logins()) delete login.device;
}

// With the key in the file, a second-generation stream is encrypted (the
// receiver decrypts it with the same key); without it, it goes in the clear.
class SecondGenerationKey : public ::testing::TestWithParam<bool> {};

TEST_P(SecondGenerationKey, StreamEncryptedOnlyWithTheKey) {
  const upclienttest::H264Clip& clip = upclienttest::h264Clip();
  if (clip.units.empty()) GTEST_SKIP() << "ffmpeg or x264 missing";
  const bool keyed = GetParam();
  // Written before the login, because that is when the engine reads the file. Both branches name
  // the map type, since a conditional expression cannot take bare braces.
  SecretsFile file;
  file.write(keyed ? std::map<std::string, std::string>{{"LMC2_STREAM_KEY", lmc2test::kFixtureKeyHex}}
                   : std::map<std::string, std::string>{});
  // The receiver is given the key in both runs, so whether the stream is encrypted depends only on
  // the engine's file.
  facadetest::ReceiverSet receivers(30, {"--stream-key", lmc2test::kFixtureKeyHex});
  ASSERT_TRUE(receivers.ready());
  TestEngine engine;
  engine.setPorts(receivers.ports());
  engine.setUserName(facadetest::UserFor(30));
  Recorder recorder(engine);
  OnPoolThread([&] { engine.loginByIP("127.0.0.1", facadetest::CodeFor(30)); });
  ASSERT_EQ(recorder.lastLogin().code, LOGIN_SUCCESS) << receivers.reports();
  engine.startMirroring(recorder.lastLogin().device);
  const auto starts = receivers.lmc2()->waitFor("start");
  ASSERT_FALSE(starts.empty()) << receivers.reports();
  EXPECT_EQ(starts.back()["secure"].asBool(), keyed);
  if (keyed) {
    EXPECT_TRUE(starts.back()["keyed"].asBool());
  }
  std::string sent;
  // At most five units, or fewer from a shorter clip. Their bytes are joined in sent, in the order
  // of sending, to be compared with what the receiver wrote.
  for (std::size_t i = 0; i < 5 && i < clip.units.size(); ++i) {
    Lumacast2::VideoFrame frame;
    frame.SetData(clip.units[i].bytes.data());
    frame.SetSize(static_cast<std::uint32_t>(clip.units[i].bytes.size()));
    frame.SetCodec(7);
    frame.SetType(clip.units[i].key ? 1 : 0);
    frame.SetWidth(clip.width);
    frame.SetHeight(clip.height);
    ASSERT_GE(engine.sdkClient()->SendVideo(0, &frame, 3, 10000), 0);
    sent += clip.units[i].bytes;
  }
  // The receiver writes two files: the video after any deciphering, and the bytes as they arrived.
  const std::string plain = receivers.lmc2()->dumpFile("stream0.video");
  const std::string wire = receivers.lmc2()->dumpFile("stream0.wire");
  // The receiver is a separate process and writes at its own pace, so the test waits for the full
  // length before comparing.
  ASSERT_TRUE(testsupport::waitUntil([&] { return testsupport::readFile(plain).size() >= sent.size(); },
                                     std::chrono::seconds(20)))
      << receivers.reports();
  // Compared inside EXPECT_TRUE, so a mismatch does not print the binary video into the test's
  // output.
  EXPECT_TRUE(testsupport::readFile(plain) == sent) << "the receiver reads what was sent";
  EXPECT_EQ(testsupport::readFile(wire) != sent, keyed) << "on the wire: encrypted only with the key";
  // Mirroring is stopped while the device still exists; only then is the device deleted, which is
  // up to the test.
  engine.stopMirroring(recorder.lastLogin().device);
  delete recorder.lastLogin().device;
}

INSTANTIATE_TEST_SUITE_P(Keys, SecondGenerationKey, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("WithKey") : std::string("WithoutKey");
                         });

}  // namespace

// The receiver profile (".BAI"): files enciphered at test time by openssl
// from XML variants give their values or a clear refusal; the security-code
// table; the start-up probe, the Wi-Fi join through the simulated Wi-Fi
// service with a recording ping first on PATH, and the PC's network put
// back at shut-down; the profile key as a setting.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSignalSpy>
#include <QTest>
#include <fstream>
#include <mutex>

#include "discovery/services/app_log_recorder.h"
#include "discovery/services/wlan_profile_xml.h"
#include "engine/desktop_client.h"
#include "engine/services/device_profile.h"
#include "engine/services/network_ping.h"
#include "engine/services/service_settings.h"
#include "engine/services/wlan_receiver_profile.h"
#include "engine/support/engine_fakes.h"
#include "engine/support/engine_kit.h"
#include "platform/linux/wlan/simulated_wlan.h"
#include "support/support.h"

using namespace enginetest;
namespace wlansim = lumacast::platform::wlansim;

namespace {

std::string Hex(const QByteArray& bytes) { return bytes.toHex().toStdString(); }

// The key as the receivers use it: the text zero-filled to 32 bytes.
std::string KeyHex(const QByteArray& text) {
  // The text may be at most 32 bytes, since the fill is 32 minus its length. "not the receivers'
  // key" has 22 bytes, so 10 zero bytes follow and Hex gives the 64 digits openssl expects for a
  // 256-bit key.
  QByteArray key = text;
  key.append(QByteArray(32 - key.size(), '\0'));
  return Hex(key);
}

// Enciphers plain (a whole number of blocks) with openssl; the file's path.
std::string Encipher(testsupport::ScratchDir& dir, const std::string& name, const std::string& plain,
                     const QByteArray& keyText = ServiceSettings::defaultProfileKey()) {
  // The plain text goes to name.xml and the enciphered file to name itself, so a test that passes
  // "room.BAI" gets a path ending in .BAI. Two calls with the same name in one folder overwrite
  // each other.
  const std::string in = dir.file(name + ".xml");
  const std::string out = dir.file(name);
  testsupport::writeFile(in, plain);
  std::string output;
  // -nopad keeps the file exactly as long as the plain text; without it openssl would append a
  // padding block of its own. With -nopad it fails on a length that is no multiple of 16, so
  // callers go through Padded or fill the text themselves. -K passes the raw key, with no salt or
  // derivation.
  const int rc = testsupport::runCommand(
      {"openssl", "enc", "-aes-256-ecb", "-nopad", "-K", KeyHex(keyText), "-in", in, "-out", out}, &output);
  // The path is returned even when openssl failed, so a test that fails here goes on and may
  // report further failures that only follow from this one.
  EXPECT_EQ(rc, 0) << output;
  return out;
}

// plain zero-filled to the next whole block (at least one zero byte).
std::string Padded(std::string plain) {
  // The first zero is added unconditionally, so a text that already fills its blocks grows by a
  // whole one: 15 bytes become 16, but 16 become 32.
  plain.push_back('\0');
  while (plain.size() % 16 != 0) plain.push_back('\0');
  return plain;
}

// These values are repeated elsewhere and must change together: the room row in ProfileRows, the
// "Room Net" network and key in Radio, and the address and login code the join tests compare. WIFI
// stands beside Device, not inside it.
const char kRoomProfile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Devices><Lumacast>"
    "<Device><LoginCode>1234</LoginCode><IP>192.168.5.20</IP></Device>"
    "<WIFI><SSID>Room Net</SSID><ENCRYPT_TYPE>7</ENCRYPT_TYPE><KEY>secret123</KEY></WIFI>"
    "</Lumacast></Devices>";

// One variant of the file and what loading it must give. For a refused row the values are left
// empty and not compared.
struct ProfileRow {
  const char* name;
  std::string plain;  // as enciphered (a whole number of blocks)
  bool taken;
  DeviceProfileValues values;
  // For a refused row "" means that some refusal text is expected but its wording is left open.
  // The row "NoAddress" is the exception: there the refusal itself must be empty.
  const char* refusal;  // part of the refusal text ("" when none expected)
};

// The texts are read as UTF-8, so names written as byte escapes compare as the characters they
// encode. An element that must not be found is given as "", which gives an empty string.
DeviceProfileValues Values(const char* ip, const char* code, const char* ssid, const char* security,
                           const char* key) {
  DeviceProfileValues v;
  v.address = QString::fromUtf8(ip);
  v.loginCode = QString::fromUtf8(code);
  v.ssid = QString::fromUtf8(ssid);
  v.securityCode = QString::fromUtf8(security);
  v.networkKey = QString::fromUtf8(key);
  return v;
}

// The wifi text is put in after Device as its sibling, and may hold more than the WIFI element;
// the "LaterElementWins" row adds a further element through it. With the default root the result
// ends in "</Devices>", 10 characters, and the filler of the size rows is placed just before
// those.
std::string Profile(const std::string& device, const std::string& wifi, const std::string& root = "Devices") {
  return "<" + root + "><Lumacast><Device>" + device + "</Device>" + wifi + "</Lumacast></" + root + ">";
}

std::vector<ProfileRow> ProfileRows() {
  const std::string device = "<LoginCode>1234</LoginCode><IP>192.168.5.20</IP>";
  const std::string wifi = "<ENCRYPT_TYPE>7</ENCRYPT_TYPE><KEY>secret123</KEY>";
  const DeviceProfileValues room = Values("192.168.5.20", "1234", "Room Net", "7", "secret123");
  const DeviceProfileValues noNetwork = Values("192.168.5.20", "1234", "", "", "");
  std::vector<ProfileRow> rows;
  rows.push_back({"CapitalSSID", Padded(kRoomProfile), true, room, ""});
  rows.push_back(
      {"LowerSsid", Padded(Profile(device, "<WIFI><ssid>Room Net</ssid>" + wifi + "</WIFI>")), true, room, ""});
  // Only the spellings SSID and ssid count. The network name stays empty here, yet the security
  // code and the key from the same WIFI element are still taken.
  rows.push_back({"MixedSsidIsSkipped", Padded(Profile(device, "<WIFI><Ssid>Room Net</Ssid>" + wifi + "</WIFI>")), true,
                  Values("192.168.5.20", "1234", "", "7", "secret123"), ""});
  // A WIFI element at the wrong depth is passed over without an error: the address and login code
  // are taken and the network values stay empty.
  rows.push_back({"WifiInsideDevice",
                  Padded("<Devices><Lumacast><Device>" + device + "<WIFI><SSID>Room Net</SSID>" + wifi +
                         "</WIFI></Device></Lumacast></Devices>"),
                  true, noNetwork, ""});
  // A missing security code is kept as an empty text rather than refused; securityCodeValue later
  // turns an empty text into 0.
  rows.push_back({"NoEncryptType",
                  Padded(Profile(device, "<WIFI><SSID>Room Net</SSID><KEY>secret123</KEY></WIFI>")), true,
                  Values("192.168.5.20", "1234", "Room Net", "", "secret123"), ""});
  rows.push_back({"LaterElementWins",
                  Padded(Profile("<IP>10.0.0.1</IP>" + device, "<WIFI><SSID>Old</SSID><SSID>Room Net</SSID>" + wifi +
                                                                   "</WIFI><Other><IP>1.1.1.1</IP></Other>")),
                  true, room, ""});
  // The name has 7 characters in 12 bytes of UTF-8, so reading it byte by byte as Latin-1 would
  // show up as a different text.
  rows.push_back({"UnicodeNetworkName",
                  Padded(Profile(device, "<WIFI><SSID>Caf\xc3\xa9 \xe4\xbc\x9a\xe8\xad\xb0</SSID>" + wifi + "</WIFI>")),
                  true, Values("192.168.5.20", "1234", "Caf\xc3\xa9 \xe4\xbc\x9a\xe8\xad\xb0", "7", "secret123"), ""});
  {
    // Every byte text, no zero byte at all: the text ends with the data.
    std::string exact = Profile(device, "<WIFI><SSID>Room Net</SSID>" + wifi + "</WIFI>");
    while (exact.size() % 16 != 0) exact.insert(exact.size() - 10, " ");
    // This row skips Padded, which would add a zero byte. The spaces that fill the last block go
    // between the closing Lumacast and root tags, where XML allows white space, so the values are
    // unchanged.
    rows.push_back({"ExactBlocksWithoutZero", exact, true, room, ""});
  }
  {
    // The largest profile: 1024 bytes.
    std::string big = Profile(device, "<WIFI><SSID>Room Net</SSID>" + wifi + "</WIFI>");
    // The spaces bring the text to 1023 bytes, and the one zero byte from Padded makes 1024,
    // exactly 64 blocks. The text must be shorter than 1023 before this, because the subtraction
    // is unsigned.
    big.insert(big.size() - 10, std::string(1023 - big.size(), ' '));
    rows.push_back({"LargestProfile", Padded(big), true, room, ""});  // 1024 bytes
  }
  // The text before the spaces is the accepted room profile, so its size is the only reason to
  // refuse it.
  rows.push_back({"TwoKilobytes", Padded(std::string(kRoomProfile) + std::string(2048, ' ')), false, {},
                  "larger than 1024"});
  rows.push_back({"WrongRoot", Padded(Profile(device, "", "Lumacast")), false, {}, "Incorrect file"});
  // A well-formed profile that lacks an address is not taken, but gives no refusal either. The
  // test recognises this case by the row's name, so renaming the row means changing the test too.
  rows.push_back({"NoAddress", Padded(Profile("<LoginCode>1234</LoginCode>", "")), false, {}, ""});
  // The text starts with a valid address, so this shows that the whole value must be an IPv4
  // address and not just its beginning.
  rows.push_back({"AddressNotIPv4", Padded(Profile("<IP>192.168.5.20;reboot</IP>", "")), false, {}, "IPv4"});
  rows.push_back({"AddressAHostName", Padded(Profile("<IP>receiver.example</IP>", "")), false, {}, "IPv4"});
  rows.push_back({"AddressOutOfRange", Padded(Profile("<IP>192.168.5.256</IP>", "")), false, {}, "IPv4"});
  // 33 bytes, one more than a Wi-Fi network name may have.
  rows.push_back({"NetworkNameTooLong",
                  Padded(Profile(device, "<WIFI><SSID>" + std::string(33, 'n') + "</SSID></WIFI>")), false, {},
                  "32 bytes"});
  rows.push_back({"NetworkKeyTooLong", Padded(Profile(device, "<WIFI><KEY>" + std::string(65, 'k') + "</KEY></WIFI>")),
                  false, {}, "64 bytes"});
  rows.push_back({"ElementInsideAValue", Padded(Profile("<IP>1.2.3.4<b/></IP>", "")), false, {}, ""});
  // The 15 characters and one zero byte make exactly one block, so the length is fine and the
  // refusal has to come from reading the deciphered text.
  rows.push_back({"NotXml", Padded("just some words"), false, {}, ""});
  return rows;
}

class ProfileFile : public ::testing::TestWithParam<ProfileRow> {};

// Each row is enciphered by openssl and read back by DeviceProfile::load with the same default
// key, so a fault in our own cipher cannot cancel itself out as it could if both sides used it.
TEST_P(ProfileFile, ValuesOrAClearRefusal) {
  const ProfileRow& row = GetParam();
  testsupport::ScratchDir dir("profile");
  const std::string path = Encipher(dir, "room.BAI", row.plain);
  const DeviceProfile::Result result =
      DeviceProfile::load(QString::fromStdString(path), ServiceSettings::defaultProfileKey());
  EXPECT_EQ(result.taken, row.taken) << result.refusal.toStdString();
  if (row.taken) {
    EXPECT_EQ(result.values.address, row.values.address);
    EXPECT_EQ(result.values.loginCode, row.values.loginCode);
    EXPECT_EQ(result.values.ssid, row.values.ssid);
    EXPECT_EQ(result.values.securityCode, row.values.securityCode);
    EXPECT_EQ(result.values.networkKey, row.values.networkKey);
    EXPECT_TRUE(result.refusal.isEmpty());
  } else if (std::string(row.refusal).empty() && std::string(row.name) == "NoAddress") {
    EXPECT_TRUE(result.refusal.isEmpty()) << "a profile without an address is no error";
  } else {
    EXPECT_FALSE(result.refusal.isEmpty());
    // Searching for "" matches at position 0, so rows without an expected wording are held only to
    // the check that the refusal is not empty.
    EXPECT_NE(result.refusal.toStdString().find(row.refusal), std::string::npos) << result.refusal.toStdString();
  }
}

// The row names become part of the test names, so they have to be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Variants, ProfileFile, ::testing::ValuesIn(ProfileRows()),
                         [](const ::testing::TestParamInfo<ProfileRow>& info) { return std::string(info.param.name); });

TEST(ProfileFileBytes, LengthsKeysAndOurOwnCipher) {
  testsupport::ScratchDir dir("profile");
  const QByteArray key = ServiceSettings::defaultProfileKey();
  // Not a whole number of blocks, and empty.
  const std::string good = testsupport::readFile(Encipher(dir, "good", Padded(kRoomProfile)));
  // Three bytes fewer than a whole number of blocks leaves the last block incomplete; the empty
  // file has a length divisible by 16 and so needs its own refusal.
  for (const std::string& bytes : {good.substr(0, good.size() - 3), std::string()}) {
    const std::string path = dir.file("odd.BAI");
    testsupport::writeFile(path, bytes);
    const DeviceProfile::Result result = DeviceProfile::load(QString::fromStdString(path), key);
    EXPECT_FALSE(result.taken);
    EXPECT_FALSE(result.refusal.isEmpty());
  }
  // Another key deciphers to noise: refused, nothing taken.
  const std::string other = Encipher(dir, "other", Padded(kRoomProfile), "not the receivers' key");
  // The cipher runs without padding and has no check of its own, so a wrong key is no error while
  // deciphering. It only shows when the noise that comes out is read as a profile.
  EXPECT_FALSE(DeviceProfile::load(QString::fromStdString(other), key).taken);
  // Folders and missing files.
  EXPECT_FALSE(DeviceProfile::load(QString::fromStdString(dir.path()), key).taken);
  EXPECT_FALSE(DeviceProfile::load(QString::fromStdString(dir.file("none.BAI")), key).taken);
  // Our cipher in both directions agrees with openssl's.
  QString why;
  const QByteArray plain = QByteArray::fromStdString(Padded(kRoomProfile));
  // The third argument picks the direction: false enciphers, true deciphers. Neither adds or
  // removes bytes, so the zero filling is still there after deciphering and plaintextText has to
  // cut it off.
  EXPECT_EQ(DeviceProfile::crypt(plain, key, false, &why), QByteArray::fromStdString(good)) << why.toStdString();
  EXPECT_EQ(DeviceProfile::crypt(QByteArray::fromStdString(good), key, true, &why), plain);
  // 1040 bytes are 65 whole blocks, so this fails on the 1024-byte limit and not on an incomplete
  // block.
  EXPECT_TRUE(DeviceProfile::crypt(QByteArray(1040, 'x'), key, true, &why).isEmpty());
  EXPECT_TRUE(DeviceProfile::crypt(plain, QByteArray(33, 'k'), true, &why).isEmpty()) << "a key over 32 bytes";
  // The text ends at the first zero byte, and whatever follows is dropped. The explicit length 5
  // is needed here, because without it QByteArray would itself stop at that zero.
  EXPECT_EQ(DeviceProfile::plaintextText(QByteArray("ab\0cd", 5)), QByteArray("ab"));
  EXPECT_EQ(DeviceProfile::plaintextText(QByteArray("abcd", 4)), QByteArray("abcd"));
}

TEST(ProfileSecurityCodes, TableAndText) {
  struct Row {
    int code;
    const char *authentication, *encryption, *keyType;
  };
  // From 5 to 12 the odd codes take a pass phrase and the even ones a network key. 13 gives the
  // same settings as 5, and 14 the same as 7. Codes outside the table, here 17 and -3, are treated
  // like 0, an open network.
  const Row rows[] = {{0, "open", "none", ""},           {1, "open", "WEP", "networkKey"},
                      {4, "open", "WEP", "networkKey"},  {5, "WPAPSK", "AES", "passPhrase"},
                      {6, "WPAPSK", "AES", "networkKey"}, {7, "WPA2PSK", "AES", "passPhrase"},
                      {8, "WPA2PSK", "AES", "networkKey"}, {9, "WPAPSK", "TKIP", "passPhrase"},
                      {10, "WPAPSK", "TKIP", "networkKey"}, {11, "WPA2PSK", "TKIP", "passPhrase"},
                      {12, "WPA2PSK", "TKIP", "networkKey"}, {13, "WPAPSK", "AES", "passPhrase"},
                      {14, "WPA2PSK", "AES", "passPhrase"}, {15, "WPA", "TKIPAES", "passPhrase"},
                      {16, "WPA2", "TKIPAES", "passPhrase"}, {17, "open", "none", ""},
                      {-3, "open", "none", ""}};
  for (const Row& row : rows) {
    // Fresh strings for each row, so a setting the function failed to write would be empty instead
    // of carrying over the previous row's value.
    QString a, e, k;
    securityCodeToWlanSettings(row.code, &a, &e, &k);
    EXPECT_EQ(a, row.authentication) << row.code;
    EXPECT_EQ(e, row.encryption) << row.code;
    EXPECT_EQ(k, row.keyType) << row.code;
  }
  EXPECT_EQ(securityCodeValue("7"), 7);
  // Text that is no number counts as 0, which the table above maps to an open network without a
  // key.
  EXPECT_EQ(securityCodeValue("WPA"), 0);
  EXPECT_EQ(securityCodeValue(""), 0);
}

TEST(ProfileSettings, TheKeyIsASettingOfTheUsersFile) {
  testsupport::ScratchDir dir("profile");
  const QByteArray own = "another key text";
  const std::string path = Encipher(dir, "own.BAI", Padded(kRoomProfile), own);
  SecretsFile secrets;
  secrets.write({{"RECEIVER_CA_FILE", ""}}, 0600, false);
  {
    // Appending keeps the mode 0600 the file was written with, which the next check depends on.
    // The leading line break puts the section header on a line of its own.
    std::ofstream out(secrets.path(), std::ios::app);
    out << "\n[ReceiverProfile]\nKEY=" << own.toStdString() << "\n";
  }
  EXPECT_EQ(ServiceSettings::load().profileKey, own);
  EXPECT_TRUE(DeviceProfile::load(QString::fromStdString(path), ServiceSettings::load().profileKey).taken);
  // A file others may read is not used: the default key stays.
  ::chmod(secrets.path().c_str(), 0644);
  // The content is unchanged and only the mode differs, so falling back to the default key is due
  // to the permissions alone. The refusal then says that the file was not used.
  EXPECT_EQ(ServiceSettings::load().profileKey, ServiceSettings::defaultProfileKey());
  EXPECT_FALSE(ServiceSettings::load().refusal.isEmpty());
}

// ---- the join sequence ----

// A ping that records its arguments (one line per run, each argument
// followed by "|") and answers only from its second run on.
class RecordingPing {
 public:
  RecordingPing() {
    const std::string script = dir_.file("ping");
    // The shell repeats the printf format for each argument, and the echo ends the line. The run
    // is logged before the lines are counted: the first run finds 1 line and exits with 1, the
    // second finds 2 and exits with 0. A line put into the log beforehand therefore makes the very
    // first run succeed.
    testsupport::writeFile(script, "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + log() +
                                       "'\necho >> '" + log() + "'\n"
                                       "[ \"$(wc -l < '" + log() + "')\" -ge 2 ] && exit 0\nexit 1\n");
    ::chmod(script.c_str(), 0755);
    previous_ = qgetenv("PATH");
    // The script's folder comes first so that it is found before the system's ping. The old PATH
    // stays behind it because the script needs wc and Encipher needs openssl.
    qputenv("PATH", QByteArray::fromStdString(dir_.path()) + ":" + previous_);
  }
  // PATH belongs to the whole process, so it has to be put back for the tests that follow, such as
  // the one that runs the real ping.
  ~RecordingPing() { qputenv("PATH", previous_); }
  std::string log() const { return dir_.file("ping.log"); }
  std::vector<std::string> runs() const { return testsupport::readLines(log()); }

 private:
  testsupport::ScratchDir dir_{"ping"};
  QByteArray previous_;
};

// The simulated Wi-Fi service: one adapter, the PC's network "HomeNet"
// (saved and joined) and the receiver's "Room Net".
class Radio {
 public:
  // The simulated service is one instance shared by the whole process, so it is reset first and
  // removed in the destructor. With onHomeNetwork false, "HomeNet" is still saved and in range,
  // but the adapter is not connected.
  explicit Radio(bool onHomeNetwork) {
    wlansim::Radio& radio = wlansim::Radio::instance();
    radio.reset();
    adapter_ = radio.addAdapter("Test Wi-Fi", "wlan0");
    wlansim::AirNetwork home;
    home.ssid = "HomeNet";
    home.key = "home-key-1";
    radio.addNetwork(home);
    wlansim::AirNetwork room;
    room.ssid = "Room Net";
    room.key = "secret123";
    radio.addNetwork(room);
    radio.addProfile(adapter_, "HomeNet", *wlan::buildProfileXml("HomeNet", "home-key-1", "WPA2PSK", "AES", "passPhrase"));
    if (onHomeNetwork) {
      auto client = lumacast::platform::openWlanClient();
      client->connect(adapter_, "HomeNet");
      // Connecting goes on after connect() returns. Without this wait, a client started next could
      // find the adapter not yet on "HomeNet" and take that as the network to go back to.
      radio.waitIdle();
    }
  }
  ~Radio() { wlansim::Radio::instance().remove(); }
  // Waits for a join or a return still under way, so the name read is the settled one; "" means
  // not connected.
  std::string connected() const {
    wlansim::Radio::instance().waitIdle();
    return wlansim::Radio::instance().connectedSsid(adapter_);
  }
  std::vector<wlansim::SavedProfile> profiles() const { return wlansim::Radio::instance().profiles(adapter_); }

 private:
  lumacast::platform::WlanGuid adapter_{};
};

// The arguments of one loginByDefaultIP signal, which ends the probe and hands over to the log-in.
struct ProbeEnd {
  QString address, code;
  bool mirroring = true, tabwing = true;
};

class JoinSequence : public ::testing::Test {
 protected:
  // A full client started with the profile, its real profile handling and
  // the simulated Wi-Fi service.
  std::unique_ptr<DesktopClient> Start(const std::string& profileXml) {
    profile_ = Encipher(dir_, "room.BAI", Padded(profileXml));
    // The list stands for the command line: the program's path, then the profile, as if the
    // program had been started by opening that file.
    DesktopClient::Options options = kit_.options(30, 0, 0, {"/opt/lumacast/Lumacast", QString::fromStdString(profile_)});
    options.profile = nullptr;  // the program's own
    auto client = std::make_unique<DesktopClient>(nullptr, true, std::move(options));
    // There is no receiver object, so the slot runs directly in whichever thread emits the signal;
    // that is why ends_ is guarded by the lock. It captures the fixture, and the client is a local
    // of each test, so it is gone before the fixture's members are.
    QObject::connect(client.get(), &ClientEngine::loginByDefaultIP,
                     [this](QString address, QString code, bool mirroring, bool tabwing) {
                       std::lock_guard<std::mutex> guard(lock_);
                       ends_.push_back({address, code, mirroring, tabwing});
                     });
    return client;
  }
  // Returns a copy made under the lock, so a test can go through it while a further signal
  // arrives.
  std::vector<ProbeEnd> ends() {
    std::lock_guard<std::mutex> guard(lock_);
    return ends_;
  }
  bool WaitForEnd(int limitMs) {
    // qWaitFor keeps the event loop running while it waits. The client's timers and queued calls
    // need that; a plain sleep would hold them up.
    return QTest::qWaitFor([&] { return !ends().empty(); }, limitMs);
  }

  testsupport::ScratchDir dir_{"join"};
  std::string profile_;
  FakeKit kit_;
  std::mutex lock_;
  std::vector<ProbeEnd> ends_;
};

TEST_F(JoinSequence, UnansweredPingJoinsTheProfilesNetworkThenHandsOverAndShutDownGoesBack) {
  // The radio and the ping are declared before the client, so they outlive it even when an ASSERT
  // leaves the test early, and the client's shut-down still meets the simulated service.
  Radio radio(true);
  RecordingPing ping;
  const size_t mark = servicestest::AppLogRecorder::instance().mark();
  auto client = Start(kRoomProfile);
  auto* profile = dynamic_cast<WlanReceiverProfile*>(client->receiverProfile());
  ASSERT_NE(profile, nullptr);
  EXPECT_TRUE(client->tokenLaunch());
  EXPECT_TRUE(profile->hasWlanManager());
  // Read straight after the start, before the join: the network to go back to has to be noted
  // while the PC is still on it.
  EXPECT_EQ(profile->startNetwork(), "HomeNet");
  EXPECT_EQ(profile->values().ssid, "Room Net");

  ASSERT_TRUE(WaitForEnd(30000)) << "runs: " << ping.runs().size();
  const std::vector<ProbeEnd> got = ends();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].address, "192.168.5.20");
  EXPECT_EQ(got[0].code, "1234");
  EXPECT_FALSE(got[0].mirroring);
  EXPECT_FALSE(got[0].tabwing);
  // Probe (unanswered), after the join (answered), probe again (answered):
  // each with exactly the arguments of a Linux ping of the address.
  const std::vector<std::string> runs = ping.runs();
  // The stub exits with 1, 0 and 0 for these three runs. More than three would mean a repeated
  // probe, fewer that the address was not probed again after the join.
  ASSERT_EQ(runs.size(), 3u);
  for (const std::string& run : runs) EXPECT_EQ(run, "-n|-c|1|-W|2|192.168.5.20|");
  EXPECT_EQ(radio.connected(), "Room Net");
  bool written = false;
  for (const auto& p : radio.profiles())
    if (p.name == "Room Net") {
      written = true;
      // The profile's code 7 stands for WPA2PSK with a pass phrase, and both must show up in the
      // saved network profile.
      EXPECT_NE(p.xml.find("WPA2PSK"), std::string::npos) << p.xml;
      EXPECT_NE(p.xml.find("passPhrase"), std::string::npos) << p.xml;
    }
  EXPECT_TRUE(written);
  // The sequence joins at most once: the network name is gone.
  EXPECT_TRUE(profile->values().ssid.isEmpty());

  // Destroying the client is the shut-down. It comes before the log checks so that whatever is
  // logged on the way back is searched for the key as well.
  client.reset();
  EXPECT_EQ(radio.connected(), "HomeNet") << "shut-down puts the PC back on its own network";
  auto& log = servicestest::AppLogRecorder::instance();
  EXPECT_EQ(log.countSince(mark, "secret123"), 0u) << "the network key is never logged";
  EXPECT_EQ(log.countSince(mark, ServiceSettings::defaultProfileKey().toStdString()), 0u);
  // This also shows that the recorder was listening, without which the two zero counts above would
  // prove nothing.
  EXPECT_GE(log.countSince(mark, "network ping success"), 1u);
}

TEST_F(JoinSequence, OpenNetworkJoinsWithoutKeyAndAPcOffWiFiIsTakenOffAgain) {
  Radio radio(false);
  RecordingPing ping;
  wlansim::AirNetwork open;
  open.ssid = "Open Room";
  wlansim::Radio::instance().addNetwork(open);
  // ENCRYPT_TYPE 0 means an open network. The profile still carries a key, to show that the type
  // decides and the key is left out.
  auto client = Start(
      "<Devices><Lumacast><Device><LoginCode>77</LoginCode><IP>192.168.5.21</IP></Device>"
      "<WIFI><SSID>Open Room</SSID><ENCRYPT_TYPE>0</ENCRYPT_TYPE><KEY>ignored</KEY></WIFI></Lumacast></Devices>");
  ASSERT_TRUE(WaitForEnd(30000));
  EXPECT_EQ(radio.connected(), "Open Room");
  for (const auto& p : radio.profiles()) {
    if (p.name == "Open Room") {
      EXPECT_EQ(p.xml.find("ignored"), std::string::npos) << "an open network takes no key";
    }
  }
  client.reset();
  // "HomeNet" is saved and in range, so this shows that it is not joined merely because it could
  // be.
  EXPECT_EQ(radio.connected(), "") << "the PC was on no network at start";
}

TEST_F(JoinSequence, LoginOnlyProbesNothing) {
  Radio radio(true);
  RecordingPing ping;
  auto client = Start(kRoomProfile);
  // Set before the event loop has run, so the probe has not begun yet.
  client->setDeviceProfileLoginOnly();
  // qWait handles events during these 4.5 seconds, so a probe that became due in that time would
  // run and leave a line in the log.
  QTest::qWait(4500);
  EXPECT_TRUE(ping.runs().empty());
  EXPECT_TRUE(ends().empty());
  client.reset();
  EXPECT_EQ(radio.connected(), "HomeNet") << "nothing joined, nothing to undo";
}

TEST_F(JoinSequence, AnsweredPingHandsOverWithoutJoining) {
  Radio radio(true);
  RecordingPing ping;
  testsupport::writeFile(ping.log(), "earlier|\n");  // the stub answers from now on
  auto client = Start(kRoomProfile);
  ASSERT_TRUE(WaitForEnd(30000));
  // One line is the one written above and the other the single real ping: an answered probe is not
  // repeated.
  EXPECT_EQ(ping.runs().size(), 2u);
  EXPECT_EQ(radio.connected(), "HomeNet");
}

// The probe's connection is its own business: whether the receiver took
// the probe's log-in or not, it is closed before the user interface is asked
// to log in (and the program's life is not spent holding it).
TEST_F(JoinSequence, TheProbesConnectionIsClosedWhateverItsLoginGot) {
  for (const int login : {0, -6528301}) {
    SCOPED_TRACE("login " + std::to_string(login));
    Radio radio(true);
    RecordingPing ping;
    testsupport::writeFile(ping.log(), "earlier|\n");  // the stub answers from now on
    // A new kit starts with no connections and no counted disconnects, and clearing ends_ below
    // keeps WaitForEnd from returning at once on the first round's signal. The previous round's
    // client is already destroyed when its kit is replaced.
    kit_ = FakeKit();
    kit_.loginResult = login;
    {
      std::lock_guard<std::mutex> guard(lock_);
      ends_.clear();
    }
    auto client = Start(kRoomProfile);
    ASSERT_TRUE(WaitForEnd(30000));
    ASSERT_NE(kit_.api->last(), nullptr);
    EXPECT_FALSE(kit_.api->IsConnected());
    for (const auto& made : kit_.api->created()) EXPECT_FALSE(made->IsConnected());
    // A connection that was never opened would also report that it is not connected; the count
    // shows that it was actually closed.
    EXPECT_GE(kit_.api->last()->disconnects.load(), 1);
  }
}

TEST(NetworkPing, OnlyADottedIPv4AddressIsPinged) {
  RecordingPing ping;
  // None of these may reach the command: among them are shell syntax, a host name, an IPv6 address
  // and "-f", which ping would read as an option.
  for (const char* text : {"192.168.5.20; touch /tmp/x", "$(reboot)", "receiver.example", "::1", "-f", ""})
    EXPECT_FALSE(networkping::pingOnce(text)) << text;
  // The stub fails its first run anyway, so a false result alone would not show that nothing was
  // started; the empty log does.
  EXPECT_TRUE(ping.runs().empty()) << "nothing else is ever run";
  // Numeric output, one request and a two-second wait for the answer, with the address as the last
  // argument.
  EXPECT_EQ(networkping::pingArguments("10.1.2.3"),
            (QStringList{"-n", "-c", "1", "-W", "2", "10.1.2.3"}));
}

TEST(NetworkPing, TheSystemsPingReachesLoopback) {
  // No RecordingPing exists here, so PATH leads to the installed ping; without one the test is
  // skipped rather than failed.
  if (!testsupport::toolAvailable("ping")) GTEST_SKIP() << "no ping (iputils-ping)";
  EXPECT_TRUE(networkping::pingOnce("127.0.0.1"));
}

}  // namespace

// Global hot keys under Xvfb: each default sequence typed by xdotool raises
// its number, also with Num Lock on; a French layout is AZERTY and its
// defaults work as typed on it; after unregistering nothing fires; the
// registration rules (ids, blank sequence, re-registering).
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "engine/desktop_client.h"
#include "engine/services/global_shortcut.h"
#include "engine/services/system_desktop_services.h"
#include "engine/support/engine_fakes.h"
#include "support/support.h"

const std::string& HotkeySkipReason();

using namespace enginetest;

namespace {

// The controller's defaults (with the AZERTY ones for numbers 2 to 6).
const char* const kDefaults[] = {"Ctrl+Shift+P", "Ctrl+Shift+S", "Ctrl+Alt+0", "Ctrl+Alt+1", "Ctrl+Alt+2",
                                 "Ctrl+Alt+3",   "Ctrl+Alt+4",   "Ctrl+Shift+E", "Ctrl+Shift+M", "Ctrl+Shift+A"};
const char* const kAzertyDefaults[] = {"Ctrl+0", "Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4"};

std::string XdotoolKeys(const std::string& sequence) {
  std::string out;
  for (char c : sequence) out += c == '+' ? '+' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string output;
  const int rc = testsupport::runCommand(argv, &output, std::chrono::seconds(20));
  EXPECT_EQ(rc, 0) << output;
  return rc == 0;
}

// Whether the server's Num Lock is on, as xset reports it.
bool NumLockOn() {
  const testsupport::RunResult r = testsupport::runTool({"xset", "q"}, std::chrono::seconds(20));
  const std::size_t at = r.out.find("Num Lock:");
  return at != std::string::npos && r.out.compare(r.out.find_first_not_of(' ', at + 9), 2, "on") == 0;
}

class Hotkeys : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HotkeySkipReason().empty()) GTEST_SKIP() << HotkeySkipReason();
    if (!testsupport::toolAvailable("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    DesktopClient::Options o = kit_.options(30);
    SystemDesktopServices::Options services;
    services.tabletDiscoveryPort = 0;
    services.tabletCommandPort = 0;
    services.tabletBindAddress = QStringLiteral("127.0.0.1");
    o.services = [services](DesktopClient& client, bool full) {
      return std::make_unique<SystemDesktopServices>(client, full, services);
    };
    client_ = std::make_unique<DesktopClient>(nullptr, true, std::move(o));
    spy_ = std::make_unique<QSignalSpy>(client_.get(), &ClientEngine::hotkeyControl);
  }
  void TearDown() override {
    spy_.reset();
    client_.reset();
  }
  SystemDesktopServices& services() { return *dynamic_cast<SystemDesktopServices*>(client_->services()); }

  // Types keys and waits for the hot key's number (-1: none within a while).
  int Press(const std::string& keys) {
    spy_->clear();
    if (!Xdotool({"key", keys})) return -2;
    if (spy_->count() == 0 && !spy_->wait(10000)) return -1;
    QTest::qWait(50);  // a second report would come at once
    EXPECT_EQ(spy_->count(), 1) << keys << ": one report per press";
    return spy_->at(0).at(0).toInt();
  }
  bool Silent(const std::string& keys) {
    spy_->clear();
    Xdotool({"key", keys});
    QTest::qWait(600);
    return spy_->count() == 0;
  }
  void RegisterDefaults() {
    client_->unregisterHotkey();
    for (unsigned id = 0; id < 10; ++id) client_->registerHotkey(id, kDefaults[id]);
    client_->registerHotkey();
  }

  FakeKit kit_;
  std::unique_ptr<DesktopClient> client_;
  std::unique_ptr<QSignalSpy> spy_;
};

TEST_F(Hotkeys, EveryDefaultSequenceRaisesItsNumberAlsoWithNumLockOn) {
  RegisterDefaults();
  for (unsigned id = 0; id < 10; ++id) ASSERT_NE(services().shortcut(id), nullptr);
  for (int id = 0; id < 10; ++id) {
    ASSERT_TRUE(services().shortcut(id)->isValid()) << kDefaults[id] << ": " << services().shortcut(id)->error().toStdString();
    EXPECT_EQ(Press(XdotoolKeys(kDefaults[id])), id) << kDefaults[id];
  }
  ASSERT_FALSE(NumLockOn());
  ASSERT_TRUE(Xdotool({"key", "Num_Lock"}));
  ASSERT_TRUE(NumLockOn()) << "xset q reads it on";
  for (int id = 0; id < 10; ++id) EXPECT_EQ(Press(XdotoolKeys(kDefaults[id])), id) << kDefaults[id] << " with Num Lock";
  // Caps Lock too, alone and with Num Lock.
  ASSERT_TRUE(Xdotool({"key", "Caps_Lock"}));
  EXPECT_EQ(Press("ctrl+shift+s"), 1) << "Num Lock and Caps Lock";
  ASSERT_TRUE(Xdotool({"key", "Num_Lock"}));
  EXPECT_FALSE(NumLockOn());
  EXPECT_EQ(Press("ctrl+alt+3"), 5) << "Caps Lock";
  ASSERT_TRUE(Xdotool({"key", "Caps_Lock"}));
  // Other keys and other modifiers are not hot keys.
  EXPECT_TRUE(Silent("ctrl+p"));
  EXPECT_TRUE(Silent("ctrl+alt+shift+p"));
  EXPECT_TRUE(Silent("shift+p"));
}

TEST_F(Hotkeys, AFrenchLayoutIsAzertyAndItsDefaultsWorkAsTyped) {
  if (!testsupport::toolAvailable("setxkbmap")) GTEST_SKIP() << "setxkbmap is not installed (x11-xkb-utils)";
  EXPECT_FALSE(client_->isAZERTYKeyboard());
  EXPECT_EQ(client_->getCurrentKeyFromCode(30), "A");
  EXPECT_EQ(client_->getCurrentKeyFromCode(16), "Q");
  EXPECT_EQ(client_->getCurrentKeyFromCode(2), "1");
  EXPECT_EQ(client_->getCurrentKeyFromCode(59), "") << "F1 has no letter or digit";
  EXPECT_EQ(client_->getCurrentKeyFromCode(57), "") << "Space";

  ASSERT_EQ(testsupport::runCommand({"setxkbmap", "fr"}), 0);
  EXPECT_TRUE(client_->isAZERTYKeyboard());
  EXPECT_EQ(client_->getCurrentKeyFromCode(16), "A") << "A sits where Q does on a US keyboard";
  EXPECT_EQ(client_->getCurrentKeyFromCode(17), "Z");
  EXPECT_EQ(client_->getCurrentKeyFromCode(2), "1") << "the digit row gives its digits with Shift";

  client_->unregisterHotkey();
  for (unsigned id = 0; id < 10; ++id) client_->registerHotkey(id, id >= 2 && id <= 6 ? kAzertyDefaults[id - 2] : kDefaults[id]);
  // The keys of the digit row as typed on a French keyboard, without Shift.
  const char* const typed[] = {"ctrl+agrave", "ctrl+ampersand", "ctrl+eacute", "ctrl+quotedbl", "ctrl+apostrophe"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Press(typed[i]), 2 + i) << typed[i];
  EXPECT_EQ(Press("ctrl+shift+p"), 0);

  ASSERT_EQ(testsupport::runCommand({"setxkbmap", "be"}), 0);
  EXPECT_TRUE(client_->isAZERTYKeyboard());
  ASSERT_EQ(testsupport::runCommand({"setxkbmap", "ch", "fr"}), 0);
  EXPECT_TRUE(client_->isAZERTYKeyboard()) << "Swiss French counts as the French language";
  ASSERT_EQ(testsupport::runCommand({"setxkbmap", "de"}), 0);
  EXPECT_FALSE(client_->isAZERTYKeyboard());
  ASSERT_EQ(testsupport::runCommand({"setxkbmap", "us"}), 0);
  EXPECT_FALSE(client_->isAZERTYKeyboard());
}

// The rule counts the French keyboards (of France and Monaco, Belgium,
// Switzerland and Canada) and the Belgian Dutch one: on X it is read from
// the keys themselves, whatever the layout is called, so French keyboards
// that are not AZERTY (Canadian, Swiss, bepo) count, and a French-named
// layout with US keys does not.
TEST_F(Hotkeys, AzertyIsDecidedFromTheKeysOfTheLayoutInUse) {
  if (!testsupport::toolAvailable("setxkbmap")) GTEST_SKIP() << "setxkbmap is not installed (x11-xkb-utils)";
  struct Row {
    const char* layout;
    const char* variant;
    bool azerty;
  } rows[] = {
      {"fr", "", true},      {"fr", "oss", true},   {"fr", "bepo", true},    {"fr", "us", false},
      {"be", "", true},      {"ch", "fr", true},    {"ca", "", true},        {"ca", "multix", true},
      {"ca", "eng", false},  {"ch", "", false},     {"us", "", false},       {"us", "intl", false},
      {"de", "", false},     {"it", "", false},     {"cz", "", false},       {"gb", "", false},
  };
  for (const Row& row : rows) {
    std::vector<std::string> command{"setxkbmap", row.layout};
    if (*row.variant) command.insert(command.end(), {"-variant", row.variant});
    ASSERT_EQ(testsupport::runCommand(command), 0) << row.layout << " " << row.variant;
    EXPECT_EQ(client_->isAZERTYKeyboard(), row.azerty) << row.layout << "(" << row.variant << ")";
  }
  ASSERT_EQ(testsupport::runCommand({"setxkbmap", "us"}), 0);
}

TEST_F(Hotkeys, AfterUnregisteringNothingFires) {
  RegisterDefaults();
  ASSERT_EQ(Press("ctrl+shift+m"), 8);
  client_->unregisterHotkey();
  for (unsigned id = 0; id < 10; ++id) EXPECT_EQ(services().shortcut(id), nullptr);
  for (const char* sequence : kDefaults) EXPECT_TRUE(Silent(XdotoolKeys(sequence))) << sequence;
  // Registered again, they work again.
  RegisterDefaults();
  EXPECT_EQ(Press("ctrl+shift+m"), 8);
}

TEST_F(Hotkeys, RegistrationRules) {
  client_->registerHotkey(10, "Ctrl+Shift+Q");
  EXPECT_TRUE(Silent("ctrl+shift+q")) << "numbers above 9 are ignored";
  client_->registerHotkey(3, " ");
  EXPECT_EQ(services().shortcut(3), nullptr) << "a blank sequence binds nothing";

  client_->registerHotkey(3, "Ctrl+Alt+1");
  GlobalShortcut* first = services().shortcut(3);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Press("ctrl+alt+1"), 3);
  client_->registerHotkey(3, "Ctrl+Shift+F5");
  EXPECT_NE(services().shortcut(3), nullptr);
  EXPECT_EQ(Press("ctrl+shift+F5"), 3);
  EXPECT_TRUE(Silent("ctrl+alt+1")) << "the replaced sequence is let go";
  // registerHotkey() again and again: still one report per press.
  client_->registerHotkey();
  client_->registerHotkey();
  EXPECT_EQ(Press("ctrl+shift+F5"), 3);
}

// The extended display on a server without a spare output: not switched on,
// and the user is offered the driver.
TEST_F(Hotkeys, ExtendedDisplayWithoutASpareOutputOffersTheDriver) {
  QSignalSpy downloads(client_.get(), &ClientEngine::downloadFile);
  EXPECT_FALSE(client_->activateExtendDisplay(true));
  ASSERT_EQ(downloads.count(), 1);
  EXPECT_EQ(downloads.at(0).at(0).toInt(), ClientInfo::DOWNLOAD_EXTEND_DISPLAY_DRIVER);
}

TEST_F(Hotkeys, ASequenceWithoutAKeyIsNotValid) {
  GlobalShortcut none(QKeySequence(Qt::Key_LaunchMedia));
  EXPECT_FALSE(none.isValid());
  EXPECT_FALSE(none.error().isEmpty());
  GlobalShortcut empty{QKeySequence()};
  EXPECT_FALSE(empty.isValid());
}

}  // namespace

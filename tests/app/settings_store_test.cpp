// The settings store, its start-up defaults and the file on disk, read back
// with Python's configparser.

#include "app/app_paths.h"
#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "app/startup_defaults.h"
#include "app/support/app_test_support.h"

#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace {

using namespace app_test;
using testsupport::readFile;
using testsupport::writeFile;

// The file's sections read by configparser (names kept as written, no
// interpolation), as "section/key" -> text.
std::map<std::string, std::string> readWithConfigparser(const std::string& path)
{
    // strict=False makes configparser accept a repeated section or key instead of raising an
    // error. Name and value are separated by a tab in the output, because a value may itself
    // contain "=" or a colon.
    static const char* script = R"(
import configparser, sys
c = configparser.RawConfigParser(strict=False)
c.optionxform = str
c.read(sys.argv[1])
for s in c.sections():
    for k, v in c.items(s):
        print(s + '/' + k + '\t' + v)
)";
    const auto result = runPython(script, {path});
    // EXPECT_EQ and not ASSERT_EQ, since the function returns a value. After a failure the map may
    // be empty, and the caller's own checks then fail as well.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::map<std::string, std::string> values;
    // An empty prefix matches every line of the output.
    for (const std::string& line : linesStartingWith(result.out, "")) {
        // Only the first tab separates: "General/APP_VERSION", tab, "9.9.9" becomes that key with
        // the value "9.9.9". Lines without a tab are passed over.
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            values[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return values;
}

// The probe under the program's own name: the settings file is named after
// the program up to its first dot.
std::string programCopy(const ScratchHome& home)
{
    // Up to its first dot this name is "lumacast", so the program works with lumacast.conf.
    const std::string copy = home.file("lumacast.probe");
    // ASSERT macros cannot be used in a function that returns a value, so a failed copy is
    // reported as an empty path, which the callers check before they go on.
    if (testsupport::runCommand({"cp", probePath(), copy}) != 0)
        return std::string();
    return copy;
}

// Starts the program twice in one home. The first start is checked against the complete file, its
// permissions, the order of the engine calls and the favourites file; the second must leave all
// stored values as they are.
TEST(SettingsFile, FirstStartStoresExactlyTheseTextsReadableByItsUserOnly)
{
    ScratchHome home;
    const std::string program = programCopy(home);
    ASSERT_FALSE(program.empty());
    const auto run = runProbe(home, {"startup"}, {}, program);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::string file = home.configFolder() + "/Velto/lumacast.conf";
    EXPECT_EQ(linesStartingWith(run.out, "settings "), std::vector<std::string>{file});
    auto values = readWithConfigparser(file);
    // Checked before the entry is read, because operator[] would quietly add a missing one.
    ASSERT_EQ(values.count("General/Uuid"), 1u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"))
                    .match(QString::fromStdString(values["General/Uuid"]))
                    .hasMatch())
        << values["General/Uuid"];
    // The identifier differs from one installation to the next. Its form has been checked, so it
    // is taken out and the rest can be compared as a whole map.
    values.erase("General/Uuid");
    // The complete list, not a selection: a setting left at its default is not written, and an
    // additional key makes the comparison fail. QSettings puts keys without a group under
    // [General]. RESET_REMOTE_CONTROL records that remote control has been switched off once.
    const std::map<std::string, std::string> expected = {
        {"General/APP_VERSION", "9.9.9"},
        {"General/FAVORITE_FILE_PATH", home.dataFolder() + "/favorite.xml"},
        {"General/LOGIN_USER_NAME", "probe-user"},
        {"General/RESET_REMOTE_CONTROL", "true"},
        {"General/ENABLE_REMOTE_CONTROL", "false"},
        {"General/REMOTE_CONTROL_ALLOW_MOUSE_AND_TOUCH", "false"},
        {"General/REMOTE_CONTROL_ALLOW_KEYBOARD", "false"},
    };
    EXPECT_EQ(values, expected);
    // Only the user may read or write the file, and only the user may enter the folder, whatever
    // the umask of the session was.
    EXPECT_EQ(fileMode(file), 0600);
    EXPECT_EQ(fileMode(home.configFolder() + "/Velto"), 0700);

    // The calls into the engine, in the start-up's order; the PC is muted,
    // hot keys are registered and the automatic update check runs.
    const std::vector<std::string> calls = {
        "engine.getUserName",      "setUserName probe-user", "setAudioProjecton 1",    "setWebSlide 1",
        "setTabwing 0 code-length 0", "setRemoteControl 0 0 0", "getUpdateInfo",       "isToken",
        "checkForUpdate 0",        "mutePC 1",               "registerHotkey",         "setKeepAspectRatio 1",
        "setUoIPFlag 0",           "enableRoomvia 1"};
    // The vectors are compared in order, so a missing, additional or moved step fails. For the
    // tablet code the probe prints the length, not the code itself.
    EXPECT_EQ(linesStartingWith(run.out, "call "), calls);

    EXPECT_EQ(readFile(home.dataFolder() + "/favorite.xml"),
              "<?xml version='1.0' encoding='UTF-8'?>\n<Favorites>\n</Favorites>");
    // With --noout xmllint only parses, and its exit code of 0 says that the file is well-formed
    // XML.
    EXPECT_EQ(testsupport::runCommand({"xmllint", "--noout", home.dataFolder() + "/favorite.xml"}), 0);

    // The second start keeps the installation's identifier and changes nothing else.
    const std::string uuid = readWithConfigparser(file)["General/Uuid"];
    const auto again = runProbe(home, {"startup"}, {}, program);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    auto second = readWithConfigparser(file);
    // An identifier made anew at each start would still have the right form, so the second start
    // is compared with the value read after the first.
    EXPECT_EQ(second["General/Uuid"], uuid);
    second.erase("General/Uuid");
    EXPECT_EQ(second, expected);
    // The user name is the stored one now.
    EXPECT_EQ(linesStartingWith(again.out, "call "), std::vector<std::string>(calls.begin() + 1, calls.end()));
    EXPECT_EQ(fileMode(file), 0600);
}

// The reset depends on whether RESET_REMOTE_CONTROL is stored, not on the version. The first start
// finds no such key, turns the three settings off and stores it; the later start finds it and
// takes the user's values as they are.
TEST(SettingsFile, RemoteControlIsResetOnceThenTheUsersChoiceHolds)
{
    ScratchHome home;
    const std::string program = programCopy(home);
    ASSERT_FALSE(program.empty());
    const std::string file = home.configFolder() + "/Velto/lumacast.conf";
    // A user of an older version, who had remote control on (the file written
    // by another program, readable by all).
    ASSERT_EQ(testsupport::runCommand({"mkdir", "-p", home.configFolder() + "/Velto"}), 0);
    // All three remote control settings are on and RESET_REMOTE_CONTROL is absent, which is what
    // makes the next start reset them. The path and the user name are there to show that the reset
    // touches nothing else.
    ASSERT_TRUE(writeFile(file,
                          "[General]\nAPP_VERSION=0.0.1\nENABLE_REMOTE_CONTROL=true\n"
                          "REMOTE_CONTROL_ALLOW_MOUSE_AND_TOUCH=true\nREMOTE_CONTROL_ALLOW_KEYBOARD=true\n"
                          "FAVORITE_FILE_PATH=/elsewhere/favorite.xml\nLOGIN_USER_NAME=alice\n"));
    // Deliberately readable by everybody, so that the check for 0600 below shows the program
    // tightening an existing file and not merely creating new ones privately.
    chmod(file.c_str(), 0644);

    auto run = runProbe(home, {"startup"}, {}, program);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto values = readWithConfigparser(file);
    EXPECT_EQ(values["General/RESET_REMOTE_CONTROL"], "true");
    EXPECT_EQ(values["General/ENABLE_REMOTE_CONTROL"], "false");
    EXPECT_EQ(values["General/REMOTE_CONTROL_ALLOW_MOUSE_AND_TOUCH"], "false");
    EXPECT_EQ(values["General/REMOTE_CONTROL_ALLOW_KEYBOARD"], "false");
    // An older version's file keeps its favourites path; the version is the running one.
    EXPECT_EQ(values["General/FAVORITE_FILE_PATH"], "/elsewhere/favorite.xml");
    EXPECT_EQ(values["General/APP_VERSION"], "9.9.9");
    EXPECT_EQ(values["General/LOGIN_USER_NAME"], "alice");
    EXPECT_EQ(fileMode(file), 0600);
    auto calls = linesStartingWith(run.out, "call ");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "setRemoteControl 0 0 0"), calls.end());
    // A user name is stored, so the engine must not be asked for one.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "engine.getUserName"), calls.end());

    // The user switches it on again: later starts leave it on.
    for (const char* key : {"ENABLE_REMOTE_CONTROL", "REMOTE_CONTROL_ALLOW_MOUSE_AND_TOUCH",
                            "REMOTE_CONTROL_ALLOW_KEYBOARD"})
        ASSERT_EQ(runProbe(home, {"set", key, "true"}, {}, program).exitCode, 0);
    run = runProbe(home, {"startup"}, {}, program);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    calls = linesStartingWith(run.out, "call ");
    // The engine gets the three stored values, not just the file: "1 1 1" means that each of the
    // settings set above arrived as true.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "setRemoteControl 1 1 1"), calls.end());
    values = readWithConfigparser(file);
    EXPECT_EQ(values["General/ENABLE_REMOTE_CONTROL"], "true");
    EXPECT_EQ(values["General/REMOTE_CONTROL_ALLOW_KEYBOARD"], "true");
}

// The part before the first dot is "lumacast_", underscore included, so the file is
// lumacast_.conf. The folder comes from the XDG_CONFIG_HOME given to this run, not from the home's
// usual configuration folder.
TEST(SettingsFile, FolderFollowsXdgConfigHomeAndProgramBaseName)
{
    ScratchHome home;
    // A renamed copy carrying an address keeps the name up to the first dot.
    const std::string copy = home.file("lumacast_.192.168.0.10");
    ASSERT_EQ(testsupport::runCommand({"cp", probePath(), copy}), 0);
    const std::string config = home.file("elsewhere");
    const auto run = runProbe(home, {"set", "DEFAULT_DEVICE_LIST", "Favorites"}, {{"XDG_CONFIG_HOME", config}}, copy);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string file = config + "/Velto/lumacast_.conf";
    EXPECT_EQ(readWithConfigparser(file)["General/DEFAULT_DEVICE_LIST"], "Favorites");
    EXPECT_EQ(fileMode(file), 0600);
}

// A start-up step target that records what is called.
class RecordingTarget : public StartupSettingsTarget {
public:
    // The answers this target gives when asked. Each case sets all three before the start-up steps
    // run; the initial values describe an ordinary start without a token, with a working extended
    // display and without the driver.
    bool token = false, extendOk = true, uoipDriver = false;
    // One text per call, in the order of the calls. The format has to match the expected texts of
    // the cases exactly, spaces included.
    std::vector<std::string> calls;

    // The comma operator records the call first and then yields the answer. The other methods that
    // return a value work the same way.
    QString getUserName() override { return record("engine.getUserName"), QStringLiteral("engine-user"); }
    void setUserName(const QString& name) override { record("setUserName " + name.toStdString()); }
    void setAudioProjecton(bool on) override { record("setAudioProjecton", on); }
    void setWebSlide(bool on) override { record("setWebSlide", on); }
    void setTabwing(bool on, const QString& code) override
    {
        // The code follows the flag and a space, so a call without a code ends in that space:
        // "setTabwing 0 ". The expected texts contain it too.
        record("setTabwing " + std::string(on ? "1 " : "0 ") + code.toStdString());
    }
    void setRemoteControl(bool a, bool b, bool c) override
    {
        // The three flags are written in the order of the parameters, for example
        // "setRemoteControl 1 1 0".
        record("setRemoteControl " + std::string(a ? "1" : "0") + (b ? " 1" : " 0") + (c ? " 1" : " 0"));
    }
    void getUpdateInfo() override { record("getUpdateInfo"); }
    bool isToken() override { return record("isToken"), token; }
    void checkForUpdate(bool asked) override { record("checkForUpdate", asked); }
    bool activateExtendDisplay(bool on) override { return record("activateExtendDisplay", on), extendOk; }
    void mutePC(bool on) override { record("mutePC", on); }
    void setKeepAspectRatio(bool on) override { record("setKeepAspectRatio", on); }
    void setUoIPFlag(bool on) override { record("setUoIPFlag", on); }
    void registerHotkey() override { record("registerHotkey"); }
    bool haveUoIPDriver() override { return record("haveUoIPDriver"), uoipDriver; }
    void enableRoomvia(bool on) override { record("enableRoomvia", on); }

private:
    void record(const std::string& call) { calls.push_back(call); }
    // Adds " 1" or " 0" to the name, so record("mutePC", true) gives "mutePC 1". Calls without a
    // flag use the overload above.
    void record(const std::string& call, bool on) { calls.push_back(call + (on ? " 1" : " 0")); }
};

// One start-up: what is stored beforehand, how the target answers, which calls must follow and
// what the store holds afterwards.
struct DefaultsCase {
    const char* name;
    std::map<QString, QString> stored;  // before the start
    // Copied into the target. A token start makes no update check, a failed activation turns
    // ENABLE_EXTEND_DISPLAY off in the store, and a missing driver does the same to ENABLE_UOIP.
    bool token, extendOk, uoipDriver;
    std::vector<std::string> calls;
    // Only the listed keys are checked. Absence matters because a default that was merely used
    // must not be written, as with ENABLE_REMOTE_CONTROL in the token case.
    std::map<QString, QString> after;  // "-" for absent
};

// Calls loadDefaultSetting() directly with a prepared store and a recording target, so that the
// answers of the engine can be varied, which the tests running the whole program do not do.
TEST(LoadDefaultSetting, StepsInOrderForEachSituation)
{
    // Every case stores RESET_REMOTE_CONTROL, so the one-time reset stays out of the way. Remote
    // control then counts as on when nothing is stored, and its two companions as off:
    // "setRemoteControl 1 0 0". The driver is asked for only when ENABLE_UOIP is on. In the last
    // case Qt's rule for texts applies: "False" and "0" are false, "TRUE" and "1" are true, hence
    // "setWebSlide 0" and "mutePC 1", while the stored "False" stays as written.
    const DefaultsCase cases[] = {
        {"settings of a user who changed everything",
         {{"RESET_REMOTE_CONTROL", "true"}, {"LOGIN_USER_NAME", "bob"}, {"ENABLE_AUDIO_MIRRORING", "false"},
          {"ENABLE_WEB_SLIDE", "false"}, {"ENABLE_TABWING", "true"}, {"TABWING_CODE", "4711"},
          {"ENABLE_REMOTE_CONTROL", "true"}, {"REMOTE_CONTROL_ALLOW_MOUSE_AND_TOUCH", "true"},
          {"SOFTWARE_UPDATE", "false"}, {"MUTE_LOCAL_VOLUME", "false"}, {"ENABLE_HOTKEY", "false"},
          {"KEEP_ASPECT_RATIO", "false"}, {"FAVORITE_FILE_PATH", "/x/f.xml"}},
         false, true, false,
         {"setUserName bob", "setAudioProjecton 0", "setWebSlide 0", "setTabwing 1 4711", "setRemoteControl 1 1 0",
          "getUpdateInfo", "isToken", "setKeepAspectRatio 0", "setUoIPFlag 0", "enableRoomvia 1"},
         {{"FAVORITE_FILE_PATH", "/x/f.xml"}, {"LOGIN_USER_NAME", "bob"}, {"SOFTWARE_UPDATE", "false"}}},
        {"token launch: no automatic update check",
         {{"RESET_REMOTE_CONTROL", "true"}, {"MUTE_LOCAL_VOLUME", "false"}, {"ENABLE_HOTKEY", "false"}},
         true, true, false,
         {"engine.getUserName", "setUserName engine-user", "setAudioProjecton 1", "setWebSlide 1", "setTabwing 0 ",
          "setRemoteControl 1 0 0", "getUpdateInfo", "isToken", "setKeepAspectRatio 1", "setUoIPFlag 0",
          "enableRoomvia 1"},
         {{"ENABLE_REMOTE_CONTROL", "-"}, {"SOFTWARE_UPDATE", "-"}}},
        {"extended display that cannot be activated any more",
         {{"RESET_REMOTE_CONTROL", "true"}, {"LOGIN_USER_NAME", "u"}, {"ENABLE_EXTEND_DISPLAY", "true"},
          {"SOFTWARE_UPDATE", "false"}, {"MUTE_LOCAL_VOLUME", "false"}, {"ENABLE_HOTKEY", "false"}},
         false, false, false,
         {"setUserName u", "setAudioProjecton 1", "setWebSlide 1", "setTabwing 0 ", "setRemoteControl 1 0 0",
          "getUpdateInfo", "isToken", "activateExtendDisplay 1", "setKeepAspectRatio 1", "setUoIPFlag 0",
          "enableRoomvia 1"},
         {{"ENABLE_EXTEND_DISPLAY", "false"}}},
        {"extended display activated",
         {{"RESET_REMOTE_CONTROL", "true"}, {"LOGIN_USER_NAME", "u"}, {"ENABLE_EXTEND_DISPLAY", "true"},
          {"SOFTWARE_UPDATE", "false"}, {"MUTE_LOCAL_VOLUME", "false"}, {"ENABLE_HOTKEY", "false"}},
         false, true, false,
         {"setUserName u", "setAudioProjecton 1", "setWebSlide 1", "setTabwing 0 ", "setRemoteControl 1 0 0",
          "getUpdateInfo", "isToken", "activateExtendDisplay 1", "setKeepAspectRatio 1", "setUoIPFlag 0",
          "enableRoomvia 1"},
         {{"ENABLE_EXTEND_DISPLAY", "true"}}},
        {"USB over IP without its driver",
         {{"RESET_REMOTE_CONTROL", "true"}, {"LOGIN_USER_NAME", "u"}, {"ENABLE_UOIP", "true"},
          {"SOFTWARE_UPDATE", "false"}, {"MUTE_LOCAL_VOLUME", "false"}, {"ENABLE_HOTKEY", "false"}},
         false, true, false,
         {"setUserName u", "setAudioProjecton 1", "setWebSlide 1", "setTabwing 0 ", "setRemoteControl 1 0 0",
          "getUpdateInfo", "isToken", "setKeepAspectRatio 1", "haveUoIPDriver", "setUoIPFlag 0", "enableRoomvia 1"},
         {{"ENABLE_UOIP", "false"}}},
        {"USB over IP with its driver",
         {{"RESET_REMOTE_CONTROL", "true"}, {"LOGIN_USER_NAME", "u"}, {"ENABLE_UOIP", "true"},
          {"SOFTWARE_UPDATE", "false"}, {"MUTE_LOCAL_VOLUME", "false"}, {"ENABLE_HOTKEY", "false"}},
         false, true, true,
         {"setUserName u", "setAudioProjecton 1", "setWebSlide 1", "setTabwing 0 ", "setRemoteControl 1 0 0",
          "getUpdateInfo", "isToken", "setKeepAspectRatio 1", "haveUoIPDriver", "setUoIPFlag 1", "enableRoomvia 1"},
         {{"ENABLE_UOIP", "true"}}},
        {"a text that is not exactly \"true\" is read as Qt reads a boolean",
         {{"RESET_REMOTE_CONTROL", "true"}, {"LOGIN_USER_NAME", "u"}, {"ENABLE_WEB_SLIDE", "False"},
          {"ENABLE_AUDIO_MIRRORING", "TRUE"}, {"SOFTWARE_UPDATE", "0"}, {"MUTE_LOCAL_VOLUME", "1"},
          {"ENABLE_HOTKEY", "false"}},
         false, true, false,
         {"setUserName u", "setAudioProjecton 1", "setWebSlide 0", "setTabwing 0 ", "setRemoteControl 1 0 0",
          "getUpdateInfo", "isToken", "mutePC 1", "setKeepAspectRatio 1", "setUoIPFlag 0", "enableRoomvia 1"},
         {{"ENABLE_WEB_SLIDE", "False"}}},
    };
    for (const DefaultsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Home and store are new for each case; a value left over from the case before would
        // change which steps are taken.
        ScratchHome home;
        SettingsStore settings(QStringLiteral("defaults"));
        // writeText() puts the exact text into the store, which the case with "False", "TRUE", "0"
        // and "1" depends on.
        for (const auto& [key, value] : c.stored)
            settings.writeText(key, value);
        RecordingTarget target;
        target.token = c.token;
        target.extendOk = c.extendOk;
        target.uoipDriver = c.uoipDriver;
        loadDefaultSetting(settings, &target);
        // Equal only when the same calls came in the same order, so a step that should have been
        // skipped fails the case as well.
        EXPECT_EQ(target.calls, c.calls);
        for (const auto& [key, value] : c.after) {
            // The dash means that the key must not exist, which is different from a key with an
            // empty text.
            if (value == QLatin1String("-")) {
                EXPECT_FALSE(settings.contains(key)) << key.toStdString();
            } else {
                EXPECT_EQ(settings.readText(key), value) << key.toStdString();
            }
        }
    }
}

// A null target is allowed. The function still writes its log line but returns without storing
// anything, so neither the remote control reset nor a favourites path ends up in the file.
TEST(LoadDefaultSetting, WithoutAnEngineNothingIsStored)
{
    ScratchHome home;
    SettingsStore settings(QStringLiteral("noengine"));
    const size_t mark = AppLogLines::instance().mark();
    loadDefaultSetting(settings, nullptr);
    EXPECT_TRUE(AppLogLines::instance().saidSince(mark, "Controller::loadDefaultSetting"));
    // Looks through a QSettings object of its own at the store's file, independent of the store's
    // methods.
    EXPECT_TRUE(QSettings(settings.fileName(), QSettings::IniFormat).allKeys().isEmpty());
}

// ensureFavoritesFile() has two jobs here: choose and store the default path when the stored one
// is empty, and create the file only if there is none.
TEST(LoadDefaultSetting, EmptyFavouritesPathIsReplacedAndAnExistingFileKept)
{
    ScratchHome home;
    SettingsStore settings(QStringLiteral("favourites"));
    // As after "Restore Defaults": the empty text.
    settings.setSettingsValue(QStringLiteral("FAVORITE_FILE_PATH"), QString(QLatin1String("")));
    ASSERT_EQ(testsupport::runCommand({"mkdir", "-p", home.dataFolder()}), 0);
    // Contains one device, so it differs from the empty list a first start writes. Overwriting it
    // would lose the user's favourites, and the byte comparison at the end would show that.
    const std::string existing =
        "<?xml version='1.0' encoding='UTF-8'?>\n<Favorites>\n    <Device>\n        <Name>A</Name>\n"
        "        <IP>1.2.3.4</IP>\n        <Type>Lumacast</Type>\n    </Device>\n</Favorites>\n";
    ASSERT_TRUE(writeFile(home.dataFolder() + "/favorite.xml", existing));
    // The path is returned and also stored; the next check makes sure that both are the same.
    EXPECT_EQ(ensureFavoritesFile(settings).toStdString(), home.dataFolder() + "/favorite.xml");
    EXPECT_EQ(settings.readText(QStringLiteral("FAVORITE_FILE_PATH")).toStdString(), home.dataFolder() + "/favorite.xml");
    EXPECT_EQ(readFile(home.dataFolder() + "/favorite.xml"), existing);
}

// Follows one value through three stages: as handed in, as text in the file, and as read back. The
// last can have another type than the first.
struct ValueCase {
    const char* name;
    QVariant written;
    std::string fileText;  // as configparser reads it
    QVariant read;         // what getSettingsValue gives
};

TEST(SettingsStore, EverythingIsStoredAsTextAndOnlyExactBooleanTextsReadAsBooleans)
{
    ScratchHome home;
    // The original type is not kept. The boolean true and the text "true" are the same text in the
    // file and both come back as a boolean, while "True" remains a text. The number 5 returns as
    // the text "5", and 2.0 is stored as "2" without decimals.
    const ValueCase cases[] = {
        {"boolean true", QVariant(true), "true", QVariant(true)},
        {"boolean false", QVariant(false), "false", QVariant(false)},
        {"the text true", QVariant(QStringLiteral("true")), "true", QVariant(true)},
        {"other letter case stays a text", QVariant(QStringLiteral("True")), "True", QVariant(QStringLiteral("True"))},
        {"a number", QVariant(5), "5", QVariant(QStringLiteral("5"))},
        {"a number from the QML", QVariant(2.0), "2", QVariant(QStringLiteral("2"))},
        {"a text", QVariant(QStringLiteral("Ctrl+Shift+P")), "Ctrl+Shift+P", QVariant(QStringLiteral("Ctrl+Shift+P"))},
        {"the empty text", QVariant(QString(QLatin1String(""))), "", QVariant(QString(QLatin1String("")))},
    };
    SettingsStore settings(QStringLiteral("values"));
    // An invalid QVariant stands for a key without a value. An empty text that was stored is a
    // valid one, as the last case shows.
    EXPECT_FALSE(settings.getSettingsValue(QStringLiteral("NEVER_WRITTEN")).isValid());
    int i = 0;
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own key, KEY_0 to KEY_7, so a value that failed to be written cannot
        // be covered by the one before.
        const QString key = QStringLiteral("KEY_%1").arg(i++);
        settings.setSettingsValue(key, c.written);
        const QVariant read = settings.getSettingsValue(key);
        // Comparing two QVariants may convert one to the type of the other, so equal values alone
        // would not prove that a boolean came back as a boolean.
        EXPECT_EQ(read.type(), c.read.type());
        EXPECT_EQ(read, c.read);
        // The store is still open here, so this also shows that a value is on the disk once
        // setSettingsValue() has returned.
        EXPECT_EQ(readWithConfigparser(settings.fileName().toStdString())["General/" + key.toStdString()], c.fileText);
    }
}

// Qt's message handler is a plain function without a place for user data, so the target vector is
// reached through this pointer. While it is null, captureMessage() drops the message.
std::vector<std::string>* capturedMessages = nullptr;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (capturedMessages)
        capturedMessages->push_back(text.toStdString());
}

// Collects the messages Qt prints while two settings are written. The code must not appear in
// them, although the name of its key does; for an ordinary setting the value may be printed.
TEST(SettingsStore, TheTabletCodeNeverReachesTheDebugOutput)
{
    ScratchHome home;
    SettingsStore settings(QStringLiteral("secret"));
    std::vector<std::string> messages;
    // The order matters: the pointer is set before the handler is installed and cleared only after
    // the previous handler is back. The vector is local, so the pointer must not outlast this
    // test.
    capturedMessages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    settings.setSettingsValue(QStringLiteral("TABWING_CODE"), QStringLiteral("4711"));
    settings.setSettingsValue(QStringLiteral("LOGIN_USER_NAME"), QStringLiteral("carol"));
    // Put back before the checks, so that messages caused by them go their normal way again.
    qInstallMessageHandler(previous);
    capturedMessages = nullptr;
    // These two flags guard against an empty capture. If no message had been recorded, the search
    // for the code would find nothing and prove nothing.
    bool namedKey = false, namedUser = false;
    for (const std::string& message : messages) {
        EXPECT_EQ(message.find("4711"), std::string::npos) << message;
        namedKey = namedKey || message.find("TABWING_CODE") != std::string::npos;
        namedUser = namedUser || message.find("carol") != std::string::npos;
    }
    EXPECT_TRUE(namedKey);
    EXPECT_TRUE(namedUser);
    // Only the output leaves the code out; the store keeps it completely.
    EXPECT_EQ(settings.readText(QStringLiteral("TABWING_CODE")), QStringLiteral("4711"));
}

// Opens the same settings file twice, as two starts with different versions would. The first finds
// no earlier settings, the second finds those of the first.
TEST(SettingsStore, VersionAndIdentifierAtConstruction)
{
    ScratchHome home;
    QString uuid;
    {
        SettingsStore first(QStringLiteral("construct"));
        // With no settings stored yet, this also creates FAVORITE_FILE_PATH with an empty text,
        // which the two checks below tell from a missing key.
        first.storeAppVersion(QStringLiteral("2.0"));
        EXPECT_TRUE(first.contains(QStringLiteral("FAVORITE_FILE_PATH")));
        EXPECT_EQ(first.readText(QStringLiteral("FAVORITE_FILE_PATH")), QString());
        EXPECT_EQ(first.readText(QStringLiteral("APP_VERSION")), QStringLiteral("2.0"));
        uuid = first.ensureUuid();
        // 32 hexadecimal digits, four hyphens and the two braces make 38 characters.
        EXPECT_EQ(uuid.size(), 38);
        EXPECT_TRUE(uuid.startsWith(QLatin1Char('{')) && uuid.endsWith(QLatin1Char('}')));
        // Gives the second part something to lose: had the new version emptied the path again,
        // this value would be gone.
        first.setSettingsValue(QStringLiteral("FAVORITE_FILE_PATH"), QStringLiteral("/f.xml"));
    }
    // The first store has been destroyed at the end of its block, so these values come from what
    // it left behind, not from an object still in use.
    SettingsStore second(QStringLiteral("construct"));
    second.storeAppVersion(QStringLiteral("2.1"));
    EXPECT_EQ(second.readText(QStringLiteral("FAVORITE_FILE_PATH")), QStringLiteral("/f.xml"));
    EXPECT_EQ(second.readText(QStringLiteral("APP_VERSION")), QStringLiteral("2.1"));
    EXPECT_EQ(second.ensureUuid(), uuid);
}

// A file with one line that is no setting. The store reports it and saves the original bytes
// beside it, but still uses the lines it can read, and stays writable.
TEST(SettingsStore, AnUnreadableFileGivesDefaultsAndItsContentIsKept)
{
    ScratchHome home;
    const std::string folder = home.configFolder() + "/Velto";
    ASSERT_EQ(testsupport::runCommand({"mkdir", "-p", folder}), 0);
    const std::string file = folder + "/broken.conf";
    const std::string content = "[General]\nENABLE_HOTKEY=false\nthis line is no setting\n";
    ASSERT_TRUE(writeFile(file, content));
    SettingsStore settings(QStringLiteral("broken"));
    EXPECT_TRUE(settings.hadUnreadableFile());
    // The copy is made while the store is being constructed, before any write could replace the
    // original content. It is as private as the settings file itself.
    EXPECT_EQ(readFile(file + ".unreadable"), content);
    EXPECT_EQ(fileMode(file + ".unreadable"), 0600);
    // The second argument is the value used when the key is missing. Here it is true, so the false
    // can only come from the readable line of the file; the next key is missing and gives its
    // default.
    EXPECT_FALSE(settings.readBool(QStringLiteral("ENABLE_HOTKEY"), true));
    EXPECT_TRUE(settings.readBool(QStringLiteral("MUTE_LOCAL_VOLUME"), true));
    settings.setSettingsValue(QStringLiteral("MUTE_LOCAL_VOLUME"), false);
    // Python can read the file again after the write, so the broken line does not stand in the way
    // of new settings.
    EXPECT_EQ(readWithConfigparser(file)["General/MUTE_LOCAL_VOLUME"], "false");

    // Bytes that are no text at all.
    ASSERT_TRUE(writeFile(folder + "/binary.conf", std::string("\x00\xff\x10[[[==\n\x01", 10)));
    SettingsStore binary(QStringLiteral("binary"));
    // The store is constructed without trouble and simply has no value for the key.
    EXPECT_FALSE(binary.getSettingsValue(QStringLiteral("ENABLE_HOTKEY")).isValid());
}

TEST(AppPaths, LogFolderIsPerUserAndPrivate)
{
    ScratchHome home;
    const std::string expected = home.home() + "/.cache/Velto/lumacast/log";
    // Asking for the folder also creates it: the test has not made it, yet its mode is checked
    // below.
    EXPECT_EQ(AppPaths::logFolder().toStdString(), expected);
    EXPECT_EQ(AppPaths::logFilePath().toStdString(), expected + "/log.dat");
    EXPECT_EQ(fileMode(expected), 0700);
    // The folder above is checked too, because one made on the way with the usual permissions
    // would let others list what is in it.
    EXPECT_EQ(fileMode(home.home() + "/.cache/Velto"), 0700);

    // Without XDG_CACHE_HOME: under HOME.
    unsetenv("XDG_CACHE_HOME");
    // The expected path stays the same because the default cache folder is .cache under HOME,
    // which is where the scratch home has it.
    EXPECT_EQ(AppPaths::logFolder().toStdString(), expected);
}

TEST(AppPaths, RuntimeFolderIsOnlyOneNobodyElseCanEnter)
{
    ScratchHome home;
    // Sets the mode explicitly, so the result does not depend on the umask the folder was made
    // with.
    chmod(home.runtimeFolder().c_str(), 0700);
    EXPECT_EQ(AppPaths::runtimeFolder().toStdString(), home.runtimeFolder());

    // A runtime folder others may enter is not used; the per-user fallback is.
    chmod(home.runtimeFolder().c_str(), 0755);
    // The name ends in the effective user id, so that two users on one machine do not compete for
    // the same folder.
    const std::string fallback = "/tmp/lumacast-runtime-" + std::to_string(geteuid());
    EXPECT_EQ(AppPaths::runtimeFolder().toStdString(), fallback);
    EXPECT_EQ(fileMode(fallback), 0700);
    unsetenv("XDG_RUNTIME_DIR");
    // A missing variable leads to the same place as a folder that was refused.
    EXPECT_EQ(AppPaths::runtimeFolder().toStdString(), fallback);
}

// Without a runtime folder of the session, the per-user folder in the
// temporary folder is used only when it is this user's and open to nobody
// else; one that another user (or a link, or lax permissions) got there
// first is left alone and a folder in the user's own cache is taken, or,
// when even that cannot be had, a fresh private one. The log says so.
TEST(AppPaths, AFallbackRuntimeFolderThatSomeoneElseCouldClaimIsNeverUsed)
{
    ScratchHome home;
    unsetenv("XDG_RUNTIME_DIR");
    // runtimeFolderIn() takes the base folder as an argument, so the hostile situations below can
    // be set up in a scratch folder instead of the real /tmp.
    testsupport::ScratchDir tmp("runtime-base");
    const QString base = QString::fromStdString(tmp.path());
    const std::string usual = tmp.path() + "/lumacast-runtime-" + std::to_string(geteuid());
    const std::string cached = home.home() + "/.cache/Velto/lumacast/runtime";
    QString why;
    EXPECT_EQ(AppPaths::runtimeFolderIn(base, &why).toStdString(), usual);
    EXPECT_EQ(fileMode(usual), 0700);
    // The note stays empty as long as the usual folder is taken; it has something to say only
    // after a refusal.
    EXPECT_TRUE(AppPaths::runtimeFolderNote().isEmpty());

    // Open to others: whatever they put inside meanwhile is not trusted.
    chmod(usual.c_str(), 0777);
    // The folder still belongs to this user, so ownership alone is not enough: the open
    // permissions are a reason of their own to refuse it.
    EXPECT_EQ(AppPaths::runtimeFolderIn(base, &why).toStdString(), cached);
    EXPECT_EQ(fileMode(cached), 0700);
    // The note has to name both the folder that was refused and, in the check after the next, the
    // one used instead, so that the log explains an unexpected location.
    EXPECT_NE(AppPaths::runtimeFolderNote().indexOf(QString::fromStdString(usual)), -1)
        << AppPaths::runtimeFolderNote().toStdString();
    EXPECT_NE(AppPaths::runtimeFolderNote().indexOf(QString::fromStdString(cached)), -1);

    // A link in its place is not followed.
    rmdir(usual.c_str());
    const std::string elsewhere = tmp.file("elsewhere");
    // The link's target is an existing folder of the same user, so nothing but the link itself can
    // be the reason for refusing it.
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), usual.c_str()), 0);
    EXPECT_EQ(AppPaths::runtimeFolderIn(base, &why).toStdString(), cached);
    // The target keeps its 0755. Had the link been followed and the folder made private, the mode
    // would be 0700.
    EXPECT_EQ(fileMode(elsewhere), 0755);

    // Another user's folder (needs root to make one).
    uid_t uid;
    gid_t gid;
    std::string whyNot;
    // When no other user can be had, this part is left out. The link from above then stays in
    // place, so in either case the usual folder remains unusable for the last step.
    if (otherUser(&uid, &gid, &whyNot)) {
        // Removes only the link, not the folder it points to, and frees the name for the other
        // user's folder.
        unlink(usual.c_str());
        // The mode is the private 0700, so that only the owner is wrong in this situation.
        ASSERT_EQ(mkdir(usual.c_str(), 0700), 0);
        ASSERT_EQ(chown(usual.c_str(), uid, gid), 0);
        EXPECT_EQ(AppPaths::runtimeFolderIn(base, &why).toStdString(), cached);
    }

    // No cache folder to be had either: a fresh private folder.
    const std::string notAFolder = tmp.file("cache-file");
    // No folder can be created below an ordinary file. Both variables have to point to it, because
    // the cache folder falls back to HOME when XDG_CACHE_HOME does not serve.
    writeFile(notAFolder, "x");
    setenv("XDG_CACHE_HOME", notAFolder.c_str(), 1);
    setenv("HOME", notAFolder.c_str(), 1);
    const std::string fresh = AppPaths::runtimeFolderIn(base, &why).toStdString();
    // rfind() with position 0 tests for a prefix: the fresh folder is named like the usual one,
    // followed by a hyphen and a further part.
    EXPECT_EQ(fresh.rfind(usual + "-", 0), 0u) << fresh;
    EXPECT_EQ(fileMode(fresh), 0700);
    struct stat st {};
    // lstat() does not follow links, so a link to a folder would fail the check for a directory.
    ASSERT_EQ(lstat(fresh.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Kind, mode and owner are checked together; each of them alone would let one of the earlier
    // situations pass.
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_NE(AppPaths::runtimeFolderNote().indexOf(QStringLiteral("fresh")), -1)
        << AppPaths::runtimeFolderNote().toStdString();
    // The instance mark and the relay of one process meet in it.
    EXPECT_EQ(AppPaths::runtimeFolderIn(base, &why).toStdString(), fresh);
}

// Compares the two data folders with those of the scratch home, then the conversion of file URLs.
TEST(AppPaths, DataFoldersFollowXdgAndFileUrlsBecomeLocalPaths)
{
    ScratchHome home;
    EXPECT_EQ(AppPaths::applicationDataFolder().toStdString(), home.dataFolder());
    EXPECT_EQ(AppPaths::sharedDataFolder().toStdString(), home.sharedFolder());
    // A file URL loses its scheme, a plain path passes through unchanged, and the escape %20 in
    // the last check becomes a space, so the result can be handed to file functions directly.
    EXPECT_EQ(AppPaths::localPathOf(QStringLiteral("file:///home/a/f.xml")), QStringLiteral("/home/a/f.xml"));
    EXPECT_EQ(AppPaths::localPathOf(QStringLiteral("/home/a/f.xml")), QStringLiteral("/home/a/f.xml"));
    EXPECT_EQ(AppPaths::localPathOf(QStringLiteral("file:///tmp/a%20b.xml")), QStringLiteral("/tmp/a b.xml"));
}

} // namespace

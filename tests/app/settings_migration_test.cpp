// The one-time carry-over of older settings: orvelt.ini written by Python's
// configparser (also in a read-only shared folder), UserName.txt, the old
// settings tree, and sources that cannot be read.

#include "app/favorites_history.h"
#include "app/settings_migration.h"
#include "app/settings_store.h"
#include "app/support/app_test_support.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace app_test;
using testsupport::readFile;
using testsupport::writeFile;

// One row serves both directions: writeIni() writes oldName and oldValue into the old file, and
// the tests then look up key in the new store and expect stored. A changed mapping is therefore
// tested by changing one row.
struct Row {
    const char* oldName;   // entry of section "Orvelt"
    const char* oldValue;
    const char* key;
    const char* stored;    // the text the current store holds afterwards
};

// The mapping of the old INI file, one row per entry.
const Row kRows[] = {
    {"SendAudioDisplayOption", "false", "ENABLE_AUDIO_MIRRORING", "false"},
    {"BrowserSliders", "true", "ENABLE_WEB_SLIDE", "true"},
    {"Tabwing", "true", "ENABLE_TABWING", "true"},
    {"TabwingCode", "0815", "TABWING_CODE", "0815"},
    {"VirtualScreenFrame", "true", "SHOW_MIRRORING_ALERT", "true"},
    {"RemoteControlled", "true", "ENABLE_REMOTE_CONTROL", "true"},
    {"DiscoveryPage", "Favorites", "DEFAULT_DEVICE_LIST", "Favorites"},
    {"EnableHotKey", "false", "ENABLE_HOTKEY", "false"},
    {"Update", "false", "SOFTWARE_UPDATE", "false"},
    {"ExtendDisplay", "true", "ENABLE_EXTEND_DISPLAY", "true"},
    {"Magnifier", "true", "ENABLE_MAGNIFER", "true"},
    {"AspectRatioType", "TV", "KEEP_ASPECT_RATIO", "true"},
    {"MultipleSwitchQuestion", "false", "SHOW_MULTIPLE_SWITCH_QUESTION", "false"},
    {"UoIP", "true", "ENABLE_UOIP", "true"},
    {"AlwaysOnTop", "true", "APP_ALWAYS_ON_TOP", "true"},
    {"MutePC", "false", "MUTE_LOCAL_VOLUME", "false"},
    {"HotkeyPresentGlobalPause", "Ctrl+Alt+P", "HOTKEY_PLAY_PAUSE", "Ctrl+Alt+P"},
    {"HotkeyPresentStop", "Ctrl+Alt+S", "HOTKEY_STOP", "Ctrl+Alt+S"},
    {"HotkeyPresentFull", "Ctrl+Alt+F", "HOTKEY_FULL_SCREEN", "Ctrl+Alt+F"},
    {"HotkeyPresent1", "Ctrl+Alt+1", "HOTKEY_SPLIT1_SCREEN", "Ctrl+Alt+1"},
    {"HotkeyPresent2", "Ctrl+Alt+2", "HOTKEY_SPLIT2_SCREEN", "Ctrl+Alt+2"},
    {"HotkeyPresent3", "Ctrl+Alt+3", "HOTKEY_SPLIT3_SCREEN", "Ctrl+Alt+3"},
    {"HotkeyPresent4", "Ctrl+Alt+4", "HOTKEY_SPLIT4_SCREEN", "Ctrl+Alt+4"},
    {"HotkeyExtendScreen", "Ctrl+Alt+E", "HOTKEY_EXTEND_DISPLAY", "Ctrl+Alt+E"},
    {"HotkeyVolumeMute", "Ctrl+Alt+M", "HOTKEY_MUTE_UNMUTE", "Ctrl+Alt+M"},
    {"HotkeyPresentAutoLayout", "Ctrl+Alt+A", "HOTKEY_AUTO_LAYOUT", "Ctrl+Alt+A"},
    {"FavoritePath", "/srv/favourites/favorite.xml", "FAVORITE_FILE_PATH", "/srv/favourites/favorite.xml"},
};

// Writes orvelt.ini with configparser: section "Orvelt" with every row (names
// as given, or lower-cased as configparser writes them by default), plus
// entries the mapping does not hold.
void writeIni(const std::string& path, bool lowerCaseNames, const std::string& overrides = "")
{
    // The rows become Python source text, one pair after the other: ('SendAudioDisplayOption',
    // 'false'),('BrowserSliders', 'true'), and so on. Nothing is escaped, so a row's name or value
    // must not contain a single quote or a backslash.
    std::string entries;
    for (const Row& row : kRows)
        entries += std::string("('") + row.oldName + "', '" + row.oldValue + "'),";
    // RawConfigParser lower-cases option names unless optionxform is replaced, hence the optional
    // line. The overrides run after the section is filled, so they can replace a row's value. The
    // section "Elsewhere" repeats two mapped names with the opposite values
    // (SendAudioDisplayOption and Update are "false" in "Orvelt"), so a reader that ignores
    // sections would be noticed. NotMapped also closes the list after the last row's comma.
    const std::string script =
        "import configparser, sys\n"
        "c = configparser.RawConfigParser()\n" +
        std::string(lowerCaseNames ? "" : "c.optionxform = str\n") +
        "c['Orvelt'] = dict([" + entries + "('NotMapped', 'x')])\n" + overrides +
        "c['Elsewhere'] = {'SendAudioDisplayOption': 'true', 'Update': 'true'}\n"
        "with open(sys.argv[1], 'w') as f:\n"
        "    c.write(f)\n";
    // The path goes in as an argument, not as part of the script text, so it needs no quoting for
    // Python.
    const auto result = runPython(script, {path});
    // ASSERT_EQ works only in a function returning void. A failure here leaves this helper, is
    // recorded, and the calling test carries on.
    ASSERT_EQ(result.exitCode, 0) << result.err;
}

// Reads back what another process has written. QSettings gives the keys of the [General] section
// without a prefix, so the map can be asked with the bare names of kRows.
std::map<std::string, std::string> storedValues(const std::string& file)
{
    QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
    std::map<std::string, std::string> values;
    for (const QString& key : settings.allKeys())
        values[key.toStdString()] = settings.value(key).toString().toStdString();
    return values;
}

// Runs the probe's migration with the shared data folder read-only: a
// private read-only bind mount when we are root (root writes anywhere),
// else the folder's own mode.
testsupport::RunResult migrateWithReadOnlyShared(const ScratchHome& home, const std::string& program)
{
    // Permission bits do not stop root, so mode 0555 is enough only for an ordinary user. Without
    // write permission on the folder no entry in it can be created, renamed or removed.
    if (geteuid() != 0) {
        chmod(home.sharedFolder().c_str(), 0555);
        auto result = runProbe(home, {"migrate"}, {}, program);
        // Nothing returns between the two chmod calls, so the folder is writable again whatever
        // the probe's exit code was.
        chmod(home.sharedFolder().c_str(), 0755);
        return result;
    }
    // The mounts live in a mount namespace of their own and end with the command. The folder is
    // first bound onto itself because a read-only remount needs a mount point. In the script $0 is
    // "sh" and $1 the shared folder; after the shift, "$@" is the program and "migrate". The &&
    // chain means the probe does not run if a mount fails, and exec makes the probe's exit code
    // that of the whole command.
    std::vector<std::string> command = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                                        "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && "
                                        "exec \"$@\"",
                                        "sh", home.sharedFolder(), program, "migrate"};
    // This branch starts the tool without runProbe(), so it puts the environment together itself.
    // The offscreen platform lets Qt run without a display.
    auto env = home.environment();
    env["QT_QPA_PLATFORM"] = "offscreen";
    return testsupport::runTool(command, std::chrono::seconds(60), env);
}

// Three migrations run against one home: the first fills the store, the second must change
// nothing, and the third follows two changes by the user. Since the old file cannot be moved away,
// only the stored marker can tell the later runs that the work is done.
TEST(Migration, IniFileInAReadOnlySharedFolderIsCarriedOverOnce)
{
    ScratchHome home;
    ASSERT_EQ(testsupport::runCommand({"mkdir", "-p", home.sharedFolder()}), 0);
    const std::string ini = home.sharedFolder() + "/orvelt.ini";
    writeIni(ini, false);
    const std::string iniBytes = readFile(ini);
    const std::string program = home.file("lumacast");
    // The settings file is named after the program, so the probe has to run under the name
    // "lumacast" for its values to land in the lumacast.conf that conf points to.
    ASSERT_EQ(testsupport::runCommand({"cp", probePath(), program}), 0);
    const std::string conf = home.configFolder() + "/Velto/lumacast.conf";

    auto run = migrateWithReadOnlyShared(home, program);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    auto values = storedValues(conf);
    // operator[] adds an empty text for a missing key. A row that was not carried over therefore
    // shows up as a mismatch here, not in the count of entries further down.
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.oldName);
        EXPECT_EQ(values[row.key], row.stored);
    }
    EXPECT_EQ(values["MIGRATED_ORVELT_INI"], "true");
    // count() looks without inserting. Asking with operator[] would add the key and upset the size
    // check that follows.
    EXPECT_EQ(values.count("NotMapped"), 0u);
    // The 27 rows and the marker make 28 entries. One more would mean that something outside the
    // mapping was carried over.
    EXPECT_EQ(values.size(), std::size(kRows) + 1);
    // The old file could not be moved: it is still there, unchanged.
    EXPECT_EQ(readFile(ini), iniBytes);
    EXPECT_FALSE(testsupport::waitForFile(home.sharedFolder() + "/orvelt_backup.ini", std::chrono::milliseconds(0)));

    // Later starts do not apply it again, neither over nothing nor over the
    // user's own changes.
    const std::string afterFirst = readFile(conf);
    // The whole file is compared byte for byte, so a repeated migration that rewrites anything at
    // all is noticed, not only one that changes a mapped value.
    run = migrateWithReadOnlyShared(home, program);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFile(conf), afterFirst);
    // Both new values differ from the old file's ("true" and Ctrl+Alt+S), so applying that file
    // again would show. They are set by separate runs of the probe, so each has to reach the disk
    // before the next migration starts.
    ASSERT_EQ(runProbe(home, {"set", "ENABLE_WEB_SLIDE", "false"}, {}, program).exitCode, 0);
    ASSERT_EQ(runProbe(home, {"set", "HOTKEY_STOP", "Ctrl+Shift+S"}, {}, program).exitCode, 0);
    const std::string changed = readFile(conf);
    run = migrateWithReadOnlyShared(home, program);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFile(conf), changed);
    EXPECT_EQ(storedValues(conf)["ENABLE_WEB_SLIDE"], "false");
}

// Runs the complete start-up, not just the migration. A first start without an old file stores its
// own favorite.xml path in the data folder, so finding the old path here shows that the migrated
// value is in place before that default could be chosen.
TEST(Migration, FirstStartTakesTheOldFavouritesPathOverItsOwnReset)
{
    ScratchHome home;
    ASSERT_EQ(testsupport::runCommand({"mkdir", "-p", home.sharedFolder()}), 0);
    writeIni(home.sharedFolder() + "/orvelt.ini", false);
    const std::string program = home.file("lumacast");
    ASSERT_EQ(testsupport::runCommand({"cp", probePath(), program}), 0);
    const auto run = runProbe(home, {"startup"}, {}, program);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto values = storedValues(home.configFolder() + "/Velto/lumacast.conf");
    // at() is needed because the map is const. It throws on a missing key, which GoogleTest
    // reports as a failure of this test.
    EXPECT_EQ(values.at("FAVORITE_FILE_PATH"), "/srv/favourites/favorite.xml");
    // The old "Update=false" reads back as the boolean false: no automatic check.
    const auto calls = linesStartingWith(run.out, "call ");
    // These three calls are part of a first start with nothing stored. They must be missing here
    // because the old entries Update, EnableHotKey and MutePC are all "false", which shows that
    // the start-up steps work with the migrated values.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "checkForUpdate 0"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "registerHotkey"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "mutePC 1"), calls.end());
    // A writable shared folder: the old file goes to its backup name.
    EXPECT_TRUE(testsupport::waitForFile(home.sharedFolder() + "/orvelt_backup.ini", std::chrono::milliseconds(0)));
    // Together with the line above, this tells a move from a copy: the backup name exists and the
    // old name is gone.
    EXPECT_FALSE(testsupport::waitForFile(home.sharedFolder() + "/orvelt.ini", std::chrono::milliseconds(0)));
}

struct IniCase {
    const char* name;
    bool lowerCaseNames;
    std::string overrides;  // Python lines changing c before it is written
    // Only the keys a case is about. Other rows are migrated as well but not compared.
    std::map<std::string, std::string> stored;
};

// Calls the migration inside the test process, without the probe, and reads the result from the
// same store object.
TEST(Migration, IniEntriesByNameAndSectionWithoutRegardToCase)
{
    // Names are matched in any letter case, values are not: "TV" gives KEEP_ASPECT_RATIO "true",
    // while "tv" and "Monitor" both give "false". In the last case configparser writes the double
    // quotes into the file, and the migration takes them off, so "Auto" is stored bare.
    const IniCase cases[] = {
        {"names as configparser writes them by default (lower case)", true, "", {{"ENABLE_UOIP", "true"},
                                                                               {"HOTKEY_STOP", "Ctrl+Alt+S"}}},
        {"aspect ratio other than TV", false, "c['Orvelt']['AspectRatioType'] = 'Monitor'\n",
         {{"KEEP_ASPECT_RATIO", "false"}}},
        {"aspect ratio tv in other letter case", false, "c['Orvelt']['AspectRatioType'] = 'tv'\n",
         {{"KEEP_ASPECT_RATIO", "false"}}},
        {"quoted values", false, "c['Orvelt']['DiscoveryPage'] = '\"Auto\"'\n", {{"DEFAULT_DEVICE_LIST", "Auto"}}},
    };
    for (const IniCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, made before the store, so that no case sees the store or the
        // moved old file of the one before.
        ScratchHome home;
        ASSERT_EQ(testsupport::runCommand({"mkdir", "-p", home.sharedFolder()}), 0);
        writeIni(home.sharedFolder() + "/orvelt.ini", c.lowerCaseNames, c.overrides);
        SettingsStore settings(QStringLiteral("ini"));
        FavoritesAndHistory lists(&settings);
        SettingsMigration(&settings, &lists).migrateIniSettings();
        for (const auto& [key, text] : c.stored)
            EXPECT_EQ(settings.readText(QString::fromStdString(key)).toStdString(), text) << key;
        // Holds for all the cases: "Update" is false in section "Orvelt" and true in "Elsewhere",
        // so a true here would mean that the wrong section was read. The exact text "false" comes
        // back as a boolean.
        EXPECT_EQ(settings.getSettingsValue(QStringLiteral("SOFTWARE_UPDATE")), QVariant(false));
    }
}

// The store is filled before the migration runs. A key that already has a value wins over the old
// file, and a key without one is filled from it, entry by entry.
TEST(Migration, ValuesTheUserAlreadyHasAreKept)
{
    ScratchHome home;
    ASSERT_EQ(testsupport::runCommand({"mkdir", "-p", home.sharedFolder()}), 0);
    writeIni(home.sharedFolder() + "/orvelt.ini", false);
    SettingsStore settings(QStringLiteral("kept"));
    // The old file says "false" for this key and Ctrl+Alt+S for the next, so an overwritten value
    // cannot be mistaken for a kept one.
    settings.setSettingsValue(QStringLiteral("ENABLE_HOTKEY"), true);
    settings.setSettingsValue(QStringLiteral("HOTKEY_STOP"), QStringLiteral("Ctrl+Q"));
    settings.setSettingsValue(QStringLiteral("FAVORITE_FILE_PATH"), QString(QLatin1String("")));
    FavoritesAndHistory lists(&settings);
    SettingsMigration(&settings, &lists).migrateOldSettings();
    EXPECT_EQ(settings.getSettingsValue(QStringLiteral("ENABLE_HOTKEY")), QVariant(true));
    EXPECT_EQ(settings.readText(QStringLiteral("HOTKEY_STOP")), QStringLiteral("Ctrl+Q"));
    // The empty text is no value of the user's.
    EXPECT_EQ(settings.readText(QStringLiteral("FAVORITE_FILE_PATH")), QStringLiteral("/srv/favourites/favorite.xml"));
    // This key was not set beforehand. It shows that the kept values do not stop the remaining
    // entries from being carried over.
    EXPECT_EQ(settings.readText(QStringLiteral("ENABLE_UOIP")), QStringLiteral("true"));
}

// The sources end in two different ways. The short file of odd bytes is read, yields no mapped
// entry and counts as done, so its marker is set. The oversized file and the folder are reported
// in the log as unreadable and leave no marker.
TEST(Migration, SourcesThatCannotBeReadAreRefusedWithAReason)
{
    // The length is passed explicitly because the text contains zero bytes; built from a plain
    // char pointer, the string would end at the first of them.
    const std::pair<const char*, std::string> cases[] = {
        {"bytes that are no text", std::string("\x00\x01\xfe\xff[Orvelt\x00=\x01\n", 14)},
        {"larger than any settings file", std::string(2 * 1024 * 1024, 'x')},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        ScratchHome home;
        ASSERT_EQ(testsupport::runCommand({"mkdir", "-p", home.sharedFolder()}), 0);
        ASSERT_TRUE(writeFile(home.sharedFolder() + "/orvelt.ini", content));
        SettingsStore settings(QStringLiteral("bad"));
        FavoritesAndHistory lists(&settings);
        // The mark limits the search to log lines written from here on, so a message from an
        // earlier case cannot satisfy the check.
        const size_t mark = AppLogLines::instance().mark();
        SettingsMigration(&settings, &lists).migrateOldSettings();
        // The cases are told apart by size: 2 MiB is over this 1 MiB boundary, the few odd bytes
        // are far below it. The two checks that follow expect opposite results for each case.
        const bool tooLarge = content.size() > 1024 * 1024;
        EXPECT_EQ(AppLogLines::instance().saidSince(mark, "cannot be read"), tooLarge);
        EXPECT_EQ(settings.contains(QStringLiteral("MIGRATED_ORVELT_INI")), !tooLarge);
        EXPECT_FALSE(settings.contains(QStringLiteral("ENABLE_AUDIO_MIRRORING")));
    }
    // A folder in place of the file.
    ScratchHome home;
    // mkdir makes a folder with the name of the old file, so the path exists but cannot be read as
    // a file. The outcome must be the same as for the oversized one.
    ASSERT_EQ(testsupport::runCommand({"mkdir", "-p", home.sharedFolder() + "/orvelt.ini"}), 0);
    SettingsStore settings(QStringLiteral("folder"));
    FavoritesAndHistory lists(&settings);
    const size_t mark = AppLogLines::instance().mark();
    SettingsMigration(&settings, &lists).migrateOldSettings();
    EXPECT_TRUE(AppLogLines::instance().saidSince(mark, "cannot be read"));
    EXPECT_FALSE(settings.contains(QStringLiteral("MIGRATED_ORVELT_INI")));
}

TEST(Migration, UserNameFileGivesItsFirstNonEmptyLine)
{
    // In the first case two empty lines are skipped, the carriage return after "Alice Smith" is
    // dropped and "Bob" is ignored. In the last case the line holding only a carriage return
    // counts as empty too, so no name is found.
    const struct {
        const char* name;
        std::string content;
        const char* stored;  // null: not carried over, file stays
    } cases[] = {
        {"leading empty lines", "\n\nAlice Smith\r\nBob\n", "Alice Smith"},
        {"one line without an end", "Carol", "Carol"},
        {"only empty lines", "\n\r\n\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchHome home;
        ASSERT_EQ(testsupport::runCommand({"mkdir", "-p", home.dataFolder()}), 0);
        const std::string file = home.dataFolder() + "/UserName.txt";
        ASSERT_TRUE(writeFile(file, c.content));
        // An older backup is already there. The move has to replace it; if it gave up because the
        // name was taken, the old file would stay behind.
        ASSERT_TRUE(writeFile(home.dataFolder() + "/UserName_backup.txt", "older"));
        SettingsStore settings(QStringLiteral("user"));
        FavoritesAndHistory lists(&settings);
        SettingsMigration(&settings, &lists).migrateIniSettings();
        if (c.stored) {
            EXPECT_EQ(settings.readText(QStringLiteral("LOGIN_USER_NAME")).toStdString(), c.stored);
            // The backup holds the complete old content, including the lines that were not used,
            // and no longer the text "older".
            EXPECT_EQ(readFile(home.dataFolder() + "/UserName_backup.txt"), c.content);
            EXPECT_EQ(fileMode(file), -1);
        } else {
            // Without a usable name nothing is stored and the file keeps its place and its bytes.
            EXPECT_FALSE(settings.contains(QStringLiteral("LOGIN_USER_NAME")));
            EXPECT_EQ(readFile(file), c.content);
        }
    }
}

// Goes through three situations: no old tree, a tree shared with another program, and a tree
// holding only this program's group. The store's name "tree" is also the name of the group looked
// for in Velto.conf.
TEST(Migration, OldSettingsTreeIsCarriedOverOnce)
{
    ScratchHome home;
    const size_t mark = AppLogLines::instance().mark();
    {
        // A new installation: nothing to carry over.
        SettingsStore settings(QStringLiteral("tree"));
        FavoritesAndHistory lists(&settings);
        SettingsMigration(&settings, &lists).migrateOldSettings();
        EXPECT_TRUE(AppLogLines::instance().saidSince(mark, "Settings: looking for an older settings tree"));
        EXPECT_TRUE(AppLogLines::instance().saidSince(mark, "Settings: no older settings tree to carry over"));
        // Not even the marker may be written when there was nothing to find. The next part uses
        // the same home and store name, and with a marker left behind its tree would not be
        // carried over.
        EXPECT_TRUE(QSettings(settings.fileName(), QSettings::IniFormat).allKeys().isEmpty());
    }
    const std::string tree = home.configFolder() + "/Velto.conf";
    ASSERT_TRUE(writeFile(tree, "[tree]\nENABLE_HOTKEY=false\nAPP_VERSION=0.5\nHOTKEY_STOP=Ctrl+F12\n"
                                "[other]\nSOMETHING=1\n"));
    SettingsStore settings(QStringLiteral("tree"));
    // Set before the migration, so that the tree's older APP_VERSION of 0.5 meets an existing
    // value and must lose against it.
    settings.setSettingsValue(QStringLiteral("APP_VERSION"), QStringLiteral("1.0"));
    FavoritesAndHistory lists(&settings);
    SettingsMigration(&settings, &lists).migrateWinSettingsPath();
    EXPECT_EQ(settings.readText(QStringLiteral("ENABLE_HOTKEY")), QStringLiteral("false"));
    EXPECT_EQ(settings.readText(QStringLiteral("HOTKEY_STOP")), QStringLiteral("Ctrl+F12"));
    EXPECT_EQ(settings.readText(QStringLiteral("APP_VERSION")), QStringLiteral("1.0"));
    EXPECT_EQ(settings.readText(QStringLiteral("MIGRATED_OLD_SETTINGS_TREE")), QStringLiteral("true"));
    // Another program's group is there too: the file stays, and is not read again.
    ASSERT_FALSE(readFile(tree).empty());
    settings.setSettingsValue(QStringLiteral("ENABLE_HOTKEY"), true);
    SettingsMigration(&settings, &lists).migrateWinSettingsPath();
    EXPECT_EQ(settings.readText(QStringLiteral("ENABLE_HOTKEY")), QStringLiteral("true"));

    // A tree with nothing but this program's group goes to its backup name.
    ScratchHome second("tree-only");
    // The second home has its own configuration folder, so the store opened below starts without
    // the marker although it is named "tree" again.
    const std::string only = second.configFolder() + "/Velto.conf";
    ASSERT_TRUE(writeFile(only, "[tree]\nMUTE_LOCAL_VOLUME=false\n"));
    SettingsStore fresh(QStringLiteral("tree"));
    FavoritesAndHistory freshLists(&fresh);
    SettingsMigration(&fresh, &freshLists).migrateWinSettingsPath();
    EXPECT_EQ(fresh.readText(QStringLiteral("MUTE_LOCAL_VOLUME")), QStringLiteral("false"));
    // A mode of -1 is what fileMode() gives for a file that is not there. The old name is gone,
    // and the backup carries the same bytes.
    EXPECT_EQ(fileMode(only), -1);
    EXPECT_EQ(readFile(second.configFolder() + "/Velto_backup.conf"), "[tree]\nMUTE_LOCAL_VOLUME=false\n");
}

} // namespace

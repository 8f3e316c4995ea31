// Favourites and history files, read back with xmllint; their rewrites
// under kill -9; the old formats.

#include "app/favorites_history.h"
#include "app/settings_store.h"
#include "app/support/app_test_support.h"
#include "app/xml_list_file.h"

#include <QDomDocument>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <thread>

namespace {

using namespace app_test;
using testsupport::readFile;
using testsupport::writeFile;

// Drives the favourites and history lists on real files in a scratch home and judges the outcome
// from outside, by element counts from xmllint and by comparing bytes. A test usually builds one
// fixture, puts a file in place or lets the lists create it, makes its changes and then reads the
// file again. The home comes first among the members, so it exists before the settings and lists
// built after it and outlives them. The last test has no fixture: it starts a separate writer
// process, kills it and examines what is left on disk.
struct Fixture {
    ScratchHome home;
    SettingsStore settings{QStringLiteral("lists")};
    FavoritesAndHistory lists{&settings};
    std::string favorites() const { return home.dataFolder() + "/favorite.xml"; }
    std::string history() const { return home.dataFolder() + "/history.xml"; }
};

// One row of a table whose rows all act on the same file. A row therefore starts from what the
// rows above it left, and moving or dropping one changes the counts expected further down.
struct Step {
    const char* what;
    bool remove;
    const char* name;
    const char* ip;
    // The expected return value. False also means that the file must keep its bytes, which the
    // loop checks.
    bool result;
    int count;  // Device elements afterwards, by xmllint
};

TEST(Favorites, AddAndRemoveCountedByXmllint)
{
    Fixture f;
    const Step steps[] = {
        {"add to a missing file creates it", false, "Room 1", "10.0.0.1", true, 1},
        {"a second favourite", false, "Room 2", "10.0.0.2", true, 2},
        {"the same again is refused", false, "Room 2", "10.0.0.2", false, 2},
        {"the name in other letter case is the same", false, "ROOM 2", "10.0.0.2", false, 2},
        {"the same name at another address is another one", false, "Room 2", "10.0.0.9", true, 3},
        {"blanks inside the name are compared as one", false, "Room  1", "10.0.0.1", false, 3},
        {"removing one that is not there", true, "Room 7", "10.0.0.7", false, 3},
        {"removing ignores letter case too", true, "room 1", "10.0.0.1", true, 2},
        {"removing the rest", true, "Room 2", "10.0.0.2", true, 1},
        {"and the last", true, "Room 2", "10.0.0.9", true, 0},
        {"adding to the emptied file", false, "Lab", "192.168.1.20", true, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Read before the change, because a refused row is compared with exactly this text
        // afterwards. An equal element count alone would not notice a file that was rewritten in
        // another layout.
        const std::string before = readFile(f.favorites());
        const bool result = step.remove
                                ? f.lists.removeFavoriteDevice(QString::fromUtf8(step.name), QString::fromUtf8(step.ip))
                                : f.lists.addFavoriteDevice(QString::fromUtf8(step.name), QString::fromUtf8(step.ip));
        EXPECT_EQ(result, step.result);
        EXPECT_EQ(xmllintCount(f.favorites(), "/Favorites/Device"), step.count);
        if (!step.result) {
            EXPECT_EQ(readFile(f.favorites()), before) << "a refused change leaves the file byte for byte";
        }
    }
    // The list was emptied just before this entry was added, so the match also shows that the new
    // element went under the old root with all three of its children filled in.
    EXPECT_EQ(xmllintCount(f.favorites(), "/Favorites/Device[Name='Lab' and IP='192.168.1.20' and Type='Lumacast']"), 1);
}

TEST(Favorites, FileLayoutIsDeclarationRootAndFourSpaceIndent)
{
    Fixture f;
    ASSERT_TRUE(f.lists.addFavoriteDevice(QStringLiteral("Room 1"), QStringLiteral("10.0.0.5")));
    // Compared as a whole text, so the single quotes of the declaration, the indentation and the
    // final line break are all part of the expected format. A change of the XML writer that keeps
    // the meaning but not the layout fails here.
    EXPECT_EQ(readFile(f.favorites()),
              "<?xml version='1.0' encoding='UTF-8'?>\n"
              "<Favorites>\n"
              "    <Device>\n"
              "        <Name>Room 1</Name>\n"
              "        <IP>10.0.0.5</IP>\n"
              "        <Type>Lumacast</Type>\n"
              "    </Device>\n"
              "</Favorites>\n");
    EXPECT_EQ(f.lists.getFavoritesFileUrl().toLocalFile().toStdString(), f.favorites());
}

TEST(Favorites, ConfiguredPathMayBeAFileUrl)
{
    Fixture f;
    // The blank in the file name has to survive the way from path to URL text, through the
    // setting, and back to a path.
    const std::string elsewhere = f.home.file("my favourites.xml");
    f.settings.setSettingsValue(QStringLiteral("FAVORITE_FILE_PATH"),
                                QUrl::fromLocalFile(QString::fromStdString(elsewhere)).toString());
    // Asked before the file exists: the location comes from the setting and does not depend on
    // there being a file.
    EXPECT_EQ(f.lists.getFavoritesFileUrl(), QUrl::fromLocalFile(QString::fromStdString(elsewhere)));
    ASSERT_TRUE(f.lists.addFavoriteDevice(QStringLiteral("A"), QStringLiteral("1.1.1.1")));
    EXPECT_EQ(xmllintCount(elsewhere, "/Favorites/Device"), 1);

    // A token launch without a favourites file on its volume uses the setting.
    FavoritesAndHistory token(&f.settings, [] { return true; });
    EXPECT_EQ(token.getFavoritesFileUrl(), QUrl::fromLocalFile(QString::fromStdString(elsewhere)));
}

TEST(Favorites, FilesThatCannotBeReadAreNeitherChangedNorReplaced)
{
    Fixture f;
    // The tests that put their own file in place make the data folder first, since nothing has
    // been added yet that could have created it.
    ASSERT_EQ(testsupport::runCommand({"mkdir", "-p", f.home.dataFolder()}), 0);
    // Cut off inside the closing tag of Device, after a complete Name. A reader that accepted
    // partial documents would find "x" here, which is why the removal below asks for that name.
    const std::string garbage = "<Favorites><Device><Name>x</Name></Devic";
    ASSERT_TRUE(writeFile(f.favorites(), garbage));
    EXPECT_FALSE(f.lists.addFavoriteDevice(QStringLiteral("A"), QStringLiteral("1.1.1.1")));
    EXPECT_FALSE(f.lists.removeFavoriteDevice(QStringLiteral("x"), QString()));
    EXPECT_EQ(readFile(f.favorites()), garbage);

    // Too large to be a list of receivers: not read at all.
    std::string huge = "<?xml version='1.0'?>\n<Favorites>\n";
    // Stops at the first size above the limit, and the root is closed afterwards. The text is then
    // well-formed XML, so its size is what is left to refuse it for.
    while (huge.size() <= static_cast<size_t>(XmlListFile::kMaxFileSize))
        huge += "<!-- padding padding padding padding padding padding padding padding padding -->\n";
    huge += "</Favorites>\n";
    ASSERT_TRUE(writeFile(f.favorites(), huge));
    EXPECT_FALSE(f.lists.addFavoriteDevice(QStringLiteral("A"), QStringLiteral("1.1.1.1")));
    EXPECT_EQ(readFile(f.favorites()).size(), huge.size());

    // A declaration the reader tolerates but could not write back readably.
    const std::string odd = readFile(std::string(LUMACAST_SOURCE_DIR) +
                                     "/fuzz/corpus/app_list_file_fuzz/declaration_it_cannot_write_back");
    // Guards the source path: with an empty sample the checks below would say nothing about the
    // declaration.
    ASSERT_FALSE(odd.empty());
    ASSERT_TRUE(writeFile(f.favorites(), odd));
    EXPECT_FALSE(f.lists.addFavoriteDevice(QStringLiteral("A"), QStringLiteral("1.1.1.1")));
    EXPECT_EQ(readFile(f.favorites()), odd);

    // Another root without any Device: rewritten unchanged, reported true.
    ASSERT_TRUE(writeFile(f.favorites(), "<?xml version='1.0' encoding='UTF-8'?>\n<Other/>\n"));
    EXPECT_TRUE(f.lists.addFavoriteDevice(QStringLiteral("A"), QStringLiteral("1.1.1.1")));
    // The two counts show that true does not promise an added entry here: there is no Device in
    // the file and the foreign root is still in place.
    EXPECT_EQ(xmllintCount(f.favorites(), "//Device"), 0);
    EXPECT_EQ(xmllintCount(f.favorites(), "/Other"), 1);
}

TEST(Favorites, ListsInUtf16StayUtf16)
{
    Fixture f;
    ASSERT_EQ(testsupport::runCommand({"mkdir", "-p", f.home.dataFolder()}), 0);
    // Python's utf-16 codec puts a byte order mark in front. The doubled backslashes reach Python
    // as its own escapes, so the name in the file is "Salle été".
    const auto made = runPython(
        "import sys\n"
        "open(sys.argv[1], 'wb').write(\"<?xml version='1.0' encoding='UTF-16'?>\\n<Favorites>\\n"
        "<Device><Name>Salle \\u00e9t\\u00e9</Name><IP>10.1.1.1</IP><Type>Lumacast</Type></Device>\\n"
        "</Favorites>\\n\".encode('utf-16'))\n",
        {f.favorites()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // A refusal is the expected result: the capital É matches the small one in the file, so letter
    // case is ignored beyond ASCII too, and the name was decoded correctly.
    EXPECT_FALSE(f.lists.addFavoriteDevice(QString::fromUtf8("SALLE ÉTÉ"), QStringLiteral("10.1.1.1")));
    EXPECT_TRUE(f.lists.addFavoriteDevice(QString::fromUtf8("Bureau"), QStringLiteral("10.1.1.2")));
    EXPECT_EQ(xmllintCount(f.favorites(), "/Favorites/Device"), 2);
    // xmllint would count two devices in a UTF-8 file just as well. Decoding the raw bytes as
    // UTF-16 is what proves that the rewrite kept the encoding.
    const auto check = runPython(
        "import sys\nraw = open(sys.argv[1], 'rb').read()\nprint(raw.decode('utf-16').count('<Device>'))\n",
        {f.favorites()});
    EXPECT_EQ(check.out, "2\n") << check.err;
}

TEST(History, EntriesAreAddedOnceAndEmptyTextsNever)
{
    Fixture f;
    // Four of the seven texts are expected to be added. A run of blanks or tabs inside a text
    // counts as one blank and letter case is ignored, so the second and third equal the first.
    const std::pair<const char*, bool> keywords[] = {
        {"Meeting Room", true}, {"meeting  room", false}, {"MEETING \t ROOM", false}, {"", false},
        {"192.168.0.10", true}, {"Lumacast", true},
        // Blanks at the ends of the text sit inside the element: another entry.
        {" Meeting Room", true},
    };
    for (const auto& [keyword, added] : keywords) {
        SCOPED_TRACE(keyword);
        EXPECT_EQ(f.lists.updateAutoCompletionHistory(QString::fromUtf8(keyword)), added);
    }
    EXPECT_EQ(f.lists.getAutoCompletionHistoryUrl().toLocalFile().toStdString(), f.history());
    EXPECT_EQ(xmllintCount(f.history(), "/Devices/Item"), 4);

    // A history that holds the text "Lumacast" as an entry is no old history.
    EXPECT_FALSE(f.lists.convertOldHistoryInDataFolder());
    EXPECT_EQ(xmllintCount(f.history(), "/Devices/Item"), 4);
}

TEST(Favorites, OldFormatsAreConvertedOnceAndKeptAsBackups)
{
    Fixture f;
    ASSERT_EQ(testsupport::runCommand({"mkdir", "-p", f.home.dataFolder()}), 0);
    // Each record tests one rule. The first is plain; in the second the later of two names wins
    // and the missing address becomes empty; in the third the later of two addresses wins,
    // although the name stands between them.
    const std::string oldFavorites =
        "<?xml version='1.0'?>\n<Lumacast>\n"
        "  <Device><Device_name>Old Room</Device_name><IP>10.9.9.1</IP></Device>\n"
        "  <Device><Device_name>first</Device_name><Device_name>No Address</Device_name></Device>\n"
        "  <Device><IP>10.9.9.3</IP><Device_name>Late Name</Device_name><IP>10.9.9.4</IP></Device>\n"
        "</Lumacast>\n";
    // Three names in two groups. "typed 1" differs from "Typed 1" in letter case alone and is
    // merged with it, which leaves the two items counted below.
    const std::string oldHistory =
        "<?xml version='1.0'?>\n<History><Lumacast><Device_name>Typed 1</Device_name></Lumacast>"
        "<Lumacast><Device_name>typed 1</Device_name><Device_name>Typed 2</Device_name></Lumacast></History>\n";
    ASSERT_TRUE(writeFile(f.favorites(), oldFavorites));
    ASSERT_TRUE(writeFile(f.history(), oldHistory));
    // A backup is already there, to show that the conversion replaces it instead of giving up or
    // keeping the older one.
    ASSERT_TRUE(writeFile(f.home.dataFolder() + "/favorite_backup.xml", "an older backup"));

    f.lists.transferFavoriteFormat();
    EXPECT_TRUE(f.lists.convertOldHistoryInDataFolder());

    EXPECT_EQ(readFile(f.home.dataFolder() + "/favorite_backup.xml"), oldFavorites);
    EXPECT_EQ(readFile(f.home.dataFolder() + "/history_backup.xml"), oldHistory);
    EXPECT_EQ(xmllintCount(f.favorites(), "/Favorites/Device"), 3);
    EXPECT_EQ(xmllintCount(f.favorites(), "/Favorites/Device[Name='Old Room' and IP='10.9.9.1']"), 1);
    EXPECT_EQ(xmllintCount(f.favorites(), "/Favorites/Device[Name='No Address' and IP='']"), 1);
    EXPECT_EQ(xmllintCount(f.favorites(), "/Favorites/Device[Name='Late Name' and IP='10.9.9.4']"), 1);
    EXPECT_EQ(xmllintCount(f.history(), "/Devices/Item"), 2);

    // Converted files are current ones: nothing happens a second time.
    const std::string converted = readFile(f.favorites());
    f.lists.transferFavoriteFormat();
    EXPECT_FALSE(f.lists.convertOldHistoryInDataFolder());
    EXPECT_EQ(readFile(f.favorites()), converted);
    // If the second call had taken the converted list for an old one, the backup would now hold
    // that list and the original would be lost.
    EXPECT_EQ(readFile(f.home.dataFolder() + "/favorite_backup.xml"), oldFavorites);
}

TEST(Favorites, AnUnreadableFavouritesFileIsKeptAsTheBackup)
{
    Fixture f;
    ASSERT_EQ(testsupport::runCommand({"mkdir", "-p", f.home.dataFolder()}), 0);
    const std::string broken = "\x01\x02 not xml at all";
    ASSERT_TRUE(writeFile(f.favorites(), broken));
    // True although there was nothing to convert: the content was set aside in the backup.
    EXPECT_TRUE(f.lists.convertOldFavoritesInDataFolder());
    EXPECT_EQ(readFile(f.home.dataFolder() + "/favorite_backup.xml"), broken);
    // Checks that no content is left, and leaves open whether the file is gone or empty.
    EXPECT_FALSE(testsupport::readFile(f.favorites()).size() > 0);
    // The first addition makes a new list.
    EXPECT_TRUE(f.lists.addFavoriteDevice(QStringLiteral("A"), QStringLiteral("1.1.1.1")));
    EXPECT_EQ(xmllintCount(f.favorites(), "/Favorites/Device"), 1);
}

// The rounds share one file, so each writer starts from what the killed one before it left behind.
// Damage from one round would therefore also show in later ones.
TEST(Favorites, AWriterKilledAtAnyMomentNeverLeavesAnUnparsableFile)
{
    ScratchHome home;
    const std::string file = home.file("favorite.xml");
    // A fixed seed gives the same delays in each run, though where in a write the kill falls still
    // depends on the machine.
    std::mt19937 random(20240607u);
    int killedWhileWriting = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        testsupport::PeerOptions options;
        options.env = home.environment();
        options.env["QT_QPA_PLATFORM"] = "offscreen";
        options.logPath = home.file("writer.log");
        options.deathSignal = SIGKILL;
        testsupport::PeerProcess writer({probePath(), "list-writer", file}, options);
        ASSERT_TRUE(writer.started()) << writer.error();
        // The delay is counted from the writer's own message, so a slow program start does not use
        // it up before any writing begins.
        ASSERT_TRUE(testsupport::waitForLine(home.file("writer.log"), "writing", std::chrono::seconds(30), &writer));
        // Between 20 and 139 milliseconds, as the remainder runs from 0 to 119.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 120));
        ASSERT_EQ(kill(writer.pid(), SIGKILL), 0);
        // 128 plus the signal number, 137 for SIGKILL. Another value would mean that the writer
        // ended by itself and the round tested no kill.
        EXPECT_EQ(writer.wait(std::chrono::seconds(10)), 128 + SIGKILL);
        if (!testsupport::readFile(file).empty())
            ++killedWhileWriting;
        // No content is acceptable in the first round alone. From the second round on it goes to
        // the xmllint check and fails there.
        if (testsupport::readFile(file).empty() && round == 0)
            continue;  // killed before its first write
        EXPECT_TRUE(xmllintParses(file)) << testsupport::readFile(file);
        const int count = xmllintCount(file, "/Favorites/Device");
        EXPECT_GE(count, 0);
        EXPECT_LE(count, 7);
    }
    // Keeps the test from passing with nothing examined, in case each writer was killed before it
    // had written anything.
    EXPECT_GT(killedWhileWriting, 0);
}

} // namespace

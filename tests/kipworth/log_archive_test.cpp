// The archive of the log folder: its name, its content as unzip and zipinfo
// read it, and where it may land.
#include "kipworth/support/kipworth_support.h"
#include "logtool/log_archive.h"
#include "logtool/log_delivery.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace {

using namespace kipworth_test;
using testsupport::ScratchDir;

// The same size and seed give the same bytes on every run. They hardly compress, which makes them
// the counterpart to logText().
std::string bytesOf(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Lines differ only in their numbers, so the text compresses very well. A line takes about 70
// bytes, which makes 20000 lines roughly 1.4 MB.
std::string logText(size_t lines)
{
    std::string text;
    // The remainder keeps the last part of the address between 0 and 249.
    for (size_t i = 0; i < lines; ++i)
        text += "2026-12-17 09:05:07.123 [APP] line " + std::to_string(i) + " receiver 10.0.0." +
                std::to_string(i % 250) + " state ok\n";
    return text;
}

TEST(ArchiveName, IsAddressProgramAndTimeWithoutLeadingZeros)
{
    // Slashes, quotes, backslashes, spaces and non-ASCII letters each become one underscore, while
    // dots and @ stay: "../../../etc/x" turns into ".._.._.._etc_x". An invalid QTime returns -1
    // for hour, minute and second, which with the hyphens between them reads "-1--1--1".
    const struct {
        const char* address;
        QTime time;
        const char* name;
    } cases[] = {
        {"name@example.com", QTime(9, 5, 7), "name@example.com_lumacast_9-5-7.zip"},
        {"name@example.com", QTime(23, 59, 0), "name@example.com_lumacast_23-59-0.zip"},
        {"name@example.com", QTime(), "name@example.com_lumacast_-1--1--1.zip"},
        {"../../../etc/x@y.z", QTime(9, 5, 7), ".._.._.._etc_x@y.z_lumacast_9-5-7.zip"},
        {"\"a\\\\b\"@y.z", QTime(9, 5, 7), "_a__b_@y.z_lumacast_9-5-7.zip"},
        {"Ünï cödé@y.z", QTime(9, 5, 7), "_n__c_d_@y.z_lumacast_9-5-7.zip"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logtool::archiveName(QString::fromUtf8(c.address), QStringLiteral("lumacast"), c.time),
                  QString::fromUtf8(c.name));

    // Only the address part is cut. Of 400 letters plus "@y.z" the first kMaxNameComponent
    // characters remain, so the domain drops out while program, time and extension stay whole.
    const QString longName = logtool::archiveName(QString(400, QLatin1Char('a')) + QStringLiteral("@y.z"),
                                                  QStringLiteral("lumacast"), QTime(1, 2, 3));
    EXPECT_EQ(longName, QString(logtool::kMaxNameComponent, QLatin1Char('a')) + QStringLiteral("_lumacast_1-2-3.zip"));
}

// Fills a log folder with files that must be archived and two things that must not be, then lets
// outside tools read the result. Archives are written beside the folder and not into it, so none
// can become its own input.
class LogArchive : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test body from running.
        if (!testsupport::toolAvailable("unzip") || !testsupport::toolAvailable("zipinfo"))
            GTEST_SKIP() << "unzip is not installed (package unzip)";
        folder_ = dir_.file("log");
        ::mkdir(folder_.c_str(), 0700);
        // Covers large repetitive text, an empty file, 3 MiB that hardly compress, a name with
        // spaces and a non-ASCII letter, and a hidden file. The same list later supplies the
        // expected names and contents, so a file added here is checked as well.
        files_ = {
            {"lumacast_SDK.log", logText(20000)},
            {"log.dat", logText(3000)},
            {"System.log", ""},
            {"random.bin", bytesOf(3 * 1024 * 1024, 7)},
            {"name with spaces ü.log", "spaces and a non-ASCII letter\n"},
            {".hidden.log", "hidden files are logs too\n"},
        };
        for (const auto& [name, content] : files_)
            testsupport::writeFile(folder_ + "/" + name, content);
        // Neither a subfolder nor a link (which could point anywhere) goes to support.
        ::mkdir((folder_ + "/sub").c_str(), 0700);
        testsupport::writeFile(folder_ + "/sub/inner.log", "not archived\n");
        // Lies outside the log folder as the target of link.log. Following the link would add an
        // entry that expectedNames() does not have.
        testsupport::writeFile(dir_.file("secret.txt"), "outside the log folder\n");
        ::symlink(dir_.file("secret.txt").c_str(), (folder_ + "/link.log").c_str());
    }

    // Sorted because the order of entries in the archive is not part of the test; the names read
    // back are sorted the same way.
    std::vector<std::string> expectedNames() const
    {
        std::vector<std::string> names;
        for (const auto& file : files_)
            names.push_back(file.first);
        std::sort(names.begin(), names.end());
        return names;
    }

    ScratchDir dir_{"kipworth"};
    std::string folder_;
    std::vector<std::pair<std::string, std::string>> files_;
};

TEST_F(LogArchive, HoldsEveryFileOfTheFolderIntactWhetherCompressedAheadOrWhileWriting)
{
    // The default compresses files side by side ahead of writing; a zero
    // budget leaves every file to libzip while writing; a small one mixes both.
    for (const qint64 budget : {qint64(512) << 20, qint64(0), qint64(1) << 20}) {
        SCOPED_TRACE(budget);
        logtool::ArchiveOptions options;
        // The files total about 4.7 MB, so 512 MiB covers them all. 1 MiB is less than the big
        // text or the random file alone, but more than log.dat.
        options.parallelBudget = budget;
        // The budget in the name gives each round a new archive instead of replacing the one
        // before.
        const std::string archive = dir_.file("logs-" + std::to_string(budget) + ".zip");
        const logtool::ArchiveResult result =
            logtool::createArchive(QString::fromStdString(folder_), QString::fromStdString(archive), options);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        // The subfolder and the link are left out without being listed as skipped.
        EXPECT_TRUE(result.skipped.isEmpty());
        EXPECT_EQ(result.entries.size(), static_cast<int>(files_.size()));

        std::string output;
        EXPECT_EQ(testsupport::runCommand({"unzip", "-t", archive}, &output), 0) << output;
        // Starts at a failing value, so the check below passes only if zipEntries() really stores
        // a 0.
        int code = -1;
        std::vector<std::string> names = zipEntries(archive, &code);
        EXPECT_EQ(code, 0);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, expectedNames());
        for (const auto& [name, content] : files_) {
            // With -p unzip writes only the file's bytes to its output, so they compare directly.
            // It treats names as patterns; a name with *, ? or [ in files_ would need escaping.
            const testsupport::RunResult extracted = testsupport::runTool({"unzip", "-p", archive, name});
            EXPECT_EQ(extracted.out, content) << name;
        }
        // Standard deflated entries (the empty file may be stored).
        const testsupport::RunResult verbose = testsupport::runTool({"zipinfo", "-v", archive, "lumacast_SDK.log"});
        EXPECT_NE(verbose.out.find("deflated"), std::string::npos) << verbose.out;
    }
}

TEST_F(LogArchive, ReplacesAnOlderFileOfTheSameName)
{
    const std::string archive = dir_.file("logs.zip");
    // Not a valid zip, so an attempt to open and extend it would fail; the old content has to be
    // replaced.
    testsupport::writeFile(archive, "an older file that is no archive");
    const logtool::ArchiveResult result =
        logtool::createArchive(QString::fromStdString(folder_), QString::fromStdString(archive));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(testsupport::runCommand({"unzip", "-t", archive}), 0);
}

TEST_F(LogArchive, EmptyOrMissingFolderGivesAnArchiveWithoutEntries)
{
    const std::string empty = dir_.file("empty");
    ::mkdir(empty.c_str(), 0700);
    // Python reads the result here because unzip does not report plain success for an archive
    // without entries. testzip() returns None when it finds no damaged entry, hence "0 None".
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "print(len(z.namelist()), z.testzip())\n";
    for (const std::string& folder : {empty, dir_.file("missing")}) {
        SCOPED_TRACE(folder);
        // Placed beside the folder, so it can be written even when the folder itself does not
        // exist.
        const std::string archive = folder + ".zip";
        const logtool::ArchiveResult result =
            logtool::createArchive(QString::fromStdString(folder), QString::fromStdString(archive));
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_TRUE(result.entries.isEmpty());
        // A missing folder still gives ok and a valid archive; only listingError tells it apart
        // from an empty one.
        EXPECT_EQ(result.listingError.isEmpty(), folder == empty);
        EXPECT_EQ(runPython(script, {archive}), "0 None\n");
    }
}

// Sends hostile addresses through the whole delivery, so it covers the final path and not just the
// name built by archiveName().
TEST(LogDelivery, AddressCannotPlaceTheArchiveOutsideItsFolder)
{
    ScratchDir dir("kipworth");
    UserFolders user(dir);
    user.apply();
    const std::string log = user.logFolder();
    std::filesystem::create_directories(log);
    testsupport::writeFile(log + "/log.dat", "[APP] line\n");
    // No upload settings: the delivery stops after the archive, which stays.
    const char* addresses[] = {"../../../x@y.z", "a/../../b@example.com", "\"..\\/..\"@example.com",
                               "/tmp/absolute@example.com"};
    // The time is the same for all, so the archives differ in name only through their addresses
    // and none replaces another.
    for (const char* address : addresses) {
        SCOPED_TRACE(address);
        const logtool::DeliveryOutcome outcome = logtool::deliverLogs(
            QString::fromUtf8(address), QStringLiteral("lumacast"), QString::fromStdString(log), QTime(9, 5, 7));
        EXPECT_FALSE(outcome.ok);
        // Fatal, because the checks after it need the path of an archive that exists.
        ASSERT_TRUE(outcome.archiveKept) << outcome.error.toStdString();
        EXPECT_EQ(QFileInfo(outcome.archivePath).absolutePath().toStdString(), user.localAppData());
        EXPECT_FALSE(outcome.archiveName.contains(QLatin1Char('/')));
        EXPECT_TRUE(QFileInfo(outcome.archivePath).isFile());
        EXPECT_NE(logtool::failureText(outcome).indexOf(outcome.archivePath), -1);
    }
    // Every archive lies directly in the local application data folder.
    int archives = 0;
    // Searches the whole scratch folder, so an archive that strayed elsewhere inside it is found
    // too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        if (entry.path().extension() == ".zip") {
            EXPECT_EQ(entry.path().parent_path().string(), user.localAppData());
            ++archives;
        }
    // One for each address. An archive written outside the scratch folder, or over another one,
    // would lower the count.
    EXPECT_EQ(archives, 4);
}

}  // namespace

// The upload of the log archive to an FTP server (pyftpdlib on 127.0.0.1):
// passive mode, binary and identical, explicit TLS with the server verified,
// the account from the user's private settings file, and every failure
// reported with the archive kept.
#include "kipworth/support/kipworth_support.h"
#include "logtool/ftp_upload.h"
#include "logtool/log_delivery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

namespace {

using namespace kipworth_test;
using testsupport::ScratchDir;

// The server and the settings file both take the account from these two constants, so a login
// succeeds unless a test overrides a value.
const char kUser[] = "support";
// INI-like formats often read ; and # as the start of a comment. settingsFor() therefore writes
// the value in double quotes, and the last test expects it back whole and without the quotes.
const char kPassword[] = "pw-Zq8;x#1";

// Gives each test its own scratch folder, user folders and filled log folder. A test starts a
// server, creates incoming/logs below its root, writes the settings and then calls deliver(). The
// result is judged from three sides: the returned outcome, the server's command log and the files
// on disk.
class LogUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before anything looks up a user path: deliver() is handed no settings, so they
        // have to be found through the folders set here.
        user_.apply();
        std::filesystem::create_directories(user_.logFolder());
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        std::mt19937 random(3);
        // Random bytes hardly compress, so the archive stays near 512 KiB, far above the 1000
        // bytes that the truncating server keeps.
        std::string binary(512 * 1024, '\0');
        for (char& c : binary)
            c = static_cast<char>(random());
        testsupport::writeFile(user_.logFolder() + "/log.dat", "[APP] started\r\n[APP] line two\n");
        testsupport::writeFile(user_.logFolder() + "/LumacastSDK_.log", binary);
    }

    // Builds a complete set for the running server. An empty tls leaves the key out, which tests
    // the default and is not the same as "false".
    std::map<std::string, std::string> settingsFor(const FtpServer& server, const std::string& tls) const
    {
        std::map<std::string, std::string> values = {{"HOST", "127.0.0.1"},
                                                     {"PORT", std::to_string(server.port())},
                                                     {"USER", kUser},
                                                     {"PASSWORD", std::string("\"") + kPassword + "\""},
                                                     {"DIRECTORY", "incoming/logs"}};
        if (!tls.empty())
            values["TLS"] = tls;
        return values;
    }

    // The settings file must be written before this call. The archive name is not fixed here, so
    // tests take it from the outcome.
    logtool::DeliveryOutcome deliver() const
    {
        return logtool::deliverLogs(QStringLiteral("name@example.com"), QStringLiteral("lumacast"),
                                    QString::fromStdString(user_.logFolder()));
    }

    // Looks for kPassword in every text a user could see: the error, the failure text and the
    // notes. A test that sets another password has to search for that one itself.
    static void expectNoPassword(const logtool::DeliveryOutcome& outcome)
    {
        const QString password = QString::fromLatin1(kPassword);
        EXPECT_FALSE(outcome.error.contains(password));
        EXPECT_FALSE(logtool::failureText(outcome).contains(password));
        for (const QString& note : outcome.notes)
            EXPECT_FALSE(note.contains(password));
    }

    // cmp returns 0 only when both files exist and match in length and content. It reads the local
    // archive too, so that must still be there after a successful upload.
    static void expectReceivedIdentical(const FtpServer& server, const logtool::DeliveryOutcome& outcome)
    {
        const std::string received = server.root() + "/incoming/logs/" + outcome.archiveName.toStdString();
        std::string output;
        EXPECT_EQ(testsupport::runCommand({"cmp", outcome.archivePath.toStdString(), received}, &output), 0) << output;
    }

    // Must stay declared before user_, which is built from it; members are constructed in order of
    // declaration.
    ScratchDir dir_{"kipworth"};
    UserFolders user_{dir_};
};

TEST_F(LogUpload, PlainFtpStoresTheArchiveIdenticallyInPassiveMode)
{
    FtpServer server(dir_.path(), kUser, kPassword);
    // GTEST_SKIP returns from the test, so nothing below runs without a server.
    if (!server.started())
        GTEST_SKIP() << server.whyNot();
    // The upload does not create its target folder, as the missing folder case below shows, so the
    // test has to.
    std::filesystem::create_directories(server.root() + "/incoming/logs");
    writeUploadSettings(user_, settingsFor(server, "false"));

    const logtool::DeliveryOutcome outcome = deliver();
    // Fatal on failure, because the checks below need the name and path of a delivered archive.
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString() << "\n" << server.log();
    EXPECT_EQ(outcome.host, QStringLiteral("127.0.0.1"));
    expectReceivedIdentical(server, outcome);
    const std::string log = server.log();
    // Lines with "<-" are commands the server received. Either passive command will do, since both
    // let the client open the data connection.
    EXPECT_TRUE(log.find("<- EPSV") != std::string::npos || log.find("<- PASV") != std::string::npos) << log;
    // PORT and EPRT would ask the server to connect back to the client, which is active mode.
    EXPECT_EQ(log.find("<- PORT"), std::string::npos);
    EXPECT_EQ(log.find("<- EPRT"), std::string::npos);
    EXPECT_NE(log.find("<- TYPE I"), std::string::npos);
    // STOR carries the bare file name, so the client must have changed into incoming/logs
    // beforehand.
    EXPECT_NE(log.find("<- STOR " + outcome.archiveName.toStdString()), std::string::npos) << log;
}

TEST_F(LogUpload, ExplicitTlsUploadsOnlyToTheServerItCanVerify)
{
    // Only ca is handed to the server. The stranger serves later as the one authority the client
    // is told to accept.
    TestCa ca, stranger;
    std::string error;
    ASSERT_TRUE(ca.make(dir_.path(), "ours", &error)) << error;
    ASSERT_TRUE(stranger.make(dir_.path(), "stranger", &error)) << error;
    FtpServer server(dir_.path(), kUser, kPassword, ca);
    if (!server.started())
        GTEST_SKIP() << server.whyNot();
    std::filesystem::create_directories(server.root() + "/incoming/logs");

    // TLS is the default: no TLS key at all.
    auto values = settingsFor(server, "");
    // The authority was made just now and no system store knows it, so the client needs its file
    // to verify the server.
    values["CA_FILE"] = ca.caFile;
    writeUploadSettings(user_, values);
    const logtool::DeliveryOutcome outcome = deliver();
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString() << "\n" << server.log();
    expectReceivedIdentical(server, outcome);
    const std::string log = server.log();
    EXPECT_NE(log.find("<- AUTH TLS"), std::string::npos) << log;
    // AUTH TLS protects the control connection with the login. Without PROT P the archive itself
    // would still cross the data connection in the clear.
    EXPECT_NE(log.find("<- PROT P"), std::string::npos) << log;
    EXPECT_TRUE(log.find("<- EPSV") != std::string::npos || log.find("<- PASV") != std::string::npos);

    // A server whose certificate no trusted authority signed gets nothing,
    // neither the password nor the archive.
    values["CA_FILE"] = stranger.caFile;
    writeUploadSettings(user_, values);
    // Clears away the first upload, so that the emptiness check at the end speaks only of the
    // refused one.
    std::filesystem::remove_all(server.root() + "/incoming/logs");
    std::filesystem::create_directories(server.root() + "/incoming/logs");
    // The log keeps growing and already holds the PASS of the first delivery. Cutting off this
    // length leaves just the commands of the second.
    const std::string before = server.log();
    const logtool::DeliveryOutcome refused = deliver();
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.archiveKept);
    expectNoPassword(refused);
    const std::string after = server.log().substr(before.size());
    EXPECT_EQ(after.find("<- PASS"), std::string::npos) << after;
    EXPECT_TRUE(std::filesystem::is_empty(server.root() + "/incoming/logs"));
}

// With TLS demanded and a server that offers none, the delivery has to end before the login
// instead of going on unencrypted.
TEST_F(LogUpload, TlsIsNotDroppedWhenThePlainServerCannotSpeakIt)
{
    FtpServer server(dir_.path(), kUser, kPassword);
    if (!server.started())
        GTEST_SKIP() << server.whyNot();
    std::filesystem::create_directories(server.root() + "/incoming/logs");
    writeUploadSettings(user_, settingsFor(server, "true"));
    const logtool::DeliveryOutcome outcome = deliver();
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.archiveKept);
    EXPECT_EQ(server.log().find("<- PASS"), std::string::npos);
}

// Three failures run against one server. Each starts from fresh settings, so the wrong password
// does not carry over into the missing folder case.
TEST_F(LogUpload, FailuresAreReportedWithTheArchiveKept)
{
    FtpServer server(dir_.path(), kUser, kPassword);
    if (!server.started())
        GTEST_SKIP() << server.whyNot();
    std::filesystem::create_directories(server.root() + "/incoming/logs");

    // Wrong password.
    auto values = settingsFor(server, "false");
    values["PASSWORD"] = "wrong-password";
    writeUploadSettings(user_, values);
    logtool::DeliveryOutcome outcome = deliver();
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.archiveKept);
    // expectNoPassword() searches for kPassword, so the password used here is checked by hand.
    EXPECT_FALSE(outcome.error.contains(QStringLiteral("wrong-password")));

    // Missing upload folder on the server.
    values = settingsFor(server, "false");
    values["DIRECTORY"] = "no/such/folder";
    writeUploadSettings(user_, values);
    outcome = deliver();
    EXPECT_FALSE(outcome.ok);
    expectNoPassword(outcome);

    // The server has gone.
    writeUploadSettings(user_, settingsFor(server, "false"));
    // Stopped only after settingsFor() has read the port, so the settings point to a port where
    // the server no longer listens.
    server.stop();
    outcome = deliver();
    EXPECT_FALSE(outcome.ok);
    // Fatal, because the remaining checks use the path of the kept archive.
    ASSERT_TRUE(outcome.archiveKept);
    EXPECT_TRUE(std::filesystem::is_regular_file(outcome.archivePath.toStdString()));
    const QString text = logtool::failureText(outcome);
    // The user has to learn from the message where the archive lies.
    EXPECT_NE(text.indexOf(outcome.archivePath), -1) << text.toStdString();
    EXPECT_FALSE(outcome.error.isEmpty());
    expectNoPassword(outcome);
    // unzip -t checks the checksum of every entry, so the kept file is a complete archive and not
    // a partial one.
    EXPECT_EQ(testsupport::runCommand({"unzip", "-t", outcome.archivePath.toStdString()}), 0);
}

TEST_F(LogUpload, ServerThatKeepsLessThanItWasSentIsNoSuccess)
{
    // The last argument makes the server keep 1000 bytes and still confirm the transfer.
    FtpServer server(dir_.path(), kUser, kPassword, 1000L);
    if (!server.started())
        GTEST_SKIP() << server.whyNot();
    std::filesystem::create_directories(server.root() + "/incoming/logs");
    writeUploadSettings(user_, settingsFor(server, "false"));
    const logtool::DeliveryOutcome outcome = deliver();
    // Shows that the server did report success, so the failure expected next must come from
    // comparing sizes and not from the reply.
    EXPECT_NE(server.log().find("226 Transfer complete"), std::string::npos);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("holds 1000 of"))) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.archiveKept);
}

// Calls the loader directly and needs no server.
TEST_F(LogUpload, SettingsFileMustBePrivateAndNameAHostAndAUser)
{
    logtool::UploadSettings settings;
    QString error;
    const QString path = logtool::uploadSettingsPath();
    EXPECT_EQ(path.toStdString(), user_.uploadSettings());

    // SetUp() writes no settings file, so this first load meets a missing one.
    EXPECT_FALSE(logtool::loadUploadSettings(path, &settings, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not set up"))) << error.toStdString();

    const std::map<std::string, std::string> values = {{"HOST", "ftp.example.com"},
                                                        {"USER", "someone"},
                                                        {"PASSWORD", std::string("\"") + kPassword + "\""}};
    // Beyond the owner's rights, the last four modes each add a single bit: group read, others
    // read, group write, others write. One of them is enough for a refusal.
    for (const mode_t mode : {0644, 0640, 0604, 0620, 0602}) {
        // The trace prints the mode in decimal, so 0644 shows up as 420.
        SCOPED_TRACE(mode);
        writeUploadSettings(user_, values, mode);
        EXPECT_FALSE(logtool::loadUploadSettings(path, &settings, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("chmod 600"))) << error.toStdString();
        EXPECT_FALSE(error.contains(QString::fromLatin1(kPassword)));
    }
    writeUploadSettings(user_, values, 0600);
    ASSERT_TRUE(logtool::loadUploadSettings(path, &settings, &error)) << error.toStdString();
    EXPECT_EQ(settings.host, QStringLiteral("ftp.example.com"));
    // No PORT, TLS or DIRECTORY was given, so port 21, TLS on and an empty directory are the
    // defaults.
    EXPECT_EQ(settings.port, 21);
    EXPECT_EQ(settings.user, QStringLiteral("someone"));
    EXPECT_EQ(settings.password, QString::fromLatin1(kPassword));
    EXPECT_TRUE(settings.tls);
    EXPECT_TRUE(settings.directory.isEmpty());

    // Each set breaks one rule: no host, a host containing @ or /, a port above 65535, and a user
    // that is absent or blank.
    for (const auto& bad : std::vector<std::map<std::string, std::string>>{
             {{"PORT", "21"}, {"USER", "u"}},
             {{"HOST", "a@b"}, {"USER", "u"}},
             {{"HOST", "h/x"}, {"USER", "u"}},
             {{"HOST", "h"}, {"PORT", "70000"}, {"USER", "u"}},
             // No account is built in: without USER (or with an empty one) nothing is sent.
             {{"HOST", "h"}, {"PASSWORD", "p"}},
             {{"HOST", "h"}, {"USER", " "}}}) {
        writeUploadSettings(user_, bad, 0600);
        EXPECT_FALSE(logtool::loadUploadSettings(path, &settings, &error)) << bad.begin()->second;
    }
    // The loop checks only that loading fails; this also pins the message for a missing user.
    writeUploadSettings(user_, {{"HOST", "h"}}, 0600);
    EXPECT_FALSE(logtool::loadUploadSettings(path, &settings, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no USER"))) << error.toStdString();
}

}  // namespace

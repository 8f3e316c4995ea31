// The system report of a logging run: what it tells about the machine (with
// a private PulseAudio server for the sound section) and about lumacast,
// and that no secret of the user's reaches it.
#include "capture/support/pulse_server.h"
#include "kipworth/support/kipworth_support.h"
#include "logtool/system_report.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <filesystem>

namespace {

using namespace kipworth_test;
using testsupport::ScratchDir;

// The match is a plain substring search, so an expected part may span lines: "[Processor]\nModel:
// " below holds only if Model is the first entry right under its heading.
bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(SystemReport, DescribesTheMachineAndLumacastWithoutSecrets)
{
    // QCoreApplication keeps references to argc and argv, so they are locals declared before it
    // and outlive it.
    int argc = 1;
    char name[] = "system_report_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    ScratchDir dir("kipworth");
    UserFolders user(dir);
    user.apply();
    capture_test::PulseServer pulse;
    ::setenv("PULSE_SERVER", pulse.running() ? pulse.server().c_str() : ("unix:" + dir.file("no-pulse")).c_str(), 1);

    // Both settings files written below lie in this folder.
    std::filesystem::create_directories(user.config + "/Velto");
    // The keys mix values to show with values to hide. ENABLE_HOTKEY and HOTKEY_STOP contain "KEY"
    // and must still appear with their values. Keys of [General] are expected without a group,
    // those of [Mail] with "Mail/" in front.
    testsupport::writeFile(user.senderSettings(),
                           "[General]\nAPP_VERSION=2.5.4.70\nLOGIN_USER_NAME=Ann\nTABWING_CODE=pairing-4711\n"
                           "HOTKEY_STOP=Ctrl+S\nENABLE_HOTKEY=true\nLogFile=/x/LumacastSDK_.log\n"
                           "[Mail]\nApi_Key=k-secret-1\nPASSWORD=pw-secret-2\n");
    // The default mode of this helper, 0600, is what the "Secrets file" line is expected to
    // report; of the contents, the password must not turn up.
    writeUploadSettings(user, {{"HOST", "127.0.0.1"}, {"USER", "u"}, {"PASSWORD", "ftp-secret-9"}});
    const std::string program = copyProgram(KIPWORTH_STANDIN, dir.file("bin"));

    // Platform and screens are passed in as text, so the display section can be checked under a
    // QCoreApplication, without a display.
    logtool::SystemReportInput input;
    input.platformName = QStringLiteral("xcb");
    input.screens << QStringLiteral(":0.0, 1024x768+0+0, 271x203 mm, 96 dpi, scale 1, 60 Hz, depth 24, primary");
    input.senderProgram = QString::fromStdString(program);
    input.senderSettings = QString::fromStdString(user.senderSettings());
    input.secretsFile = QString::fromStdString(user.uploadSettings());
    input.logIni = QStringLiteral(LUMACAST_BINARY_DIR "/src/logtool/Log.ini");
    const std::string text = logtool::systemReport(input).toStdString();

    // The kernel release is read from the running system and compared with the report, so the test
    // is not tied to one machine.
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    for (const std::string& part :
         {std::string("[Operating system]"), std::string("PRETTY_NAME: "), std::string("Kernel: Linux ") + names.release,
          std::string("[Processor]\nModel: "), std::string("[Memory]\nMemTotal: "), std::string("[Display]"),
          std::string("Qt platform: xcb"), std::string("Screen 1: :0.0, 1024x768+0+0"),
          std::string("Qt: ") + qVersion(), std::string("libcurl: libcurl/"), std::string("libzip: "),
          std::string("zlib: "), std::string("C library: glibc "), std::string("[Sound]"), std::string("[Network]"),
          std::string("lo: up running loopback"), std::string("  127.0.0.1/8"), std::string("Program: ") + program,
          std::string("(version of its last start: 2.5.4.70)"), std::string("  LOGIN_USER_NAME=Ann"),
          std::string("  HOTKEY_STOP=Ctrl+S"), std::string("  ENABLE_HOTKEY=true"),
          std::string("  TABWING_CODE is set (not shown)"), std::string("  Mail/Api_Key is set (not shown)"),
          std::string("  Mail/PASSWORD is set (not shown)"), std::string("  LOG/AppName=lumacast"),
          std::string("Secrets file ") + user.uploadSettings() + ": present, mode 0600"})
        EXPECT_TRUE(has(text, part)) << part << "\n" << text;
    // Without a running server, PULSE_SERVER names a socket path in the scratch folder, so the
    // report has to say that there is no sound server instead of finding the user's own.
    if (pulse.running()) {
        EXPECT_TRUE(has(text, "Default Sink: null")) << text;
        EXPECT_TRUE(has(text, "Server Name: pulseaudio")) << text;
    } else {
        EXPECT_TRUE(has(text, "No sound server")) << text;
    }
    // The first four are values planted above. "Cookie" is a label: pactl info prints such a line
    // beside Default Sink and Server Name, and it must be left out.
    for (const char* secret : {"pairing-4711", "k-secret-1", "pw-secret-2", "ftp-secret-9", "Cookie"})
        EXPECT_FALSE(has(text, secret)) << secret;

    // Written private, replacing an older report whole.
    const std::string path = user.logFolder() + "/System.log";
    std::filesystem::create_directories(user.logFolder());
    // The old content is meant to be longer than the report. A writer that overwrote without
    // truncating would leave a tail of x, and the exact comparison below would fail.
    testsupport::writeFile(path, std::string(100000, 'x'));
    QString error;
    ASSERT_TRUE(logtool::writeSystemReport(QString::fromStdString(path), QString::fromStdString(text), &error))
        << error.toStdString();
    EXPECT_EQ(testsupport::readFile(path), text);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits, so
    // 0600 has to match exactly.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // The parent folders do not exist; the writer must fail and fill in error, not create them.
    EXPECT_FALSE(logtool::writeSystemReport(QString::fromStdString(dir.file("no/such/System.log")),
                                            QString::fromStdString(text), &error));
    EXPECT_FALSE(error.isEmpty());
    ::unsetenv("PULSE_SERVER");
}

TEST(SystemReport, SettingsThatHoldSecretsByTheirNames)
{
    // The names are judged by their words, not by substrings: PIN and LOGIN_PIN are secret but
    // SPINNER is not, and "key" is but HOTKEY_STOP is not. Case and a group prefix make no
    // difference, as smtp_password and Mail/PASSWORD show.
    const struct {
        const char* key;
        bool secret;
    } rows[] = {
        {"TABWING_CODE", true},       {"General/TABWING_CODE", true}, {"Mail/PASSWORD", true},
        {"smtp_password", true},      {"API_KEY", true},              {"key", true},
        {"Session/Token", true},      {"PIN", true},                  {"LOGIN_PIN", true},
        {"ENABLE_HOTKEY", false},     {"HOTKEY_STOP", false},         {"KEEP_ASPECT_RATIO", false},
        {"LOGIN_USER_NAME", false},   {"Uuid", false},                {"LogFile", false},
        {"APP_VERSION", false},       {"ENABLE_TABWING", false},      {"SPINNER", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(logtool::isSecretSetting(QString::fromLatin1(row.key)), row.secret) << row.key;
}

}  // namespace

// The start-up's decisions on their own: translation codes and files by
// locale, language fonts, the arguments beside the command record, the
// "start" log reset, the display check and the quit-on-signal hook.

#include "app/items/ui_resources.h"
#include "app/quit_signals.h"
#include "app/startup.h"
#include "app/support/app_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFont>
#include <QTranslator>

#include <chrono>
#include <map>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Sets an environment variable for the scope (unset with a null value).
class EnvValue {
public:
    EnvValue(const char* name, const char* value) : name_(name)
    {
        if (const char* old = getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvValue()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

struct CodeRow {
    const char* locale;
    const char* code;
};

TEST(Startup, TranslationCodeOfEveryLocaleRule)
{
    const CodeRow rows[] = {
        {"zh_TW", "zh_TW"}, {"zh_HK", "zh_TW"}, {"zh_MO", "zh_TW"}, {"zh_CN", "zh_CN"}, {"zh_SG", "zh_CN"},
        {"nl_BE", "nl_NL"}, {"fr_CA", "fr_FR"}, {"de_AT", "de_DE"}, {"it_CH", "it_IT"}, {"pt_PT", "pt_BR"},
        {"es_MX", "es_ES"}, {"ja_JP", "ja_JP"}, {"ko_KR", "ko_KR"}, {"ru_RU", "ru_RU"}, {"en_US", "en_US"},
        {"sv_SE", "sv_SE"}, {"C", "C"},
        // The prefixes compare case-sensitively.
        {"zh_tw", "zh_tw"}, {"DE_de", "DE_de"},
    };
    for (const CodeRow& row : rows)
        EXPECT_EQ(Startup::translationCodeForLocale(QString::fromLatin1(row.locale)).toStdString(), row.code)
            << row.locale;
}

struct TranslationRow {
    const char* locale;
    bool loads;
    const char* warning;  // "Warning" in the warning window, as that translation says it
};

TEST(Startup, TranslationFileOfALocaleWithItsFallbacks)
{
    lumacast::ui::initResources();
    const TranslationRow rows[] = {
        {"de_AT", true, "Warnung"}, {"ja_JP", true, "警告"}, {"pt_PT", true, "Aviso"},
        {"en_US", true, "Warning"},  // finds translation_en.qm
        {"sv_SE", false, ""},        {"C", false, ""},
    };
    for (const TranslationRow& row : rows) {
        QTranslator translator;
        const QString code = Startup::translationCodeForLocale(QString::fromLatin1(row.locale));
        EXPECT_EQ(Startup::loadTranslation(translator, code), row.loads) << row.locale;
        if (row.loads) {
            EXPECT_EQ(translator.translate("WarningWindow", "Warning").toStdString(), row.warning) << row.locale;
        }
    }
}

TEST(Startup, LanguageFontsAreTheInstalledNotoFamilies)
{
    const CodeRow rows[] = {
        {"zh_TW", "Noto Sans CJK TC"}, {"zh_CN", "Noto Sans CJK SC"}, {"ja_JP", "Noto Sans CJK JP"},
        {"ko_KR", "Noto Sans CJK KR"}, {"ru_RU", "sans-serif"},       {"de_DE", ""},
        {"en", ""},                    {"sv_SE", ""},
    };
    for (const CodeRow& row : rows) {
        const QString code = QString::fromLatin1(row.code);
        EXPECT_EQ(Startup::languageFontFamily(QString::fromLatin1(row.locale)), code) << row.locale;
        QFont font(QStringLiteral("DejaVu Sans"));
        Startup::applyLanguageFont(QString::fromLatin1(row.locale), font);
        EXPECT_EQ(font.family(), code.isEmpty() ? QStringLiteral("DejaVu Sans") : code) << row.locale;
        if (code.startsWith(QLatin1String("Noto"))) {
            // fonts-noto-cjk: fontconfig has the family itself, not a stand-in.
            const testsupport::RunResult match = testsupport::runTool({"fc-match", "-f", "%{family}", row.code});
            EXPECT_NE(match.out.find(row.code), std::string::npos) << row.code << " resolves to " << match.out;
        }
    }
}

TEST(Startup, ArgumentsBesideTheCommandRecord)
{
    const QString program = QStringLiteral("/usr/bin/lumacast");
    // -Update: every occurrence, the value compared too, never past the end.
    EXPECT_EQ(Startup::updateServers({program, "-update", "10.0.0.1"}), QStringList{"10.0.0.1"});
    EXPECT_EQ(Startup::updateServers({program, "-UPDATE", "-Update", "10.0.0.2"}),
              (QStringList{"-Update", "10.0.0.2"}));
    EXPECT_TRUE(Startup::updateServers({program, "-F", "-Update"}).isEmpty());
    EXPECT_TRUE(Startup::updateServers({program}).isEmpty());

    // Connection files: ".LMC" in any case anywhere in the last argument.
    for (const char* name : {"room.LMC", "room.lmc", "/home/a/b.Lmc", "x.lmcx"})
        EXPECT_TRUE(Startup::namesConnectionFile(QString::fromLatin1(name))) << name;
    for (const char* name : {"roomlmc", "room.LM", ""})
        EXPECT_FALSE(Startup::namesConnectionFile(QString::fromLatin1(name))) << name;

    // "Logger": this capitalisation, anywhere.
    EXPECT_TRUE(Startup::asksForLogging("Logger"));
    EXPECT_TRUE(Startup::asksForLogging("xLoggerx"));
    EXPECT_FALSE(Startup::asksForLogging("logger"));
    EXPECT_FALSE(Startup::asksForLogging("LOGGER"));

    // "start": exactly that, in second place.
    EXPECT_TRUE(Startup::asksForLogReset({program, "start"}));
    EXPECT_TRUE(Startup::asksForLogReset({program, "start", "1", "10.0.0.5"}));
    EXPECT_FALSE(Startup::asksForLogReset({program, "START"}));
    EXPECT_FALSE(Startup::asksForLogReset({program, "-F", "start"}));
    EXPECT_FALSE(Startup::asksForLogReset({program}));
}

TEST(Startup, StartResetLeavesAnEmptySdkLogAndNoOldLogAndFollowsNoLink)
{
    testsupport::ScratchDir dir("startup-reset");
    const std::string sdkLog = dir.file("Lumacast2ClientAll.log");
    const std::string oldLog = dir.file("log.txt");
    const std::string target = dir.file("elsewhere.txt");
    ASSERT_TRUE(testsupport::writeFile(oldLog, "old lines\n"));
    ASSERT_TRUE(testsupport::writeFile(target, "someone else's file\n"));
    // A link where the log goes: removed, never written through.
    ASSERT_EQ(symlink(target.c_str(), sdkLog.c_str()), 0);

    ASSERT_TRUE(Startup::resetStartLogs(QString::fromStdString(dir.path())));
    struct stat st {};
    ASSERT_EQ(lstat(sdkLog.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_NE(access(oldLog.c_str(), F_OK), 0);
    EXPECT_EQ(testsupport::readFile(target), "someone else's file\n");

    // Again over a log with content: emptied.
    ASSERT_TRUE(testsupport::writeFile(sdkLog, "sdk lines\n"));
    ASSERT_TRUE(Startup::resetStartLogs(QString::fromStdString(dir.path())));
    EXPECT_EQ(testsupport::readFile(sdkLog), "");
}

TEST(Startup, DisplayProblemNamesAMissingOrUnreachableDisplay)
{
    {
        EnvValue platform("QT_QPA_PLATFORM", nullptr);
        EnvValue display("DISPLAY", nullptr);
        EXPECT_NE(Startup::displayProblem().indexOf("DISPLAY is not set"), -1);
    }
    {
        EnvValue platform("QT_QPA_PLATFORM", "xcb");
        EnvValue display("DISPLAY", ":4711");
        EXPECT_NE(Startup::displayProblem().indexOf("cannot open the X display \":4711\""), -1);
    }
    {
        // Another platform was chosen: not ours to judge.
        EnvValue platform("QT_QPA_PLATFORM", "offscreen");
        EnvValue display("DISPLAY", nullptr);
        EXPECT_TRUE(Startup::displayProblem().isEmpty());
    }
    app_test::XvfbServer xvfb;
    if (xvfb.display().empty())
        GTEST_SKIP() << xvfb.whyNot();
    EnvValue platform("QT_QPA_PLATFORM", nullptr);
    EnvValue display("DISPLAY", xvfb.display().c_str());
    EXPECT_TRUE(Startup::displayProblem().isEmpty()) << Startup::displayProblem().toStdString();
}

// The start-up rule scales the windows by the desktop's DPI over 96 as it
// is (120 gives 1.25), never rounded to whole factors; 96 and less, or no
// DPI given by the desktop, leave them unscaled. The desktop's DPI on X is
// the Xft.dpi resource its settings write.
TEST(Startup, TheDisplayScaleIsTheRulesFactorOfTheDesktopsDpi)
{
    EXPECT_EQ(Startup::scaleRatioText(120.0 / 96), QStringLiteral("1.25"));
    EXPECT_EQ(Startup::scaleRatioText(144.0 / 96), QStringLiteral("1.5"));
    EXPECT_EQ(Startup::scaleRatioText(192.0 / 96), QStringLiteral("2"));
    EXPECT_EQ(Startup::scaleRatioText(100.0 / 96), QStringLiteral("1.04167"));
    EXPECT_TRUE(Startup::scaleRatioText(1.0).isEmpty());

    if (!testsupport::toolAvailable("xrdb"))
        GTEST_SKIP() << "xrdb is not installed (x11-xserver-utils)";
    struct Row {
        int dpi;  // 0: the desktop gives none
        const char* ratio;
    } rows[] = {{0, "1"}, {96, "1"}, {120, "1.25"}, {144, "1.5"}, {168, "1.75"}, {192, "2"}};
    app_test::ScratchHome home("scale");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dpi);
        // The resources live as long as the server, not as its first client.
        app_test::XvfbServer xvfb("800x600x24", {"-noreset"});
        if (xvfb.display().empty())
            GTEST_SKIP() << xvfb.whyNot();
        std::map<std::string, std::string> env = home.environment();
        env["DISPLAY"] = xvfb.display();
        env["QT_QPA_PLATFORM"] = "xcb";
        if (row.dpi) {
            const std::string resources = home.file("resources");
            testsupport::writeFile(resources, "Xft.dpi: " + std::to_string(row.dpi) + "\n");
            ASSERT_EQ(testsupport::runTool({"xrdb", "-merge", resources}, 20s, env).exitCode, 0);
        }
        const testsupport::RunResult probe = testsupport::runTool({app_test::probePath(), "scale"}, 60s, env);
        EXPECT_EQ(probe.exitCode, 0) << probe.err;
        EXPECT_EQ(app_test::linesStartingWith(probe.out, "ratio "), std::vector<std::string>{row.ratio}) << probe.out;
    }
}

TEST(Startup, TerminationSignalsArriveOnTheEventLoop)
{
    int argc = 1;
    char name[] = "startup_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    std::vector<int> received;
    {
        QuitSignals hook([&received](int number) { received.push_back(number); });
        ASSERT_TRUE(hook.installed());
        ASSERT_EQ(raise(SIGTERM), 0);
        ASSERT_EQ(raise(SIGINT), 0);
        // Nothing runs in the handler itself: the calls come from the loop.
        EXPECT_TRUE(received.empty());
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return received.size() == 2;
            },
            10s));
        EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
    }
    // Gone with the object: the default action is back.
    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

} // namespace

// Where the program's diagnostics go: Qt's messages and the debugger channel
// into the application log (held until it is ready, then in order), only the
// console observer's lines to the terminal, and everything given back when
// the routing ends.

#include "app/log_routing.h"
#include "app/support/app_test_support.h"
#include "foundation/applog/ic_console_logger.h"
#include "platform/debug_output.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <glib.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using app_test::AppLogLines;

// What reaches the message handler installed before the routing: the
// terminal, in the program.
struct Terminal {
    static std::mutex lock;
    static std::vector<std::string> lines;
    static std::vector<std::string> categories;
    static void handler(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(text.toStdString());
        categories.push_back(context.category ? context.category : "");
    }
    static std::vector<std::string> seen()
    {
        std::lock_guard<std::mutex> guard(lock);
        return lines;
    }
    Terminal()
    {
        lines.clear();
        categories.clear();
        previous = qInstallMessageHandler(&handler);
    }
    ~Terminal() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};
std::mutex Terminal::lock;
std::vector<std::string> Terminal::lines;
std::vector<std::string> Terminal::categories;

// The items since the mark, without the model's "[APP] " in front.
std::vector<std::pair<int, std::string>> loggedSince(size_t mark)
{
    std::vector<std::pair<int, std::string>> items = AppLogLines::instance().itemsSince(mark);
    for (auto& [level, text] : items)
        if (text.rfind("[APP] ", 0) == 0)
            text.erase(0, 6);
    return items;
}

TEST(LogRouting, HoldsLinesUntilTheLogIsReadyAndLetsOnlyTheConsoleLinesThrough)
{
    Terminal terminal;
    const size_t mark = AppLogLines::instance().mark();
    {
        LogRouting routing;
        qDebug("\nOpenGL vendor: early ");
        QMessageLogger(nullptr, 0, nullptr, "qt.qpa.test").warning("a warning of Qt's");
        lumacast::platform::OutputDebugText("Sound capture: cannot start\n");
        EXPECT_TRUE(loggedSince(mark).empty()) << "held until the log is ready";

        routing.logReady();
        const std::vector<std::pair<int, std::string>> held{
            {0, "OpenGL vendor: early"}, {3, "qt.qpa.test: a warning of Qt's"}, {0, "Sound capture: cannot start"}};
        EXPECT_EQ(loggedSince(mark), held);

        qInfo("from now on directly");
        qCritical("something broke");
        QMessageLogger(nullptr, 0, nullptr, ICConsoleLogger::kCategory).info("[..] [I] [APP] asked-for console line");
        // GLib's messages too, those of the UPnP and HTTP libraries.
        g_log("gssdp", G_LOG_LEVEL_WARNING, "cannot join %s", "239.255.255.250");
        g_log(nullptr, G_LOG_LEVEL_CRITICAL, "DLNA: renderer description refused");
        g_log(nullptr, G_LOG_LEVEL_MESSAGE, "a message");
        auto expected = held;
        expected.push_back({2, "from now on directly"});
        expected.push_back({4, "something broke"});
        expected.push_back({3, "gssdp: cannot join 239.255.255.250"});
        expected.push_back({4, "DLNA: renderer description refused"});
        expected.push_back({2, "a message"});
        EXPECT_EQ(loggedSince(mark), expected) << "the console line is not logged again";
        EXPECT_EQ(Terminal::seen(), std::vector<std::string>{"[..] [I] [APP] asked-for console line"});
        // As the observer formed it: Qt's own output puts no category in front.
        EXPECT_EQ(Terminal::categories, std::vector<std::string>{"default"});
    }
    // Given back: Qt's output to the handler before, the debugger channel to
    // nobody.
    const size_t after = AppLogLines::instance().mark();
    qDebug("after the routing");
    lumacast::platform::OutputDebugText("nobody listens\n");
    EXPECT_TRUE(loggedSince(after).empty());
    EXPECT_EQ(Terminal::seen().back(), "after the routing");
}

TEST(LogRouting, TextsAndLevelsOfQtMessages)
{
    struct Case {
        const char* category;
        const char* file;
        int line;
        const char* message;
        const char* text;
    };
    const Case cases[] = {
        {"default", nullptr, 0, "locale: de_DE", "locale: de_DE"},
        {nullptr, nullptr, 0, "  font: Sans \n", "font: Sans"},
        {"qt.scenegraph.general", nullptr, 0, "threaded render loop", "qt.scenegraph.general: threaded render loop"},
        {"qml", "qrc:/desktop/qml/WarningWindow.qml", 319, "Cannot find warning type 77.",
         "qml: Cannot find warning type 77. (WarningWindow.qml:319)"},
        {"js", "qrc:/desktop/qml/main.qml", 0, "no line", "js: no line"},
        // A QML engine warning carries its place in the text already.
        {"default", "qrc:/desktop/qml/main.qml", 12, "qrc:/desktop/qml/main.qml:12: TypeError",
         "qrc:/desktop/qml/main.qml:12: TypeError"},
    };
    for (const Case& c : cases) {
        const QMessageLogContext context(c.file, c.line, nullptr, c.category);
        EXPECT_EQ(LogRouting::textOf(context, QString::fromUtf8(c.message)).toStdString(), c.text) << c.message;
    }
    EXPECT_EQ(LogRouting::levelOf(QtDebugMsg), 0);
    EXPECT_EQ(LogRouting::levelOf(QtInfoMsg), 2);
    EXPECT_EQ(LogRouting::levelOf(QtWarningMsg), 3);
    EXPECT_EQ(LogRouting::levelOf(QtCriticalMsg), 4);
    EXPECT_EQ(LogRouting::levelOf(QtFatalMsg), 5);
    EXPECT_EQ(LogRouting::textOf(std::string("\nline of a lower layer\r\n")).toStdString(), "line of a lower layer");
}

} // namespace

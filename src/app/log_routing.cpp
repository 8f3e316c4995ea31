/*
 * Sends diagnostics from Qt, GLib and the platform's debugger channel through one function,
 * write(), into the application log. The shared route moves from inactive to holding when a
 * LogRouting is constructed, to direct writing with logReady(), and back to inactive on
 * destruction. Messages may arrive on different threads, so that state sits behind a mutex, while
 * a per-thread flag stops the log from feeding itself.
 */
#include "app/log_routing.h"

#include "foundation/applog/ic_console_logger.h"
#include "foundation/applog/ic_logger_model.h"
#include "platform/debug_output.h"

#include <QFileInfo>
#include <QVector>

#include <glib.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

// The lock guards all other fields. While active is set and ready is not, lines collect in held
// with their levels; previous is the Qt handler to pass output to and to restore at the end.
struct Route {
    std::mutex lock;
    bool active = false;
    bool ready = false;
    QtMessageHandler previous = nullptr;
    QVector<std::pair<int, QString>> held;
};

Route& route()
{
    static Route* shared = new Route;  // messages may come from threads that outlive statics
    return *shared;
}

// A line logged while a line is being logged on the same thread (a
// warning from inside the log itself) is dropped rather than looping.
thread_local bool tWriting = false;

void write(int level, const QString& text)
{
    // Tested before the lock is taken, so a nested call returns without touching the route.
    if (tWriting)
        return;
    Route& r = route();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        if (!r.active)
            return;
        if (!r.ready) {
            // Once the limit is reached the newest lines are dropped, which keeps those from the
            // very beginning of the start.
            if (r.held.size() < LogRouting::kHeldLimit)
                r.held.append({level, text});
            return;
        }
    }
    // The lock is already released here, so a slow log does not block threads that only need the
    // route's state.
    tWriting = true;
    ICLoggerModel::mpInstance()->mpGetStream(level) << text;
    tWriting = false;
}

bool isConsoleLine(const QMessageLogContext& context)
{
    return context.category && std::strcmp(context.category, ICConsoleLogger::kCategory) == 0;
}

// A console line goes to the previous handler only: it came out of the log, and writing it back
// would log it again. A fatal message goes both ways, and all others go to the log alone.
void handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (isConsoleLine(context) || type == QtFatalMsg) {
        QtMessageHandler previous = nullptr;
        {
            // The pointer is copied under the lock and called after it is released, because a
            // handler that itself logs would come back here and wait for the same mutex.
            std::lock_guard<std::mutex> guard(route().lock);
            previous = route().previous;
        }
        // The handler before ours is Qt's own (standard error) unless
        // something else took the output first. A console line goes as
        // the observer formed it, without Qt's "category: " in front.
        const QMessageLogContext plain(context.file, context.line, context.function, "default");
        const QMessageLogContext& shown = isConsoleLine(context) ? plain : context;
        if (previous) {
            previous(type, shown, message);
        } else {
            std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, shown, message)));
            std::fflush(stderr);
        }
        if (isConsoleLine(context))
            return;
    }
    write(LogRouting::levelOf(type), LogRouting::textOf(context, message));
}

// GLib lets a program set its message writer once; while no routing is
// active it writes as GLib's own would.
GLogWriterOutput writeGLibMessage(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer)
{
    {
        std::lock_guard<std::mutex> guard(route().lock);
        if (!route().active)
            return g_log_writer_default(flags, fields, count, nullptr);
    }
    const char* domain = nullptr;
    const char* message = nullptr;
    for (gsize i = 0; i < count; ++i) {
        // A negative length marks a NUL-terminated string; fields with an explicit length are
        // passed over, since they need not end in NUL.
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0)
            domain = static_cast<const char*>(fields[i].value);
        else if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0)
            message = static_cast<const char*>(fields[i].value);
    }
    // The mask strips the fatal and recursion flags, leaving only level bits for the tests below.
    const GLogLevelFlags level = static_cast<GLogLevelFlags>(flags & G_LOG_LEVEL_MASK);
    if ((level & (G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG)) && g_log_writer_default_would_drop(level, domain))
        return G_LOG_WRITER_HANDLED;
    // The start value covers message and info; the tests run from the most severe level down.
    int logLevel = 2;
    if (level & G_LOG_LEVEL_ERROR)
        logLevel = 5;
    else if (level & G_LOG_LEVEL_CRITICAL)
        logLevel = 4;
    else if (level & G_LOG_LEVEL_WARNING)
        logLevel = 3;
    else if (level & G_LOG_LEVEL_DEBUG)
        logLevel = 0;
    // An error ends the program: the user sees why.
    if (level & G_LOG_LEVEL_ERROR)
        g_log_writer_default(flags, fields, count, nullptr);
    write(logLevel, LogRouting::textOfGLib(domain, message));
    return G_LOG_WRITER_HANDLED;
}

} // namespace

LogRouting::LogRouting()
{
    Route& r = route();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        // Active before the handler is installed, so that a message arriving right after the
        // installation is held and not lost.
        r.active = true;
        r.ready = false;
        r.held.clear();
    }
    QtMessageHandler previous = qInstallMessageHandler(&handleQtMessage);
    {
        std::lock_guard<std::mutex> guard(r.lock);
        // If our own handler was already installed, keeping it as previous would make it call
        // itself without end.
        r.previous = previous == &handleQtMessage ? nullptr : previous;
    }
    static std::once_flag glibWriter;
    // The writer stays with GLib after the destructor and looks at active for each message, so a
    // later LogRouting uses it again.
    std::call_once(glibWriter, [] { g_log_set_writer_func(&writeGLibMessage, nullptr, nullptr); });
    lumacast::platform::SetDebugOutputListener([](const std::string& line) {
        const QString text = textOf(line);
        if (!text.isEmpty())
            write(0, text);
    });
}

// Lines still held because logReady() never ran are discarded. A null previous handler makes Qt
// return to its default output.
LogRouting::~LogRouting()
{
    lumacast::platform::SetDebugOutputListener(nullptr);
    Route& r = route();
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        r.active = false;
        r.ready = false;
        r.held.clear();
        previous = r.previous;
        r.previous = nullptr;
    }
    qInstallMessageHandler(previous);
}

void LogRouting::logReady()
{
    Route& r = route();
    QVector<std::pair<int, QString>> held;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        // The swap lets the bulk be written without the lock, while other threads go on adding to
        // the now empty list.
        held.swap(r.held);
    }
    // Covers both passes: a warning the log gives on this thread meanwhile is dropped by write()
    // instead of joining the held lines.
    tWriting = true;
    for (const auto& [level, text] : held)
        ICLoggerModel::mpInstance()->mpGetStream(level) << text;
    {
        // Lines held after the swap, while the earlier ones were written, go
        // in after them.
        std::lock_guard<std::mutex> guard(r.lock);
        for (const auto& [level, text] : r.held)
            ICLoggerModel::mpInstance()->mpGetStream(level) << text;
        r.held.clear();
        // Set under the same lock that covers the last held lines: another thread's line is either
        // among them or waits and is written after them, so the order is kept.
        r.ready = true;
    }
    tWriting = false;
}

int LogRouting::levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return 0;
    case QtInfoMsg: return 2;
    case QtWarningMsg: return 3;
    case QtCriticalMsg: return 4;
    case QtFatalMsg: return 5;
    }
    // Reached only by a value outside the five types, which counts as info.
    return 2;
}

QString LogRouting::textOf(const QMessageLogContext& context, const QString& message)
{
    QString text = message.trimmed();
    const char* category = context.category;
    const bool qmlConsole = category && (std::strcmp(category, "qml") == 0 || std::strcmp(category, "js") == 0);
    if (qmlConsole && context.file && *context.file && context.line > 0)
        text += QStringLiteral(" (%1:%2)").arg(QFileInfo(QString::fromUtf8(context.file)).fileName()).arg(context.line);
    if (category && *category && std::strcmp(category, "default") != 0)
        text = QString::fromLatin1(category) + QStringLiteral(": ") + text;
    return text;
}

QString LogRouting::textOfGLib(const char* domain, const char* message)
{
    const QString text = QString::fromUtf8(message ? message : "").trimmed();
    // A null message becomes empty text, and a null or empty domain adds no prefix.
    return domain && *domain ? QString::fromUtf8(domain) + QStringLiteral(": ") + text : text;
}

QString LogRouting::textOf(const std::string& debugLine)
{
    return QString::fromUtf8(debugLine.data(), static_cast<int>(debugLine.size())).trimmed();
}

#pragma once
// Where the program's diagnostics go while it runs: into the application
// log, never onto the terminal. A release program prints nothing there that
// its user did not ask for.
//
// - Qt's message output (qDebug() to qCritical() of our code and of Qt, the
//   QML engine's warnings, the QML console) becomes log lines at the
//   matching level: debug 0, info 2, warning 3, critical 4, fatal 5.
// - The platform's debugger channel (the lines of the layers below the
//   application log) becomes lines at level 0.
// - GLib's messages (the UPnP, HTTP and D-Bus libraries beside ours) become
//   lines at their level: critical 4, warning 3, message and info 2, debug
//   0; info and debug only where GLib would show them (G_MESSAGES_DEBUG).
// - Let through to standard error: the console observer's lines, which
//   exist only when the user asked for them ("-consolelogging"), and a fatal
//   message, with which the program ends.
//
// Lines that come before the log has its file are held (the first
// kHeldLimit) and written, in order, by logReady().

#include <QString>
#include <QtGlobal>

#include <string>

class LogRouting {
public:
    static constexpr int kHeldLimit = 1000;

    // Takes over Qt's message output and the debugger channel; the
    // destructor gives them back. One at a time.
    LogRouting();
    ~LogRouting();
    LogRouting(const LogRouting&) = delete;
    LogRouting& operator=(const LogRouting&) = delete;

    // The log has its observers: the held lines go in, later ones directly.
    void logReady();

    // The application log level of a Qt message type.
    static int levelOf(QtMsgType type);
    // The log text of a Qt message: the text, after "category: " unless the
    // category is Qt's default one, and with the QML source file and line
    // of a QML console message.
    static QString textOf(const QMessageLogContext& context, const QString& message);
    // The log text of a line of the debugger channel (its line ends and
    // surrounding blanks taken off).
    static QString textOf(const std::string& debugLine);
    // The log text of a GLib message: "domain: message", or the message
    // alone without a domain.
    static QString textOfGLib(const char* domain, const char* message);
};

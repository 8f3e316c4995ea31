// A stand-in for lumacast in the log tool's tests, built as "lumacast":
// - appends a line "<pid>\t<argument>\t..." to $LUMACAST_STANDIN_RECORD;
// - started with "Logger" in its last argument, it writes a line into the
//   SDK log named by "LogFile" in lumacast's settings and one into the
//   application log "log.dat" of lumacast's log folder, as lumacast does;
// - then runs until a signal ends it.
#include "logtool/log_paths.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void appendLine(const QString& path, const QByteArray& line)
{
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

}  // namespace

int main(int argc, char** argv)
{
    if (const char* record = std::getenv("LUMACAST_STANDIN_RECORD")) {
        QByteArray line = QByteArray::number(static_cast<qint64>(::getpid()));
        for (int i = 1; i < argc; ++i)
            line += '\t' + QByteArray(argv[i]);
        appendLine(QString::fromLocal8Bit(record), line);
    }
    if (argc > 1 && std::strstr(argv[argc - 1], "Logger")) {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velto"),
                           QStringLiteral("lumacast"));
        const QString sdkLog = settings.value(QStringLiteral("LogFile")).toString();
        if (!sdkLog.isEmpty())
            appendLine(sdkLog, "stand-in sender: SDK log on");
        const QString folder = logtool::senderLogFolder();
        QDir().mkpath(folder);
        appendLine(folder + QLatin1Char('/') + QLatin1String(logtool::kApplicationLogName),
                   "[APP] stand-in sender started with Logger");
    }
    for (;;)
        ::pause();
}

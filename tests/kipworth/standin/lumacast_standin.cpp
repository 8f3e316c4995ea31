// A stand-in for lumacast in the log tool's tests, built as "lumacast":
// - appends a line "<pid>\t<argument>\t..." to $LUMACAST_STANDIN_RECORD;
// - started with "Logger" in its last argument, it writes the first line of
//   lumacast's SDK log into "LumacastSDK_.log" and one line into the
//   application log "log.dat" of lumacast's log folder, where lumacast
//   writes them;
// - then runs until a signal ends it.
#include "logtool/log_paths.h"

#include <QDir>
#include <QFile>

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
        const QString folder = logtool::senderLogFolder();
        QDir().mkpath(folder);
        appendLine(folder + QLatin1Char('/') + QLatin1String(logtool::kSdkLogName),
                   "00:00:00.000 INFO  | ======== Begin LMC2Client API Log ======== (stand-in sender)");
        appendLine(folder + QLatin1Char('/') + QLatin1String(logtool::kApplicationLogName),
                   "[APP] stand-in sender started with Logger");
    }
    for (;;)
        ::pause();
}

/*
 * Builds per-user folder paths from one cache root and creates folders that only their owner can
 * enter. The path functions create nothing; makePrivateFolder does the disk work, first making
 * what is missing, then checking what is really there.
 */
#include "logtool/log_paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace logtool {

QString localAppDataFolder()
{
    // The generic location carries no application name, so different programs of one user get the
    // same root.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Velto");
}

QString dataFolder(const QString& name)
{
    return localAppDataFolder() + QLatin1Char('/') + name;
}

QString logFolder(const QString& name)
{
    return dataFolder(name) + QStringLiteral("/log");
}

QString senderLogFolder()
{
    return logFolder(QStringLiteral("lumacast"));
}

bool makePrivateFolder(const QString& path, QString* error)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Each missing component is made 0700 at once, so no moment exists in
    // which another user could enter it.
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        // EEXIST is accepted whatever the component is, a link or a file included; only the last
        // one is examined below.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            *error = QStringLiteral("%1 cannot be created: %2").arg(current, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    const QByteArray native = QFile::encodeName(clean);
    struct stat info {};
    // lstat does not follow a link, so a link in the last place fails S_ISDIR even when it points
    // to a folder.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = QStringLiteral("%1 is not a folder").arg(clean);
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        *error = QStringLiteral("%1 belongs to another user").arg(clean);
        return false;
    }
    // The mask takes in setuid, setgid and sticky: 0755 and 02700 both lead to chmod, as does a
    // new folder that the umask left with less than 0700.
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        *error = QStringLiteral("%1 cannot be made private: %2").arg(clean, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

}  // namespace logtool

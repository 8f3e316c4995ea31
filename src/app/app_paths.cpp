#include "app/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace AppPaths {
namespace {

// A folder of this user that nobody else can enter: a real folder (not a
// link), owned by us, no rights for group or others.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat st {};
    if (lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

QString genericDataLocation(int index)
{
    return QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation).value(index);
}

} // namespace

QString applicationName() { return QStringLiteral("Lumacast"); }
QString applicationVersionText() { return QStringLiteral("0.1"); }
QString organizationName() { return QStringLiteral("Velto"); }

void applyApplicationIdentity()
{
    QCoreApplication::setApplicationName(applicationName());
    QCoreApplication::setApplicationVersion(applicationVersionText());
}

QString programBaseName()
{
    QString file;
    if (QCoreApplication::instance())
        file = QCoreApplication::applicationFilePath();
    if (file.isEmpty())
        file = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    QString name = QFileInfo(file).fileName();
    // The kernel marks a program file replaced while it runs.
    if (name.endsWith(QLatin1String(" (deleted)")))
        name.chop(10);
    return name.section(QLatin1Char('.'), 0, 0);
}

// The data folders are the generic ones joined with the application name,
// whatever name the Qt application carries at the moment (a test program,
// or a start-up that has not named itself yet).
QString applicationDataFolder()
{
    const QString base = genericDataLocation(0);
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + applicationName();
}

QString sharedDataFolder()
{
    const QString base = genericDataLocation(1);
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + applicationName();
}

QString temporaryFolder()
{
    return QStandardPaths::standardLocations(QStandardPaths::TempLocation).value(0);
}

QString documentsFolder()
{
    return QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
}

QString defaultFavoritesFile() { return applicationDataFolder() + QStringLiteral("/favorite.xml"); }
QString historyFile() { return applicationDataFolder() + QStringLiteral("/history.xml"); }

QByteArray emptyFavoritesFileContent()
{
    return QByteArrayLiteral("<?xml version='1.0' encoding='UTF-8'?>\n<Favorites>\n</Favorites>");
}

bool makePrivateFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        if (mkdir(native.constData(), 0700) == 0)
            continue;
        if (errno != EEXIST)
            return false;
    }
    const QByteArray native = QFile::encodeName(clean);
    struct stat st {};
    if (lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 07777) != 0700 && chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

QString logFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return QString();
    const QString folder = cache + QStringLiteral("/Velto/lumacast/log");
    return makePrivateFolder(folder) ? folder : QString();
}

QString logFilePath()
{
    const QString folder = logFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/log.dat");
}

QString runtimeFolder(QString* why)
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && xdg.startsWith('/') && isPrivateFolder(xdg))
        return QFile::decodeName(xdg);

    const QByteArray fallback = "/tmp/lumacast-runtime-" + QByteArray::number(static_cast<qulonglong>(geteuid()));
    if (mkdir(fallback.constData(), 0700) != 0 && errno != EEXIST) {
        if (why)
            *why = QStringLiteral("cannot make %1: %2").arg(QFile::decodeName(fallback), QString::fromLocal8Bit(strerror(errno)));
        return QString();
    }
    struct stat st {};
    if (lstat(fallback.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        // Someone else made it first (or put a link there): not ours to use.
        if (why)
            *why = QStringLiteral("%1 is not a folder of this user").arg(QFile::decodeName(fallback));
        return QString();
    }
    if ((st.st_mode & 077) != 0 && chmod(fallback.constData(), 0700) != 0) {
        if (why)
            *why = QStringLiteral("cannot restrict %1 to this user").arg(QFile::decodeName(fallback));
        return QString();
    }
    return QFile::decodeName(fallback);
}

QString localPathOf(const QString& pathOrUrl)
{
    if (!pathOrUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return pathOrUrl;
    const QString local = QUrl(pathOrUrl).toLocalFile();
    return local.isEmpty() ? pathOrUrl.mid(5) : local;
}

} // namespace AppPaths

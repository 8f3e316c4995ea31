#include "app/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include "app/app_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

namespace {

std::mutex gNoteLock;
QString gRuntimeNote;
// The fresh folder this process made, so that its instance mark and its
// relay meet in one folder.
QByteArray gFreshFolder;

void setRuntimeNote(const QString& note)
{
    std::lock_guard<std::mutex> guard(gNoteLock);
    gRuntimeNote = note;
    if (!note.isEmpty())
        app_detail::AppLog(3) << note;
}

// Room for "<folder>/LumacastIPC" in a local socket's address.
bool fitsSocketPath(const QByteArray& folder)
{
    return folder.size() + static_cast<int>(sizeof "/LumacastIPC") <= static_cast<int>(sizeof(sockaddr_un::sun_path));
}

// A folder this user made and nobody else may enter (not a link).
bool ownPrivateFolder(const QByteArray& path)
{
    struct stat st {};
    return lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 0777) == 0700;
}

} // namespace

QString runtimeFolder(QString* why) { return runtimeFolderIn(QStringLiteral("/tmp"), why); }

QString runtimeFolderIn(const QString& temporaryBase, QString* why)
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && xdg.startsWith('/') && isPrivateFolder(xdg)) {
        setRuntimeNote(QString());
        return QFile::decodeName(xdg);
    }

    const QByteArray usual = QFile::encodeName(temporaryBase) + "/lumacast-runtime-" +
                             QByteArray::number(static_cast<qulonglong>(geteuid()));
    // mkdir never follows a link put in its place; only what this user made
    // with nobody else let in is used. A folder of this user's whose mode
    // once let others in is not made private again: what they may have put
    // inside meanwhile stays untrusted.
    if (mkdir(usual.constData(), 0700) == 0 || errno == EEXIST) {
        if (ownPrivateFolder(usual)) {
            setRuntimeNote(QString());
            return QFile::decodeName(usual);
        }
    }
    const QString taken = QFile::decodeName(usual);

    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty() && cache.startsWith(QLatin1Char('/'))) {
        const QString folder = cache + QStringLiteral("/Velto/lumacast/runtime");
        if (fitsSocketPath(QFile::encodeName(folder)) && makePrivateFolder(folder)) {
            setRuntimeNote(QStringLiteral("The runtime folder %1 is not this user's alone (another user, a link "
                                          "or its permissions); using %2 instead")
                               .arg(taken, folder));
            return folder;
        }
    }

    {
        std::lock_guard<std::mutex> guard(gNoteLock);
        if (gFreshFolder.startsWith(usual + "-") && ownPrivateFolder(gFreshFolder))
            return QFile::decodeName(gFreshFolder);
    }
    QByteArray fresh = usual + "-XXXXXX";
    if (!mkdtemp(fresh.data())) {
        if (why)
            *why = QStringLiteral("%1 is not this user's alone and no private folder can be made: %2")
                       .arg(taken, QString::fromLocal8Bit(strerror(errno)));
        setRuntimeNote(QStringLiteral("No runtime folder: ") + (why ? *why : taken));
        return QString();
    }
    {
        std::lock_guard<std::mutex> guard(gNoteLock);
        gFreshFolder = fresh;
    }
    setRuntimeNote(QStringLiteral("The runtime folder %1 is not this user's alone and the cache folder cannot "
                                  "hold it; using the fresh private folder %2 (another start will not find "
                                  "this one)")
                       .arg(taken, QFile::decodeName(fresh)));
    return QFile::decodeName(fresh);
}

QString runtimeFolderNote()
{
    std::lock_guard<std::mutex> guard(gNoteLock);
    return gRuntimeNote;
}

QString localPathOf(const QString& pathOrUrl)
{
    if (!pathOrUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return pathOrUrl;
    const QString local = QUrl(pathOrUrl).toLocalFile();
    return local.isEmpty() ? pathOrUrl.mid(5) : local;
}

} // namespace AppPaths

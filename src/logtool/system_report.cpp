/*
 * Builds a plain text report on the system, the libraries and the sender's setup, and writes it to
 * a file. guiFacts takes what only the GUI thread may read; the caller adds the paths and passes
 * the input to systemReport, which can run on a worker and appends its sections to one list of
 * lines in a fixed order. A fact that cannot be read becomes a placeholder or is left out, so no
 * section stops the report. writeSystemReport then puts the text in place as a whole. Values of
 * settings whose names look secret are replaced by a remark.
 */
#include "logtool/system_report.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkInterface>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QThread>

#include <curl/curl.h>
#include <fcntl.h>
#include <gnu/libc-version.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <zip.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace logtool {
namespace {

// Also the bound for what is kept of pactl's output.
constexpr qint64 kMaxSystemFile = 1024 * 1024;
constexpr int kMaxSettingValue = 200;
// Applies to each wait on pactl: start, answer and end after a kill. A sound server that hangs can
// thus hold the report up for several seconds.
constexpr int kSoundServerWaitMs = 3000;

// A file of the system (proc, etc), read up to a bound.
QByteArray readBounded(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Files in /proc report a size of 0, so the read goes by the bound and not by the size. An
    // empty result stands for an unreadable file as well as an empty one.
    return file.read(kMaxSystemFile);
}

// "Key: value" or "KEY=value" lines as a map (first occurrence wins).
QList<QPair<QString, QString>> fields(const QByteArray& text, char separator)
{
    // The list keeps repeated keys in order. field() takes the first, while processorAndMemory
    // counts the repeats.
    QList<QPair<QString, QString>> found;
    for (const QByteArray& line : text.split('\n')) {
        // Only the first separator splits, so a value may contain more of them.
        const int at = line.indexOf(separator);
        // Skips lines without a separator and lines that begin with it, which would have no key.
        if (at <= 0)
            continue;
        QString value = QString::fromUtf8(line.mid(at + 1)).trimmed();
        // Values in os-release may be quoted: NAME="Some Linux" gives Some Linux. The size check
        // keeps a single quote mark from counting as both ends.
        if (separator == '=' && value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        found.append({QString::fromUtf8(line.left(at)).trimmed(), value});
    }
    return found;
}

// Compares whole keys, so VERSION does not find VERSION_ID. A missing key gives an empty text,
// which orNone prints as "(none)".
QString field(const QList<QPair<QString, QString>>& list, const QString& key)
{
    for (const auto& entry : list)
        if (entry.first == key)
            return entry.second;
    return {};
}

QString orNone(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("(none)") : text;
}

void operatingSystem(QStringList* out)
{
    *out << QStringLiteral("[Operating system]");
    // The file in /etc takes precedence; the one in /usr/lib is the fallback.
    QByteArray release = readBounded(QStringLiteral("/etc/os-release"));
    if (release.isEmpty())
        release = readBounded(QStringLiteral("/usr/lib/os-release"));
    const auto os = fields(release, '=');
    for (const char* key : {"PRETTY_NAME", "NAME", "VERSION", "ID", "VERSION_ID"})
        *out << QStringLiteral("%1: %2").arg(QLatin1String(key), orNone(field(os, QLatin1String(key))));
    struct utsname names {};
    if (::uname(&names) == 0)
        *out << QStringLiteral("Kernel: %1 %2 %3 %4")
                    .arg(QString::fromLocal8Bit(names.sysname), QString::fromLocal8Bit(names.release),
                         QString::fromLocal8Bit(names.version), QString::fromLocal8Bit(names.machine));
    *out << QString();
}

void processorAndMemory(QStringList* out)
{
    *out << QStringLiteral("[Processor]");
    const QByteArray cpuinfo = readBounded(QStringLiteral("/proc/cpuinfo"));
    QString model;
    int processors = 0;
    // cpuinfo has a block for each logical processor. Eight "processor" entries give 8, and the
    // first model text that is not empty is kept for all.
    for (const auto& entry : fields(cpuinfo, ':')) {
        if (entry.first == QLatin1String("processor"))
            ++processors;
        else if (model.isEmpty() && (entry.first == QLatin1String("model name") ||
                                     entry.first == QLatin1String("Model")))
            model = entry.second;
    }
    *out << QStringLiteral("Model: %1").arg(orNone(model));
    *out << QStringLiteral("Logical processors: %1 (%2 usable by this process)")
                .arg(processors)
                .arg(QThread::idealThreadCount());
    *out << QString() << QStringLiteral("[Memory]");
    const auto memory = fields(readBounded(QStringLiteral("/proc/meminfo")), ':');
    for (const char* key : {"MemTotal", "MemAvailable", "SwapTotal", "SwapFree"})
        *out << QStringLiteral("%1: %2").arg(QLatin1String(key), orNone(field(memory, QLatin1String(key))));
    *out << QString();
}

// The environment is read here, but the screens come ready-made in input, because this runs on a
// worker and screens belong to the GUI thread. An unset variable and an empty one both show
// "(none)".
void display(const SystemReportInput& input, QStringList* out)
{
    *out << QStringLiteral("[Display]");
    for (const char* name : {"XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "DISPLAY", "WAYLAND_DISPLAY"})
        *out << QStringLiteral("%1: %2").arg(QLatin1String(name), orNone(qEnvironmentVariable(name)));
    *out << QStringLiteral("Qt platform: %1").arg(orNone(input.platformName));
    if (input.screens.isEmpty())
        *out << QStringLiteral("Screens: (none known)");
    for (int i = 0; i < input.screens.size(); ++i)
        *out << QStringLiteral("Screen %1: %2").arg(i + 1).arg(input.screens.at(i));
    *out << QString();
}

// Apart from Qt's "built with" part, the versions are asked of the libraries at run time, so they
// show what is loaded and not what the tool was compiled against.
void libraries(QStringList* out)
{
    *out << QStringLiteral("[Libraries]");
    *out << QStringLiteral("Qt: %1 (built with %2)").arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
    *out << QStringLiteral("C library: glibc %1").arg(QString::fromLatin1(gnu_get_libc_version()));
    *out << QStringLiteral("libcurl: %1").arg(QString::fromLatin1(curl_version()));
    *out << QStringLiteral("libzip: %1").arg(QString::fromLatin1(zip_libzip_version()));
    *out << QStringLiteral("zlib: %1").arg(QString::fromLatin1(zlibVersion()));
    *out << QString();
}

// The sound server as pactl sees it. Only these lines: "pactl info" also
// prints the client's authentication cookie.
void sound(QStringList* out)
{
    *out << QStringLiteral("[Sound]");
    QProcess pactl;
    // Starts from the full environment, since setProcessEnvironment replaces it and pactl needs
    // variables such as XDG_RUNTIME_DIR to find its server.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps pactl's output untranslated. In another language the keys looked up below, such as
    // "Server Name", would not be found.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    pactl.setProcessEnvironment(environment);
    // Error text stays out of the answer that is parsed and can be quoted by itself when pactl
    // fails.
    pactl.setProcessChannelMode(QProcess::SeparateChannels);
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")}, QIODevice::ReadOnly);
    // The blocking waits need no event loop, which a pool thread does not run. This one fails at
    // once when pactl is not installed.
    if (!pactl.waitForStarted(kSoundServerWaitMs)) {
        *out << QStringLiteral("No sound server information: pactl could not be run (%1)").arg(pactl.errorString())
             << QString();
        return;
    }
    if (!pactl.waitForFinished(kSoundServerWaitMs)) {
        pactl.kill();
        // Waits for the killed process to be reaped before pactl goes out of scope.
        pactl.waitForFinished(kSoundServerWaitMs);
        *out << QStringLiteral("No sound server information: pactl did not answer within %1 ms").arg(kSoundServerWaitMs)
             << QString();
        return;
    }
    const QByteArray answer = pactl.readAllStandardOutput().left(kMaxSystemFile);
    // pactl ran but reached no server, or crashed. At most 400 bytes of its error output go into
    // the report.
    if (pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0) {
        *out << QStringLiteral("No sound server answered: %1")
                    .arg(QString::fromLocal8Bit(pactl.readAllStandardError().left(400)).trimmed())
             << QString();
        return;
    }
    const auto info = fields(answer, ':');
    for (const char* key : {"Server Name", "Server Version", "Default Sink", "Default Source",
                            "Default Sample Specification"})
        *out << QStringLiteral("%1: %2").arg(QLatin1String(key), orNone(field(info, QLatin1String(key))));
    *out << QString();
}

// Lists the flags that are set and says "down" only when there are none. An interface that is down
// but can broadcast shows "broadcast" without "up".
QString interfaceFlags(QNetworkInterface::InterfaceFlags flags)
{
    QStringList names;
    if (flags & QNetworkInterface::IsUp)
        names << QStringLiteral("up");
    if (flags & QNetworkInterface::IsRunning)
        names << QStringLiteral("running");
    if (flags & QNetworkInterface::IsLoopBack)
        names << QStringLiteral("loopback");
    if (flags & QNetworkInterface::IsPointToPoint)
        names << QStringLiteral("point-to-point");
    if (flags & QNetworkInterface::CanBroadcast)
        names << QStringLiteral("broadcast");
    if (flags & QNetworkInterface::CanMulticast)
        names << QStringLiteral("multicast");
    return names.isEmpty() ? QStringLiteral("down") : names.join(QLatin1Char(' '));
}

void network(QStringList* out)
{
    *out << QStringLiteral("[Network]");
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    if (interfaces.isEmpty())
        *out << QStringLiteral("No network interfaces");
    for (const QNetworkInterface& interface : interfaces) {
        *out << QStringLiteral("%1: %2, MTU %3")
                    .arg(interface.name(), interfaceFlags(interface.flags()))
                    .arg(interface.maximumTransmissionUnit());
        // One line for each address with its prefix length, indented under its interface.
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        if (entries.isEmpty())
            *out << QStringLiteral("  no address");
        for (const QNetworkAddressEntry& entry : entries)
            *out << QStringLiteral("  %1/%2").arg(entry.ip().toString()).arg(entry.prefixLength());
    }
    *out << QString();
}

QString settingText(const QVariant& value)
{
    // QSettings reads an unquoted value with commas as a list, and toString() on a list of several
    // entries is empty. Joining restores a,b,c.
    QString text = value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(','))
                                                        : value.toString();
    // Keeps each setting on one line of the report.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A text of 250 characters becomes its first 200 and "...", 203 in all.
    if (text.size() > kMaxSettingValue)
        text = text.left(kMaxSettingValue) + QStringLiteral("...");
    return text;
}

// Says whether a file is there and who may use it, without opening it. stat follows links, so the
// mode is the target's; any failure, an empty path included, reads "absent".
QString fileMode(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("absent");
    // Four octal digits with leading zeros: a file only its owner may read and write shows 0600.
    return QStringLiteral("present, mode %1").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
}

// Describes the sender's program file and the three files that configure it. Of the secrets file
// only the presence and mode are given.
void sender(const SystemReportInput& input, QStringList* out)
{
    *out << QStringLiteral("[Lumacast]");
    const QFileInfo program(input.senderProgram);
    if (input.senderProgram.isEmpty() || !program.exists()) {
        *out << QStringLiteral("Program: %1 (not found)").arg(orNone(input.senderProgram));
    } else {
        *out << QStringLiteral("Program: %1").arg(input.senderProgram);
        // size() and lastModified() follow the link, so the next line describes the target.
        if (program.isSymLink())
            *out << QStringLiteral("  a link to %1").arg(program.canonicalFilePath());
        *out << QStringLiteral("  %1 bytes, changed %2")
                    .arg(program.size())
                    .arg(program.lastModified().toString(Qt::ISODate));
    }
    *out << QStringLiteral("Built from: Lumacast %1").arg(QStringLiteral(LOGTOOL_PROJECT_VERSION));
    *out << QStringLiteral("Secrets file %1: %2 (its contents are not part of this report)")
                .arg(orNone(input.secretsFile), fileMode(input.secretsFile));
    *out << QStringLiteral("Log tool settings %1: %2").arg(orNone(input.logIni), fileMode(input.logIni));
    if (QFileInfo::exists(input.logIni)) {
        QSettings ini(input.logIni, QSettings::IniFormat);
        for (const QString& key : ini.allKeys())
            *out << QStringLiteral("  %1=%2").arg(key, settingText(ini.value(key)));
    }
    *out << QStringLiteral("Settings %1: %2").arg(orNone(input.senderSettings), fileMode(input.senderSettings));
    // Without the file only the "absent" line above is printed.
    if (QFileInfo::exists(input.senderSettings)) {
        QSettings settings(input.senderSettings, QSettings::IniFormat);
        const QString version = settingText(settings.value(QStringLiteral("APP_VERSION")));
        *out << QStringLiteral("  (version of its last start: %1)").arg(orNone(version));
        // The key of a secret setting is still listed, which shows that it is set.
        for (const QString& key : settings.allKeys())
            *out << (isSecretSetting(key) ? QStringLiteral("  %1 is set (not shown)").arg(key)
                                          : QStringLiteral("  %1=%2").arg(key, settingText(settings.value(key))));
    }
}

}  // namespace

// Call it in the GUI thread. It fills the platform name and the screens only; the paths are left
// to the caller. Without a GUI application the input comes back empty and the report says that no
// screens are known.
SystemReportInput guiFacts()
{
    SystemReportInput input;
    if (!qGuiApp)
        return input;
    input.platformName = QGuiApplication::platformName();
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Position and size in Qt's device-independent pixels: a screen of 1920 by 1080 at the
        // origin reads 1920x1080+0+0. At scale 2 that is 3840 by 2160 physical pixels.
        const QRect g = screen->geometry();
        input.screens << QStringLiteral("%1, %2x%3+%4+%5, %6x%7 mm, %8 dpi, scale %9, %10 Hz, depth %11%12")
                             .arg(screen->name())
                             .arg(g.width())
                             .arg(g.height())
                             .arg(g.x())
                             .arg(g.y())
                             .arg(qRound(screen->physicalSize().width()))
                             .arg(qRound(screen->physicalSize().height()))
                             .arg(qRound(screen->logicalDotsPerInch()))
                             .arg(screen->devicePixelRatio())
                             .arg(qRound(screen->refreshRate()))
                             .arg(screen->depth())
                             .arg(screen == primary ? QStringLiteral(", primary") : QString());
    }
    return input;
}

// Blocks while pactl is asked, so it belongs on a worker thread.
QString systemReport(const SystemReportInput& input)
{
    QStringList lines;
    lines << QStringLiteral("Kipworth system report, %1").arg(QDateTime::currentDateTime().toString(Qt::ISODate))
          << QString();
    operatingSystem(&lines);
    processorAndMemory(&lines);
    display(input, &lines);
    libraries(&lines);
    sound(&lines);
    network(&lines);
    sender(input, &lines);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool writeSystemReport(const QString& path, const QString& text, QString* error)
{
    // Written aside and renamed: an older report is replaced only by a whole one.
    const QByteArray final = QFile::encodeName(path);
    // In the same folder as the target, because rename replaces a file in one step only within a
    // file system.
    const QByteArray aside = final + ".part";
    ::unlink(aside.constData());
    // O_EXCL accepts only a file created by this call, which is why a leftover from an earlier run
    // is removed first. Mode 0600 keeps the report readable by its owner alone.
    const int fd = ::open(aside.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("%1 cannot be written: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    qint64 written = 0;
    // write may take fewer bytes than offered, so the loop goes on from where it stopped. A signal
    // just repeats the call; any other failure ends the loop with written too small, which ok
    // picks up.
    while (written < bytes.size()) {
        const ssize_t got = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        written += got;
    }
    // The data is flushed to disk before the rename, so that a crash does not leave the new name
    // on an incomplete file.
    const bool ok = written == bytes.size() && ::fsync(fd) == 0;
    // close may change errno, so the cause of a failed write or fsync is kept for the message.
    const int saved = errno;
    ::close(fd);
    // rename is tried only after a complete write. On either failure the older report stays and
    // the partial file is removed.
    if (!ok || ::rename(aside.constData(), final.constData()) != 0) {
        *error = QStringLiteral("%1 cannot be written: %2").arg(path, QString::fromLocal8Bit(std::strerror(ok ? errno : saved)));
        ::unlink(aside.constData());
        return false;
    }
    return true;
}

bool isSecretSetting(const QString& key)
{
    // Only the part after the last "/" counts, in upper case: "Account/Password" is checked as
    // PASSWORD.
    const QString name = key.section(QLatin1Char('/'), -1).toUpper();
    for (const char* word : {"PASSWORD", "PASSWD", "SECRET", "TOKEN", "COOKIE", "CREDENTIAL", "PASSCODE"})
        if (name.contains(QLatin1String(word)))
            return true;
    // These short words also occur inside harmless names, so they must be the whole name or follow
    // an underscore: PIN and USER_PIN match, SPIN and KEYBOARD do not.
    for (const char* ending : {"CODE", "KEY", "PIN"})
        if (name == QLatin1String(ending) || name.endsWith(QLatin1Char('_') + QLatin1String(ending)))
            return true;
    return false;
}

}  // namespace logtool

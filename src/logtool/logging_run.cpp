/*
 * Points the sender's settings at a known log file, finds the program to start and copies its
 * application log. prepareRun fills the RunPaths, makes the log folder and writes the SDK log path
 * into the settings, which must be on disk before the sender reads them. senderProgram and
 * copyApplicationLog work from their arguments alone and share no state with it.
 */
#include "logtool/logging_run.h"

#include "logtool/log_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include <fcntl.h>
#include <unistd.h>

namespace logtool {

RunPaths runPaths(const LogToolConfig& config)
{
    RunPaths paths;
    paths.dataFolder = dataFolder(config.appTempFolderName);
    paths.logFolder = logFolder(config.appTempFolderName);
    paths.sdkLogPath = paths.logFolder + QLatin1Char('/') + QLatin1String(kSdkLogName);
    // Built only to ask Qt for the file name, so that it matches the file opened under the same
    // organisation and application.
    paths.settingsFile = QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velto"),
                                   senderSettingsApplication(config))
                             .fileName();
    return paths;
}

QString senderSettingsApplication(const LogToolConfig& config)
{
    QString application = config.iniName;
    // QSettings appends ".conf" itself: "lumacast.conf" becomes "lumacast" here and
    // "lumacast.conf" again on disk, not "lumacast.conf.conf". The match is case-sensitive.
    if (application.endsWith(QLatin1String(".conf")))
        application.chop(5);
    return application;
}

bool prepareRun(const LogToolConfig& config, const QString& shippedFolder, RunPaths* paths, QString* error)
{
    // Checked before any path is built, since a name such as ".." would lead out of the intended
    // folders.
    const QString problem = config.problem();
    if (!problem.isEmpty()) {
        *error = problem;
        return false;
    }
    *paths = runPaths(config);
    if (!makePrivateFolder(paths->logFolder, error))
        return false;

    // A settings file shipped beside the tool seeds the sender's settings
    // once; settings the user already has are never replaced.
    const QString shipped = shippedFolder + QLatin1Char('/') + config.iniName;
    if (!QFileInfo::exists(paths->settingsFile) && QFileInfo(shipped).isFile()) {
        QDir().mkpath(QFileInfo(paths->settingsFile).absolutePath());
        if (!QFile::copy(shipped, paths->settingsFile)) {
            *error = QStringLiteral("%1 cannot be copied to %2").arg(shipped, paths->settingsFile);
            return false;
        }
        // QFile::copy takes over the shipped file's permissions, which may be read-only or open to
        // others.
        QFile::setPermissions(paths->settingsFile, QFile::ReadOwner | QFile::WriteOwner);
    }
    // Made private before anything is written into it; rewrites keep the mode.
    if (!QFileInfo::exists(paths->settingsFile)) {
        QDir().mkpath(QFileInfo(paths->settingsFile).absolutePath());
        // O_EXCL and O_NOFOLLOW let this create a new file only, never open one that appeared
        // meanwhile or is reached through a link. A failure is not reported here; the status after
        // sync() decides.
        const int fd = ::open(QFile::encodeName(paths->settingsFile).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }

    QSettings settings(paths->settingsFile, QSettings::NativeFormat);
    // QSettings stores top-level keys under [General] in the file, while a group of that name
    // would become a separate, escaped section, so no group is opened for it.
    const bool topLevel = config.sectionName.isEmpty() ||
                          config.sectionName.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
    if (!topLevel)
        settings.beginGroup(config.sectionName);
    settings.setValue(QStringLiteral("LogFile"), paths->sdkLogPath);
    if (!topLevel)
        settings.endGroup();
    // setValue changes only memory at first; sync() writes the file now, so that status() can show
    // a failed write.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        *error = QStringLiteral("%1 cannot be written").arg(paths->settingsFile);
        return false;
    }
    return true;
}

QString senderProgram(const LogToolConfig& config, const QString& toolFolder, QString* error)
{
    const QString override = qEnvironmentVariable("LUMACAST_PROGRAM");
    if (!override.isEmpty()) {
        if (!QFileInfo(override).isAbsolute()) {
            *error = QStringLiteral("LUMACAST_PROGRAM must be an absolute path, not %1").arg(override);
            return {};
        }
        return QDir::cleanPath(override);
    }
    // Tested here as well, so this function does not depend on prepareRun having checked the
    // configuration.
    if (!isPlainFileName(config.appName)) {
        *error = QStringLiteral("\"AppName\" in Log.ini is missing or not a plain file name");
        return {};
    }
    const QString program = QDir::cleanPath(QFileInfo(toolFolder).absoluteFilePath() + QLatin1Char('/') + config.appName);
    if (!QFileInfo(program).isExecutable()) {
        *error = QStringLiteral("%1 does not exist (lumacast and kipworth are installed together)").arg(program);
        return {};
    }
    return program;
}

bool copyApplicationLog(const QString& logFolder, QString* error)
{
    QFile source(logFolder + QLatin1Char('/') + QLatin1String(kApplicationLogName));
    if (!source.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(source.fileName(), source.errorString());
        return false;
    }
    // Written aside and renamed: a cut copy never replaces a whole one.
    QSaveFile copy(logFolder + QLatin1Char('/') + QLatin1String(kApplicationLogCopyName));
    if (!copy.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1 cannot be written: %2").arg(copy.fileName(), copy.errorString());
        return false;
    }
    char buffer[64 * 1024];
    for (;;) {
        // A log of 150000 bytes comes as 65536, 65536 and 18928 bytes, then 0 at its end.
        const qint64 got = source.read(buffer, sizeof buffer);
        if (got < 0) {
            *error = QStringLiteral("%1 cannot be read: %2").arg(source.fileName(), source.errorString());
            return false;
        }
        if (got == 0)
            break;
        // A short write just leaves the loop: QSaveFile remembers the write error, so commit()
        // below fails and the error is reported there.
        if (copy.write(buffer, got) != got)
            break;
    }
    if (!copy.commit()) {
        *error = QStringLiteral("%1 cannot be written: %2").arg(copy.fileName(), copy.errorString());
        return false;
    }
    return true;
}

}  // namespace logtool

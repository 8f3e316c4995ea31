/*
 * Packs a log folder into an archive and uploads it, then words a failure for the user.
 * deliverLogs goes through stages: name, private folder, archive, upload settings, upload. The
 * first stage that fails fills error and returns, while what the earlier stages put into the
 * outcome stays there for the caller to show and log.
 */
#include "logtool/log_delivery.h"

#include "logtool/ftp_upload.h"
#include "logtool/log_archive.h"
#include "logtool/log_paths.h"
#include "logtool/translation.h"

#include <QFileInfo>

namespace logtool {

DeliveryOutcome deliverLogs(const QString& address, const QString& appName, const QString& logFolder,
                            const QTime& time)
{
    DeliveryOutcome outcome;
    outcome.archiveName = archiveName(address, appName, time);
    QString error;
    const QString folder = localAppDataFolder();
    if (!makePrivateFolder(folder, &error)) {
        outcome.error = translate("The log archive cannot be written: %1").arg(error);
        return outcome;
    }
    outcome.archivePath = folder + QLatin1Char('/') + outcome.archiveName;
    const ArchiveResult archive = createArchive(logFolder, outcome.archivePath);
    // Neither a folder that cannot be listed nor an unreadable file ends the delivery by itself;
    // both become notes, and archive.ok decides below.
    if (!archive.listingError.isEmpty())
        outcome.notes << archive.listingError;
    for (const QString& skipped : archive.skipped)
        outcome.notes << QStringLiteral("%1 could not be read and is not in the archive").arg(skipped);
    // Set before the returns below, since failureText names the path only when this is true.
    outcome.archiveKept = archive.ok && QFileInfo(outcome.archivePath).isFile();
    if (!archive.ok) {
        outcome.error = translate("The log archive cannot be written: %1").arg(archive.error);
        return outcome;
    }
    outcome.notes << QStringLiteral("Archive %1 holds %2 files").arg(outcome.archivePath).arg(archive.entries.size());

    UploadSettings settings;
    // Read only after the archive is written, so a failure here still leaves the logs packed on
    // disk.
    if (!loadUploadSettings(uploadSettingsPath(), &settings, &error)) {
        outcome.error = error;
        return outcome;
    }
    outcome.host = settings.host;
    const UploadResult upload = uploadFile(settings, outcome.archivePath, outcome.archiveName);
    if (!upload.ok) {
        outcome.error = upload.error;
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

QString failureText(const DeliveryOutcome& outcome)
{
    QString text = translate("Your logs could not be sent to our server: %1").arg(outcome.error);
    if (outcome.archiveKept)
        text += QStringLiteral("\n\n") + translate("They are kept in this file:\n%1").arg(outcome.archivePath);
    return text;
}

}  // namespace logtool

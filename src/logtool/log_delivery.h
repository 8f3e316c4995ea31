#pragma once
// Delivery of a logging run's logs to support: the log folder is packed into
// an archive named after the user's mail address, the program and the time,
// kept in the local application data folder, and uploaded under the same
// name. A failure says why and where the archive is.
#include <QString>
#include <QStringList>
#include <QTime>

namespace logtool {

struct DeliveryOutcome {
    bool ok = false;
    QString archiveName;
    QString archivePath;  // empty when not even the name's folder could be made
    bool archiveKept = false;
    QString host;
    QString error;        // for the user, as it is
    QStringList notes;    // for the tool's log
};

// Blocks (run it beside the GUI thread).
DeliveryOutcome deliverLogs(const QString& address, const QString& appName, const QString& logFolder,
                            const QTime& time = QTime::currentTime());

// The text that tells the user a delivery failed: the reason and, when the
// archive exists, its path.
QString failureText(const DeliveryOutcome& outcome);

}  // namespace logtool

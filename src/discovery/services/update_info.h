#pragma once
// What the update-information document says: the newest application version
// with its installer's address, and the download addresses of the drivers.
#include <QByteArray>
#include <QString>
#include <optional>

struct UpdateInfo {
    QString appVersion;
    QString appPath;
    QString vddPath;
    QString vdd3Path;
    QString audioDriverPath;  // the document has no entry for it
    QString uoipPath;
};

namespace updatecheck {

// Reads the document's text (the bytes up to the first zero, UTF-8) into info.
// 0 when it is a JSON object (also when nothing usable is in it); -2, with
// info untouched, when it is not.
int readUpdateDocument(const QByteArray& body, UpdateInfo* info);

// local against the server's version: negative when the server's is newer.
// nullopt when the server's text (after " build " became ".") does not have
// exactly three dots counted from its second character.
std::optional<int> compareAppVersions(const QString& local, const QString& server);

}  // namespace updatecheck

#pragma once
// The upload of the archive to support's FTP server, through libcurl:
// passive mode (EPSV, then PASV), binary, explicit TLS ("AUTH TLS", control
// and data protected) with the server's certificate verified unless the
// settings turn TLS off.
//
// Nothing about the account is built in. It comes from the user's own file
// $XDG_CONFIG_HOME/Velto/secrets.conf (~/.config/Velto/secrets.conf), which
// must be private (no access for group or others), group [LogUpload]:
//
//   HOST       the server (required)
//   PORT       default 21
//   DIRECTORY  folder on the server that receives the archives; default:
//              the account's own
//   USER       the account (required)
//   PASSWORD   default empty
//   TLS        "true" (default) or "false"
//   CA_FILE    PEM file of the certificate authorities to trust instead of
//              the system's
//
// The password never reaches a log line, an error text or a URL.
#include <QString>

namespace logtool {

struct UploadSettings {
    QString host;
    int port = 21;
    QString directory;
    QString user;
    QString password;
    bool tls = true;
    QString caFile;
};

// $XDG_CONFIG_HOME/Velto/secrets.conf.
QString uploadSettingsPath();

// Reads the [LogUpload] group. False, with the reason in *error, when the
// file is missing, is not a private regular file of this user, or names no
// host or no user.
bool loadUploadSettings(const QString& path, UploadSettings* settings, QString* error);

struct UploadResult {
    bool ok = false;
    QString error;
};

// Stores localPath on the server as DIRECTORY/remoteName (remoteName must be
// a plain file name), then asks the server for the stored size and fails
// when it differs. Blocks until done or failed; gives up when the server
// cannot be reached within 20 s or the transfer stalls for 30 s.
UploadResult uploadFile(const UploadSettings& settings, const QString& localPath, const QString& remoteName);

}  // namespace logtool

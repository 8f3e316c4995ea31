#pragma once
// Mailing the application log (Controller::sendLogByEmail) over SMTP with
// TLS from the first byte (smtps, port 465 unless set otherwise), through
// libcurl, with the server's certificate verified.
//
// Nothing about the account is built in. It comes from the user's own file
// $XDG_CONFIG_HOME/Velto/secrets.conf (~/.config/Velto/secrets.conf), which
// must be a regular file of this user with no access for group or others,
// group [LogMail]:
//
//   HOST      the SMTP server (required)
//   PORT      default 465
//   USER      account name; without it no login is made
//   PASSWORD  default empty
//   FROM      sender, "address" or "Display Name <address>" (required)
//   TO        recipient, the same forms (required)
//   CA_FILE   PEM file of the authorities to trust instead of the system's
//             (a relative path is taken beside secrets.conf)
//
// The password never reaches a log line, an error text or a URL.

#include <QString>

namespace logmail {

struct Mailbox {
    QString name;
    QString address;
};

struct MailSettings {
    QString host;
    int port = 465;
    QString user;
    QString password;
    Mailbox from;
    Mailbox to;
    QString caFile;
};

// $XDG_CONFIG_HOME/Velto/secrets.conf.
QString settingsPath();

// Reads [LogMail]. False, with the reason in *error, when the file is
// missing, is not a private regular file of this user, or lacks a usable
// HOST, FROM or TO.
bool loadMailSettings(const QString& path, MailSettings* settings, QString* error);

// "Name <address>" or "address" into a mailbox; false for anything that
// could change the message's header (line breaks, brackets inside).
bool parseMailbox(const QString& text, Mailbox* mailbox);

// Attachments larger than this are not sent.
constexpr qint64 kMaxAttachmentBytes = 32 * 1024 * 1024;

struct MailResult {
    bool sent = false;
    QString error;
};

// Sends one message: the subject, a text part and the file as an
// attachment of type text/plain (base64, so it arrives byte for byte).
// Blocks until sent or failed; connecting gives up after connectTimeoutMs,
// a conversation that stalls for 30 s is dropped.
MailResult sendMail(const MailSettings& settings, const QString& subject, const QString& text,
                    const QString& attachmentPath, long connectTimeoutMs = 5000);

} // namespace logmail

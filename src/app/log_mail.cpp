/*
 * Reads a mail account from a private INI file and sends one message with a file attached through
 * libcurl, blocking the caller. loadMailSettings checks the file's owner and mode before parsing
 * it, and validates the values that sendMail later pastes into the URL, the envelope and the
 * headers. sendMail relies on that validation and checks only the attachment and the subject
 * itself. Both report failure as text for the user, one through *error and the other in the
 * result.
 */
#include "app/log_mail.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace logmail {
namespace {

// curl_global_init must not race with itself, so call_once makes concurrent first mails wait for
// one initialisation.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString readText(const QSettings& settings, const QString& key, const QString& fallback = {})
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return fallback;
    // QSettings splits an unquoted INI value at its commas, so a value p1,p2 arrives as a list of
    // two and is joined to p1,p2 again.
    return value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
}

// The same rule as the receivers' secrets and the log upload: the user's
// own regular file that nobody else may read or change.
QString refusalOf(const QString& path)
{
    struct stat info {};
    // Each later test reads info, which is filled only when stat succeeds. stat follows symbolic
    // links, so the target is what gets judged.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("%1 does not exist; the log mail is not set up").arg(path);
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("%1 is not a plain file").arg(path);
    if (info.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user").arg(path);
    // Mode 0640 leaves the group's read bit here and is refused; 0600 leaves nothing. The owner's
    // bits are not looked at.
    if (info.st_mode & (S_IRWXG | S_IRWXO))
        return QStringLiteral("%1 is open to other users; make it private (chmod 600) to use it").arg(path);
    // An empty string means that the file is accepted.
    return QString();
}

// Guards text that ends up in a mail header or a login, where CR or LF would begin a new line.
// Tabs count as control characters too.
bool hasLineBreakOrControl(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

bool plainAddress(const QString& address)
{
    // local@domain, nothing that could end the SMTP path or a header.
    static const QRegularExpression pattern(QStringLiteral("^[^\\s<>()\\[\\]\\\\,;:\"@]+@[A-Za-z0-9.-]+$"));
    return address.size() <= 254 && pattern.match(address).hasMatch();
}

// A display name as a header word: ASCII as a quoted string, anything else
// as an encoded word.
QByteArray headerName(const QString& name)
{
    bool ascii = true;
    for (const QChar c : name)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        QString quoted = name;
        // Backslashes are doubled first; the other way round, those added before quotes would be
        // doubled as well. A"B becomes "A\"B".
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return '"' + quoted.toLatin1() + '"';
    }
    // A name of the single letter é (bytes C3 A9) becomes =?UTF-8?B?w6k=?=.
    return "=?UTF-8?B?" + name.toUtf8().toBase64() + "?=";
}

QByteArray headerMailbox(const Mailbox& mailbox)
{
    const QByteArray address = mailbox.address.toLatin1();
    if (mailbox.name.isEmpty())
        return address;
    return headerName(mailbox.name) + " <" + address + '>';
}

} // namespace

QString settingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Velto/secrets.conf");
}

bool parseMailbox(const QString& text, Mailbox* mailbox)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || hasLineBreakOrControl(trimmed))
        return false;
    Mailbox read;
    // Searching for the last bracket leaves an extra one in the name, where it is refused below.
    const int open = trimmed.lastIndexOf(QLatin1Char('<'));
    if (open >= 0) {
        if (!trimmed.endsWith(QLatin1Char('>')))
            return false;
        // The 2 stands for both brackets: in "N <abc>" the size is 7 and open is 2, so three
        // characters are taken from position 3.
        read.address = trimmed.mid(open + 1, trimmed.size() - open - 2).trimmed();
        read.name = trimmed.left(open).trimmed();
        // headerName adds quotes of its own, so the outer pair goes here or it would be escaped
        // and shown. The size test keeps a single quote character from counting as both ends.
        if (read.name.size() >= 2 && read.name.startsWith(QLatin1Char('"')) && read.name.endsWith(QLatin1Char('"')))
            read.name = read.name.mid(1, read.name.size() - 2);
        if (read.name.contains(QLatin1Char('<')) || read.name.contains(QLatin1Char('>')))
            return false;
    } else {
        read.address = trimmed;
    }
    if (!plainAddress(read.address))
        return false;
    *mailbox = read;
    return true;
}

bool loadMailSettings(const QString& path, MailSettings* settings, QString* error)
{
    // The access check comes before QSettings opens the file, so a refused file is never parsed.
    const QString refusal = refusalOf(path);
    if (!refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError) {
        *error = QStringLiteral("%1 cannot be read").arg(path);
        return false;
    }
    file.beginGroup(QStringLiteral("LogMail"));
    // Values gather in a local copy, and *settings is assigned only after the last check; a
    // failure leaves the caller's settings as they were.
    MailSettings read;
    read.host = readText(file, QStringLiteral("HOST")).trimmed();
    bool portOk = false;
    // toInt clears portOk for text such as 465x. The result is judged further down, so that a
    // missing HOST is reported first.
    read.port = readText(file, QStringLiteral("PORT"), QStringLiteral("465")).trimmed().toInt(&portOk);
    read.user = readText(file, QStringLiteral("USER"));
    read.password = readText(file, QStringLiteral("PASSWORD"));
    read.caFile = readText(file, QStringLiteral("CA_FILE")).trimmed();
    if (!read.caFile.isEmpty() && QDir::isRelativePath(read.caFile))
        read.caFile = QFileInfo(path).absoluteDir().filePath(read.caFile);
    const QString from = readText(file, QStringLiteral("FROM"));
    const QString to = readText(file, QStringLiteral("TO"));
    if (read.host.isEmpty()) {
        *error = QStringLiteral("the log mail is not set up (no HOST in [LogMail] of %1)").arg(path);
        return false;
    }
    // The host is pasted into the URL, so the pattern leaves out the colon, slash and at sign,
    // with which it could bring its own port, path or user.
    static const QRegularExpression hostPattern(QStringLiteral("^[A-Za-z0-9.-]+$"));
    if (!hostPattern.match(read.host).hasMatch()) {
        *error = QStringLiteral("HOST in %1 is not a host name").arg(path);
        return false;
    }
    if (!portOk || read.port < 1 || read.port > 65535) {
        *error = QStringLiteral("PORT in %1 is not a port number").arg(path);
        return false;
    }
    if (hasLineBreakOrControl(read.user)) {
        *error = QStringLiteral("USER in %1 is not a user name").arg(path);
        return false;
    }
    if (!parseMailbox(from, &read.from)) {
        *error = QStringLiteral("FROM in %1 is not a mail address").arg(path);
        return false;
    }
    if (!parseMailbox(to, &read.to)) {
        *error = QStringLiteral("TO in %1 is not a mail address").arg(path);
        return false;
    }
    *settings = read;
    return true;
}

MailResult sendMail(const MailSettings& settings, const QString& subject, const QString& text,
                    const QString& attachmentPath, long connectTimeoutMs)
{
    MailResult result;
    // All checks that can refuse the message come before any libcurl object exists, so these early
    // returns have nothing to free.
    const QFileInfo attachment(attachmentPath);
    if (!attachment.isFile() || !attachment.isReadable()) {
        result.error = QStringLiteral("%1 cannot be read").arg(attachmentPath);
        return result;
    }
    if (attachment.size() > kMaxAttachmentBytes) {
        result.error = QStringLiteral("%1 is larger than %2 bytes").arg(attachmentPath).arg(kMaxAttachmentBytes);
        return result;
    }
    if (hasLineBreakOrControl(subject)) {
        result.error = QStringLiteral("the subject holds a line break");
        return result;
    }
    initialiseCurlOnce();
    CURL* easy = curl_easy_init();
    if (!easy) {
        result.error = QStringLiteral("libcurl could not be set up");
        return result;
    }
    // libcurl writes here during the transfer, so the buffer has to outlive the handle. It starts
    // empty, which the error report below uses to tell whether a detailed text came.
    char error[CURL_ERROR_SIZE] = {};
    const QByteArray url = "smtps://" + settings.host.toLatin1() + ':' + QByteArray::number(settings.port);
    const QByteArray user = settings.user.toUtf8();
    // Not const, so that this copy can be overwritten after the transfer.
    QByteArray password = settings.password.toUtf8();
    const QByteArray caFile = QFile::encodeName(settings.caFile);
    const QByteArray mailFrom = '<' + settings.from.address.toLatin1() + '>';
    const QByteArray rcptTo = '<' + settings.to.address.toLatin1() + '>';
    const QByteArray fileName = QFile::encodeName(attachmentPath);
    const QByteArray body = text.toUtf8();

    // libcurl copies the string into the list but only keeps a pointer to the list itself, which
    // must therefore live until the transfer is over. The same holds for headers.
    curl_slist* recipients = curl_slist_append(nullptr, rcptTo.constData());
    curl_slist* headers = nullptr;
    const QDateTime now = QDateTime::currentDateTime();
    // Minutes east of UTC. For -12600 seconds this is -210, printed as sign, 210 / 60 and 210 %
    // 60: -0330. Taking the sign apart keeps the minus out of both numbers.
    const int offset = now.offsetFromUtc() / 60;
    // Mail dates need English day and month names whatever the user's language, hence the C
    // locale.
    const QByteArray dateHeader =
        "Date: " + QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1() +
        QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60)
            .toLatin1();
    const QByteArray lines[] = {
        dateHeader,
        "From: " + headerMailbox(settings.from),
        "To: " + headerMailbox(settings.to),
        "Subject: " + subject.toUtf8(),
        "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' +
            settings.from.address.section(QLatin1Char('@'), 1).toLatin1() + '>',
    };
    for (const QByteArray& line : lines)
        headers = curl_slist_append(headers, line.constData());

    // Parts go out in the order they are added: the text first, then the file.
    curl_mime* mime = curl_mime_init(easy);
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_data(part, body.constData(), static_cast<size_t>(body.size()));
    curl_mime_type(part, "text/plain; charset=utf-8");
    curl_mime_encoder(part, "quoted-printable");
    part = curl_mime_addpart(mime);
    // Only the name is handed over here; the content is read during the transfer. libcurl also
    // takes the attachment's displayed file name from the last part of this path.
    curl_mime_filedata(part, fileName.constData());
    curl_mime_type(part, "text/plain");
    curl_mime_encoder(part, "base64");

    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "smtps");
    // The asterisk matches every host, so proxy settings from the environment are ignored and the
    // connection is direct.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    if (!user.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // The first option checks the certificate's chain, the second, with 2, that the certificate
    // names this host; one does not replace the other.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.constData());
        // Without this, a default directory of system authorities could stay trusted beside the
        // user's file.
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(easy, CURLOPT_MAIL_FROM, mailFrom.constData());
    curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    // Below 1 byte per second for 30 seconds ends the transfer. The response timeout further down
    // separately bounds the wait for a server's reply to a command.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, 30L);

    const CURLcode code = curl_easy_perform(easy);
    // The handle goes first because it still refers to the mime tree, both lists and the error
    // buffer.
    curl_easy_cleanup(easy);
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_slist_free_all(recipients);
    password.fill('\0');
    if (code != CURLE_OK) {
        // The buffer's text is more specific than the code's general one, but libcurl does not
        // fill it for every failure.
        result.error = QString::fromLocal8Bit(error[0] ? error : curl_easy_strerror(code));
        return result;
    }
    result.sent = true;
    return result;
}

} // namespace logmail

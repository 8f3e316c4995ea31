/*
 * Reads the upload account from a private INI file and sends one archive to an FTP server through
 * libcurl. loadUploadSettings checks the file's owner and mode before parsing it, and fills the
 * caller's struct only once all checks pass. uploadFile turns that struct into one curl handle,
 * transfers the archive, then runs the same handle again without a body to compare the stored
 * size. Failures come back as text, in *error or in the UploadResult.
 */
#include "logtool/ftp_upload.h"

#include "logtool/log_tool_config.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace logtool {
namespace {

// libcurl's global setup has to come before its other calls; call_once keeps uploads on several
// threads from racing through it.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// QSettings splits an unquoted INI value at its commas into a list, so the list is joined again: a
// password a,b comes back as a,b. The fallback serves only an absent key; a PORT that is present
// but empty stays empty and is rejected later.
QString readText(const QSettings& settings, const QString& key, const QString& fallback = {})
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return fallback;
    return value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
}

// Closes a connection without discarding what the server still sends. A
// TLS server may send records after the handshake that nobody reads on a
// data connection (session tickets); closing a socket with unread input
// sends a reset instead of an end, and a reset makes the server drop the
// archive's last bytes that it has not read yet, while it may still answer
// "226". So: end our side, read until the server has closed its side (5 s
// at most), then close.
int closeSocket(void*, curl_socket_t fd)
{
    ::shutdown(fd, SHUT_WR);
    // Fixed once, before the loop, so that a server that keeps sending cannot extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd ready{fd, POLLIN, 0};
        // A timeout (0) and an error (-1) both end the wait; the socket is closed either way.
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            break;
        // The bytes are thrown away. 0 means the server has closed its side, a negative value that
        // the connection failed.
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
    }
    return ::close(fd);
}

size_t readChunk(char* buffer, size_t size, size_t count, void* user)
{
    // At the end of the file fread returns 0, which tells libcurl that there is no more data.
    return std::fread(buffer, size, count, static_cast<FILE*>(user));
}

// "ftp://host:port/dir/name" with every path segment percent-encoded.
QByteArray uploadUrl(const UploadSettings& settings, const QString& remoteName)
{
    // Empty segments are dropped: directory "/logs//in/" and name "a b.zip" give
    // "/logs/in/a%20b.zip". libcurl takes this path relative to the login folder, so a leading
    // slash in DIRECTORY does not make it absolute.
    QByteArray path;
    for (const QString& segment : settings.directory.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        path += '/' + QUrl::toPercentEncoding(segment);
    path += '/' + QUrl::toPercentEncoding(remoteName);
    QByteArray host = settings.host.toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';  // an IPv6 address
    return "ftp://" + host + ':' + QByteArray::number(settings.port) + path;
}

}  // namespace

QString uploadSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Velto/secrets.conf");
}

bool loadUploadSettings(const QString& path, UploadSettings* settings, QString* error)
{
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &info) != 0) {
        *error = QStringLiteral("the log upload is not set up (%1 does not exist)").arg(path);
        return false;
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        *error = QStringLiteral("%1 is not a file of this user").arg(path);
        return false;
    }
    // One permission bit for group or others is enough to refuse the file: 0640 fails, 0600 and
    // 0400 pass.
    if (info.st_mode & (S_IRWXG | S_IRWXO)) {
        *error = QStringLiteral("%1 is open to other users; make it private (chmod 600) to use it").arg(path);
        return false;
    }
    QSettings file(path, QSettings::IniFormat);
    // Without this test the values of an unreadable or malformed file would look merely absent.
    if (file.status() != QSettings::NoError) {
        *error = QStringLiteral("%1 cannot be read").arg(path);
        return false;
    }
    file.beginGroup(QStringLiteral("LogUpload"));
    // Collected in a local struct, so that a check failing below leaves the caller's settings as
    // they were.
    UploadSettings read;
    read.host = readText(file, QStringLiteral("HOST")).trimmed();
    const QString port = readText(file, QStringLiteral("PORT"), QStringLiteral("21"));
    bool portOk = false;
    read.port = port.toInt(&portOk);
    read.directory = readText(file, QStringLiteral("DIRECTORY"));
    read.user = readText(file, QStringLiteral("USER")).trimmed();
    // Not trimmed, unlike HOST and USER, because blanks can belong to a password.
    read.password = readText(file, QStringLiteral("PASSWORD"));
    // Only "false", in upper or lower case, turns TLS off; another value, such as "no" or "0",
    // leaves it on.
    read.tls = readText(file, QStringLiteral("TLS"), QStringLiteral("true")).compare(QLatin1String("false"),
                                                                                   Qt::CaseInsensitive) != 0;
    read.caFile = readText(file, QStringLiteral("CA_FILE"));
    if (read.host.isEmpty()) {
        *error = QStringLiteral("the log upload is not set up (no HOST in [LogUpload] of %1)").arg(path);
        return false;
    }
    if (read.user.isEmpty()) {
        *error = QStringLiteral("the log upload is not set up (no USER in [LogUpload] of %1)").arg(path);
        return false;
    }
    // These characters would change how the URL is divided: "host/x" would move x into the path,
    // and "a@b" would make a the user name.
    if (read.host.contains(QLatin1Char('/')) || read.host.contains(QLatin1Char('@')) ||
        read.host.contains(QLatin1Char(' '))) {
        *error = QStringLiteral("HOST in %1 is not a host name").arg(path);
        return false;
    }
    // Text such as "abc" clears portOk; 65536 converts but is out of range.
    if (!portOk || read.port < 1 || read.port > 65535) {
        *error = QStringLiteral("PORT in %1 is not a port number").arg(path);
        return false;
    }
    *settings = read;
    return true;
}

UploadResult uploadFile(const UploadSettings& settings, const QString& localPath, const QString& remoteName)
{
    UploadResult result;
    // Checked before a file or a handle is opened, so this return has nothing to release.
    if (!isPlainFileName(remoteName)) {
        result.error = QStringLiteral("%1 is not a plain file name").arg(remoteName);
        return result;
    }
    FILE* input = std::fopen(QFile::encodeName(localPath).constData(), "rb");
    if (!input) {
        result.error = QStringLiteral("%1 cannot be read").arg(localPath);
        return result;
    }
    // Taken from the open file, not the path, so it describes the file being sent. The size is
    // announced to libcurl and compared with the server's at the end.
    struct stat info {};
    ::fstat(fileno(input), &info);
    initialiseCurlOnce();
    CURL* easy = curl_easy_init();
    if (!easy) {
        std::fclose(input);
        result.error = QStringLiteral("libcurl could not be set up");
        return result;
    }
    // libcurl writes here during the transfers, so the buffer must outlive the handle. It can stay
    // empty, hence the fallback to curl_easy_strerror below.
    char error[CURL_ERROR_SIZE] = {};
    const QByteArray url = uploadUrl(settings, remoteName);
    const QByteArray user = settings.user.toUtf8();
    // A separate, non-const array, so that it can be overwritten after the transfer.
    QByteArray password = settings.password.toUtf8();
    const QByteArray caFile = QFile::encodeName(settings.caFile);
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Kipworth");
    // Bypasses proxies for all hosts, including one set through the environment.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, readChunk);
    curl_easy_setopt(easy, CURLOPT_READDATA, input);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(info.st_size));
    curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L);
    // Passive: the data connection goes from us to the server (no PORT/EPRT).
    curl_easy_setopt(easy, CURLOPT_FTPPORT, nullptr);
    curl_easy_setopt(easy, CURLOPT_FTP_USE_EPSV, 1L);
    // Ignores the address in a PASV reply and connects to the control connection's host; a server
    // behind address translation may report one that cannot be reached from here.
    curl_easy_setopt(easy, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    // A missing DIRECTORY makes the upload fail instead of being created.
    curl_easy_setopt(easy, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_NONE));
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(easy, CURLOPT_FTP_RESPONSE_TIMEOUT, 30L);
    // Less than 1 byte per second for 30 s counts as stalled. The total time has no limit, so a
    // slow upload that keeps moving can finish.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 30L);
    if (settings.tls) {
        // With ALL the transfer fails when the server refuses TLS, rather than going on in plain
        // text.
        curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(easy, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        // 2 requires the certificate to name the host that was asked for.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!settings.caFile.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.constData());
            // Clears the default certificate folder, so that it does not add authorities to those
            // of CA_FILE.
            curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        }
    }
    CURLcode code = curl_easy_perform(easy);
    // The size query below sends no data, so the file is no longer needed.
    std::fclose(input);
    // A "226" does not prove the server holds every byte: ask it for the
    // stored size ("SIZE") on the same connection.
    curl_off_t stored = -1;
    if (code == CURLE_OK) {
        // Upload off and no body turn the next run into a query about the same URL.
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        // If the query itself fails, the whole upload counts as failed, even though the transfer
        // had succeeded.
        code = curl_easy_perform(easy);
        if (code == CURLE_OK)
            curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &stored);
    }
    curl_easy_cleanup(easy);
    password.fill('\0');
    if (code != CURLE_OK) {
        result.error = QString::fromLocal8Bit(error[0] ? error : curl_easy_strerror(code));
        return result;
    }
    // stored remains -1 when the server reports no size, and the upload is then accepted on its
    // reply alone. A reported 1000 for an archive of 1200 bytes fails.
    if (stored >= 0 && stored != static_cast<curl_off_t>(info.st_size)) {
        result.error = QStringLiteral("the server holds %1 of the archive's %2 bytes").arg(stored).arg(info.st_size);
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace logtool

/*
 * Hands one command record from a newly started process to the one listening on a local socket. On
 * the receiving side an admitted connection has an entry in pending_ that gathers its bytes over
 * several reads, and the sender's disconnect marks the end of the record and triggers the check.
 * finish() and refuse() both end in close(), which drops the entry and makes room for a waiting
 * connection. The sending side blocks with timeouts and shares only the socket path with the
 * receiving side.
 */
#include "app/ipc_for_command_line.h"

#include "app/app_log.h"
#include "app/app_paths.h"
#include "app/command_line_parser.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using app_detail::AppLog;

namespace {

// The user id of the process at the other end of a local socket; -1 when unknown.
long peerUid(const QLocalSocket* socket)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    // The kernel supplies these credentials, so they do not depend on anything the peer sends.
    if (getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return -1;
    return static_cast<long>(credentials.uid);
}

} // namespace

IPCForCommandLine::IPCForCommandLine(const QString& folder)
{
    QString why;
    const QString where = folder.isEmpty() ? AppPaths::runtimeFolder(&why) : folder;
    // With serverPath_ left empty, listening and sending both return false and no previous
    // instance is reported.
    if (where.isEmpty())
        AppLog(3) << "No runtime folder for the command relay: " << why;
    else
        serverPath_ = where + QStringLiteral("/LumacastIPC");
}

IPCForCommandLine::~IPCForCommandLine()
{
    if (server_) {
        server_->close();
        delete server_;
    }
    // client_ is created without a parent, so nothing else would delete it.
    delete client_;
}

bool IPCForCommandLine::startRecvIPCMessage()
{
    AppLog() << "IPCForCommandLine::startRecvIPCMessage";
    if (serverPath_.isEmpty()) {
        AppLog() << "listen ret:" << 0;
        return false;
    }
    if (!server_)
        server_ = new QLocalServer(this);
    // A socket left by an instance that ended without closing it.
    QLocalServer::removeServer(serverPath_);
    // The options are applied by listen(), so they have to be set before it.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(kMaxOpenConnections);
    const bool listening = server_->listen(serverPath_);
    AppLog() << "listen ret:" << (listening ? 1 : 0);
    if (!listening) {
        AppLog(3) << "Command relay cannot listen on " << serverPath_ << ": " << server_->errorString();
        return false;
    }
    chmod(QFile::encodeName(serverPath_).constData(), 0600);
    // Connecting after listen() misses nothing, because newConnection is emitted from the event
    // loop.
    connect(server_, &QLocalServer::newConnection, this, &IPCForCommandLine::onNewConnection);
    return true;
}

void IPCForCommandLine::stopRecvIPCMessage()
{
    if (!server_ || !server_->isListening())
        return;
    AppLog() << "IPCForCommandLine::stopRecvIPCMessage";
    // Connections already taken into pending_ are still read to their end.
    server_->close();
}

bool IPCForCommandLine::previousInstanceListens() const
{
    return !serverPath_.isEmpty() && QFile::exists(serverPath_);
}

void IPCForCommandLine::onNewConnection()
{
    AppLog() << "IPCForCommandLine::onNewConnection";
    // One signal may stand for several waiting connections, hence the loop. With 8 entries open
    // the ninth stays queued until close() schedules this method again.
    while (server_ && server_->hasPendingConnections() && pending_.size() < kMaxOpenConnections) {
        QLocalSocket* socket = server_->nextPendingConnection();
        if (socket)
            accept(socket);
    }
}

void IPCForCommandLine::accept(QLocalSocket* socket)
{
    const long uid = peerUid(socket);
    // An unknown peer gives -1, which does not match the user id, so it is refused too.
    if (uid != static_cast<long>(geteuid())) {
        AppLog(3) << "Command relay: connection of user " << uid << " refused";
        emit sgRefused(QStringLiteral("connection of another user"));
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The entry must exist before readFrom() runs, since that ignores sockets it does not find.
    Pending& pending = pending_[socket];
    pending.timer = new QTimer(socket);
    pending.timer->setSingleShot(true);
    connect(pending.timer, &QTimer::timeout, this,
            [this, socket] { refuse(socket, QStringLiteral("the sender kept the connection open")); });
    // Arriving data does not restart the timer, so a sender that trickles bytes is still cut off
    // after 10 seconds.
    pending.timer->start(kReadTimeoutMs);
    connect(socket, &QLocalSocket::readyRead, this, &IPCForCommandLine::onRecvData);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
    // Bytes (and the end) may have come before the signals were connected.
    readFrom(socket);
    // readFrom() may have refused the record and removed the entry, so it is looked up again.
    if (pending_.contains(socket) && socket->state() == QLocalSocket::UnconnectedState)
        finish(socket);
}

void IPCForCommandLine::onRecvData()
{
    if (auto* socket = qobject_cast<QLocalSocket*>(sender()))
        readFrom(socket);
}

void IPCForCommandLine::readFrom(QLocalSocket* socket)
{
    auto it = pending_.find(socket);
    if (it == pending_.end() || it->done)
        return;
    // Never more than one byte past a record: that is already too much.
    const qint64 room = static_cast<qint64>(CCommandLineParser::kRecordSize) + 1 - it->bytes.size();
    it->bytes.append(socket->read(room));
    if (it->bytes.size() > static_cast<int>(CCommandLineParser::kRecordSize))
        refuse(socket, QStringLiteral("more than %1 bytes").arg(CCommandLineParser::kRecordSize));
}

void IPCForCommandLine::finish(QLocalSocket* socket)
{
    auto it = pending_.find(socket);
    if (it == pending_.end() || it->done)
        return;
    // The last bytes can arrive together with the disconnect. This read may refuse the record and
    // remove its entry, which invalidates the iterator, so it is fetched anew.
    readFrom(socket);
    it = pending_.find(socket);
    if (it == pending_.end() || it->done)
        return;
    // Copied because close() removes the entry that holds the bytes, while the signal still needs
    // them.
    const QByteArray bytes = it->bytes;
    AppLog() << "IPCForCommandLine::onRecvData";
    CCommandLineParser::SParserData record;
    QString why;
    if (!CCommandLineParser::fromBytes(bytes, &record, &why)) {
        refuse(socket, why);
        return;
    }
    // The bytes hold the login code: they stay out of the log.
    AppLog() << "Recv data: ";
    it->done = true;
    close(socket);
    emit sgOnRecvDataFromIPC(bytes);
}

void IPCForCommandLine::refuse(QLocalSocket* socket, const QString& why)
{
    auto it = pending_.find(socket);
    if (it == pending_.end() || it->done)
        return;
    it->done = true;
    AppLog(3) << "Command relay: record refused (" << why << ")";
    close(socket);
    emit sgRefused(why);
}

void IPCForCommandLine::close(QLocalSocket* socket)
{
    pending_.remove(socket);
    // abort() can emit disconnected, so the connections to this object are cut first and finish()
    // is not entered again.
    socket->disconnect(this);
    socket->abort();
    // This can run inside a signal of the socket or of its child timer, so deletion waits for the
    // event loop.
    socket->deleteLater();
    // Connections that waited for room.
    QTimer::singleShot(0, this, &IPCForCommandLine::onNewConnection);
}

bool IPCForCommandLine::sendDataToPreviousInstance(const QByteArray& data)
{
    AppLog() << "IPCForCommandLine::sendDataToPreviousInstance";
    if (serverPath_.isEmpty())
        return false;
    if (!client_)
        client_ = new QLocalSocket();
    // The socket is reused between calls, so whatever an earlier one left is dropped.
    client_->abort();
    client_->connectToServer(serverPath_, QIODevice::ReadWrite);
    if (!client_->waitForConnected(kConnectTimeoutMs)) {
        AppLog() << "No running instance took the command: " << client_->errorString();
        return false;
    }
    bool written = client_->write(data) == data.size();
    client_->flush();
    // write() may only queue the bytes. Each wait has its own timeout, so the whole loop can last
    // longer than one.
    while (written && client_->bytesToWrite() > 0)
        written = client_->waitForBytesWritten(kConnectTimeoutMs);
    // The receiver checks the record only once the connection ends.
    client_->disconnectFromServer();
    if (client_->state() != QLocalSocket::UnconnectedState)
        client_->waitForDisconnected(kConnectTimeoutMs);
    client_->disconnect();
    // True means that the bytes were written, not that the receiver accepted the record.
    return written;
}

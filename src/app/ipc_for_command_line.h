#pragma once
// The single-instance relay: the first instance listens on a local socket
// "LumacastIPC" in the user's runtime folder; a second start sends its
// command record there and ends.
//
// Only this user reaches the socket: the runtime folder is the user's own
// (mode 0700), the socket file is 0600, and the peer's credentials are
// checked on every connection. Each connection carries exactly one record of
// CCommandLineParser::kRecordSize bytes and is then closed by the sender;
// any other length, a record whose text fields are not ended inside them, or
// a connection that stays open past kReadTimeoutMs is refused with a log
// line and never reaches the controller.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QTimer;

class IPCForCommandLine : public QObject {
    Q_OBJECT
public:
    static constexpr int kReadTimeoutMs = 10000;
    static constexpr int kConnectTimeoutMs = 10000;
    // Connections read at the same time; more wait in the server's queue.
    static constexpr int kMaxOpenConnections = 8;

    // folder: where the socket lives; empty for the user's runtime folder.
    explicit IPCForCommandLine(const QString& folder = QString());
    ~IPCForCommandLine() override;

    // The socket's path; empty when there is no usable runtime folder.
    QString serverPath() const { return serverPath_; }

    // First instance: removes a stale socket and listens. Call it only while
    // holding the single-instance lock (SingleInstanceGuard), since removing
    // the socket of a running instance would cut it off.
    bool startRecvIPCMessage();
    // First instance that quits: stops listening (the socket goes), so that a
    // later start hands nothing to an instance on its way out and waits to
    // take its place instead.
    void stopRecvIPCMessage();
    // Whether a first instance listens (its socket is there).
    bool previousInstanceListens() const;
    // Second instance: sends the record to the listening instance. False when
    // nobody listens or the bytes could not be written.
    bool sendDataToPreviousInstance(const QByteArray& data);

signals:
    // One well-formed record, as received.
    void sgOnRecvDataFromIPC(QByteArray recvData);
    // A connection that was not one well-formed record of this user.
    void sgRefused(QString why);

private slots:
    void onNewConnection();
    void onRecvData();

private:
    struct Pending {
        QByteArray bytes;
        QTimer* timer = nullptr;
        bool done = false;
    };
    void accept(QLocalSocket* socket);
    void readFrom(QLocalSocket* socket);
    void finish(QLocalSocket* socket);
    void refuse(QLocalSocket* socket, const QString& why);
    void close(QLocalSocket* socket);

    QString serverPath_;
    QLocalServer* server_ = nullptr;
    QLocalSocket* client_ = nullptr;
    QHash<QLocalSocket*, Pending> pending_;
};

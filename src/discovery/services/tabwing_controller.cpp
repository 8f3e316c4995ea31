#include "discovery/services/tabwing_controller.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

#include "discovery/services/service_log.h"
#include "discovery/services/tabwing_protocol.h"
#include "platform/sockets.h"

namespace sockets = lumacast::platform;

namespace {

constexpr size_t kMaxReceive = 1024;
// After a failed accept (e.g. no descriptors left) the listener pauses this
// long instead of spinning.
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(50);

}  // namespace

TabwingController::TabwingController(std::uint16_t discoveryPort, std::uint16_t commandPort,
                                     const QString& bindAddress)
    : discoveryPort_(discoveryPort), commandPort_(commandPort), bindAddress_(bindAddress)
{
}

TabwingController::~TabwingController()
{
    shutdown();
}

void TabwingController::setEnabled(bool enabled)
{
    enabled_.store(enabled);
}

void TabwingController::setCode(const QString& code)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    code_ = code;
}

QString TabwingController::getSenderAddress()
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return lastAddress_;
}

void TabwingController::setLastAddress(const QString& address)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    lastAddress_ = address;
}

bool TabwingController::codeMatches(const QString& received)
{
    QString code;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        code = code_;
    }
    if (code.isEmpty())
        return true;
    // Compared in full whatever the first difference, so the time taken does
    // not tell how much of a guess was right.
    const QByteArray a = received.toUtf8();
    const QByteArray b = code.toUtf8();
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (int i = 0; i < b.size(); ++i)
        difference |= static_cast<unsigned char>(b[i]) ^ static_cast<unsigned char>(i < a.size() ? a[i] : ~b[i]);
    return difference == 0;
}

bool TabwingController::ListenBroadcast()
{
    services_detail::AppLog() << "TabwingController::ListenBroadcast";
    sockaddr_storage address{};
    socklen_t length = 0;
    if (!sockets::makeAddress(bindAddress_.toStdString(), discoveryPort_, &address, &length))
        return false;
    const int fd = sockets::openUdpSocket(address.ss_family);
    if (fd < 0)
        return false;
    std::uint16_t bound = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        !sockets::localAddress(fd, nullptr, &bound)) {
        sockets::closeSocket(fd);
        return false;
    }
    if (!adoptSocket(fd, stopBroadcast_, &udpSocket_))
        return true;
    boundDiscoveryPort_.store(bound);

    const QByteArray userName = tabwing::localUserName();
    char buffer[kMaxReceive];
    for (;;) {
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const int n = sockets::socketRecvFrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                                              &fromLength);
        {
            std::lock_guard<std::mutex> lock(socketMutex_);
            if (stopBroadcast_)
                break;
        }
        if (n < 0 || !enabled_.load() || from.ss_family != AF_INET)
            continue;
        const QByteArray requester = QByteArray::fromStdString(sockets::addressText(reinterpret_cast<sockaddr*>(&from)));
        const auto reply = tabwing::discoveryReply(QByteArray(buffer, n), requester, userName);
        if (!reply)
            continue;
        if (sockets::socketSendTo(fd, reply->constData(), static_cast<size_t>(reply->size()), 0,
                                  reinterpret_cast<sockaddr*>(&from), fromLength) == reply->size())
            setLastAddress(QString::fromLatin1(requester));
    }

    releaseSocket(&udpSocket_);
    return true;
}

bool TabwingController::ListenCommand()
{
    services_detail::AppLog() << "TabwingController::ListenCommand";
    std::uint16_t bound = 0;
    const int listener = sockets::listenTcp(bindAddress_.toStdString(), commandPort_, 10, &bound);
    if (listener < 0)
        return false;
    if (!adoptSocket(listener, stopCommand_, &listenSocket_))
        return true;
    boundCommandPort_.store(bound);

    for (;;) {
        const int connection = sockets::acceptSocket(listener, -1);
        std::unique_lock<std::mutex> lock(socketMutex_);
        if (stopCommand_) {
            if (connection >= 0)
                sockets::closeSocket(connection);
            break;
        }
        if (connection < 0) {
            stopped_.wait_for(lock, kAcceptRetryPause, [this] { return stopCommand_; });
            continue;
        }
        commandConnection_ = connection;
        lock.unlock();

        handleCommandConnection(connection);

        lock.lock();
        commandConnection_ = -1;
        sockets::closeSocket(connection);
    }

    releaseSocket(&listenSocket_);
    return true;
}

void TabwingController::handleCommandConnection(int connection)
{
    sockets::setReceiveTimeout(connection, kCommandReadTimeoutMs);
    char buffer[kMaxReceive];
    const int n = sockets::socketRecv(connection, buffer, sizeof buffer, 0);
    if (n <= 0 || !enabled_.load())
        return;
    const tabwing::Command command = tabwing::parseCommand(QByteArray(buffer, n));

    const auto answer = [connection](const char* text) {
        sockets::socketSend(connection, text, std::char_traits<char>::length(text), 0);
    };
    bool start = false;
    switch (command.kind) {
    case tabwing::Command::None:
        return;
    case tabwing::Command::Logout:
        answer("OK");
        return;
    case tabwing::Command::SecuredStart:
        if (!codeMatches(command.code)) {
            answer("FAILAUTHEN");
            return;
        }
        start = true;
        break;
    case tabwing::Command::Start: {
        // While a code is set a plain start would bypass pairing.
        std::lock_guard<std::mutex> lock(stateMutex_);
        start = code_.isEmpty();
        break;
    }
    }
    if (!start) {
        answer("FAILAUTHEN");
        return;
    }
    if (!tabwing::isIpAddress(command.address))
        return;

    setLastAddress(command.address);
    emit connect(command.address);
    {
        std::unique_lock<std::mutex> lock(socketMutex_);
        if (stopped_.wait_for(lock, std::chrono::milliseconds(kStartAnswerDelayMs), [this] { return stopCommand_; }))
            return;
    }
    answer("OK");
}

bool TabwingController::adoptSocket(int socket, const bool& stopping, int* slot)
{
    std::lock_guard<std::mutex> lock(socketMutex_);
    // Stopped before it could start: the listener ends at once.
    if (stopping) {
        sockets::closeSocket(socket);
        return false;
    }
    *slot = socket;
    return true;
}

void TabwingController::releaseSocket(int* slot)
{
    std::lock_guard<std::mutex> lock(socketMutex_);
    sockets::closeSocket(*slot);
    *slot = -1;
}

bool TabwingController::servingCommand()
{
    std::lock_guard<std::mutex> lock(socketMutex_);
    return commandConnection_ >= 0;
}

void TabwingController::stopListenBroadcast()
{
    std::lock_guard<std::mutex> lock(socketMutex_);
    stopBroadcast_ = true;
    if (udpSocket_ >= 0)
        sockets::shutdownSocket(udpSocket_);
}

void TabwingController::stopListenCommand()
{
    std::lock_guard<std::mutex> lock(socketMutex_);
    stopCommand_ = true;
    if (listenSocket_ >= 0)
        sockets::shutdownSocket(listenSocket_);
    if (commandConnection_ >= 0)
        sockets::shutdownSocket(commandConnection_);
    stopped_.notify_all();
}

void TabwingController::shutdown()
{
    stopListenBroadcast();
    stopListenCommand();
}

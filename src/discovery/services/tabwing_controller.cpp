/*
 * Answers discovery datagrams and serves one-command TCP connections, each listener blocking its
 * calling thread until stopped. A command passes from the accept loop to a connection thread, is
 * parsed and, for a secured start, held against the guess limits; an accepted start emits connect
 * and is answered after a pause. stateMutex_ covers the code, guard and last address, socketMutex_
 * the descriptors, connections and stop flags, and no path holds both. The stop flags are never
 * cleared, so a stopped listener does not run again on the same object.
 */
#include "discovery/services/tabwing_controller.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <QStringList>

#include <chrono>
#include <iterator>
#include <system_error>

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
    // Switching pairing on again is the user's answer to a lock-out.
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Only the step from off to on clears the counts: repeating setEnabled(true) while pairing is
    // on leaves a lock-out standing.
    if (enabled && !enabled_.load() && guard_.totalWrong() > 0) {
        guard_.reset();
        services_detail::AppLog() << "TabwingController: pairing switched on again, wrong pairing codes forgotten";
    }
    enabled_.store(enabled);
}

void TabwingController::setCode(const QString& code)
{
    const std::string utf8 = code.toStdString();
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (utf8 == code_)
        return;
    code_ = utf8;
    // Guesses at the old code tell nothing about the new one.
    if (guard_.totalWrong() > 0) {
        guard_.reset();
        services_detail::AppLog() << "TabwingController: pairing code changed, wrong pairing codes forgotten";
    }
}

void TabwingController::setGuardLimits(const tabwing::PairingGuard::Limits& limits)
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    guard_.setLimits(limits);
}

int TabwingController::wrongCodeCount()
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return guard_.totalWrong();
}

QString TabwingController::getSenderAddress()
{
    std::string address;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        address = lastAddress_;
    }
    return QString::fromStdString(address);
}

void TabwingController::setLastAddress(const QString& address)
{
    const std::string utf8 = address.toStdString();
    std::lock_guard<std::mutex> lock(stateMutex_);
    lastAddress_ = utf8;
}

namespace {

// Compared in full whatever the first difference, so the time taken does not
// tell how much of a guess was right.
bool sameCode(const std::string& a, const std::string& b)
{
    // The loop runs over the set code, so its length does not depend on the guess. Guess "12"
    // against "1234" meets the complement of '3' and '4', which differs in every bit; guess
    // "12345" matches all four characters and is refused by the size bit alone.
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (size_t i = 0; i < b.size(); ++i)
        difference |= static_cast<unsigned char>(b[i]) ^ static_cast<unsigned char>(i < a.size() ? a[i] : ~b[i]);
    return difference == 0;
}

}  // namespace

bool TabwingController::admitSecuredStart(const std::string& source, const QString& received,
                                          std::chrono::milliseconds* answerDelay)
{
    *answerDelay = std::chrono::milliseconds(0);
    const std::string guess = received.toStdString();
    // Filled under the lock but logged after it, so the log does not hold up other users of
    // stateMutex_. One guess can add both notes: with the default limits, a fourth source's fifth
    // wrong code is also the twentieth in all.
    QStringList lockNotes;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (code_.empty())
            return true;
        const auto now = tabwing::PairingGuard::Clock::now();
        // Decided and counted under one lock: connections served side by
        // side cannot get more guesses looked at than the limits allow.
        if (guard_.admit(source, now) != tabwing::PairingGuard::Admission::Check)
            return false;
        // A match leaves the counts alone: after four wrong codes and a right one, the next wrong
        // code still locks the source under the default limits.
        if (sameCode(guess, code_))
            return true;
        const tabwing::PairingGuard::Penalty penalty = guard_.wrongCode(source, now);
        *answerDelay = penalty.wait;
        if (penalty.sourceLockedNow)
            lockNotes << QStringLiteral("TabwingController: %1 wrong pairing codes from %2; its starts are refused "
                                      "until the pairing code changes or pairing is switched on again")
                           .arg(penalty.sourceWrong)
                           .arg(QString::fromStdString(source));
        if (penalty.allLockedNow)
            lockNotes << QStringLiteral("TabwingController: %1 wrong pairing codes, the last from %2; all secured "
                                      "starts are refused until the pairing code changes or pairing is switched "
                                      "on again")
                           .arg(penalty.totalWrong)
                           .arg(QString::fromStdString(source));
    }
    for (const QString& note : lockNotes)
        services_detail::AppLog() << note;
    return false;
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
        std::string source;
        const int connection = sockets::acceptSocket(listener, -1, &source);
        // Held while the stop flag is checked and the connection entered in the list, so a
        // connection accepted just as a stop arrives is either closed here or already listed when
        // stopListenCommand shuts the listed ones down.
        std::unique_lock<std::mutex> lock(socketMutex_);
        joinFinishedLocked();
        if (stopCommand_) {
            if (connection >= 0)
                sockets::closeSocket(connection);
            break;
        }
        if (connection < 0) {
            // The wait gives up the lock, so connection threads can finish and free their
            // descriptors meanwhile, and a stop cuts it short.
            stopped_.wait_for(lock, kAcceptRetryPause, [this] { return stopCommand_; });
            continue;
        }
        if (!serveLocked(connection, source))
            sockets::closeSocket(connection);
    }

    // Stopping shut every connection down: their threads end at once.
    std::list<Connection> remaining;
    {
        std::lock_guard<std::mutex> lock(socketMutex_);
        // The joins must happen without the lock, because each thread takes it to mark its entry
        // done. Swapping a std::list keeps iterators valid, so the threads go on using the same
        // entries, now owned by remaining.
        remaining.swap(connections_);
    }
    for (Connection& c : remaining)
        if (c.thread.joinable())
            c.thread.join();
    releaseSocket(&listenSocket_);
    return true;
}

bool TabwingController::serveLocked(int connection, const std::string& source)
{
    // The caller has just dropped finished entries under the same lock, so only connections still
    // in service are counted.
    int fromSource = 0;
    for (const Connection& c : connections_)
        fromSource += c.source == source ? 1 : 0;
    if (connections_.size() >= static_cast<size_t>(kMaxConnections) || fromSource >= kMaxConnectionsPerSource)
        return false;
    // The thread keeps an iterator to its entry, which std::list leaves valid while others are
    // added or erased. fd and source are filled in before the thread starts, because it reads them
    // without the lock.
    connections_.emplace_back();
    const auto entry = std::prev(connections_.end());
    entry->fd = connection;
    entry->source = source;
    try {
        entry->thread = std::thread([this, entry] {
            handleCommandConnection(entry->fd, entry->source);
            // The caller holds this lock until the std::thread is stored in the entry, so
            // joinFinishedLocked cannot find done set beside a thread not yet assigned. Closing
            // and clearing fd under it keeps a stop from shutting down a descriptor number the
            // system has reused.
            std::lock_guard<std::mutex> lock(socketMutex_);
            sockets::closeSocket(entry->fd);
            entry->fd = -1;
            entry->done = true;
        });
    } catch (const std::system_error&) {
        connections_.erase(entry);
        return false;
    }
    return true;
}

// Joining with the lock held cannot deadlock: done is set under that lock, so a thread seen as
// done has already released it. This runs only when an accept returns; until then finished entries
// stay listed with fd -1.
void TabwingController::joinFinishedLocked()
{
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (!it->done) {
            ++it;
            continue;
        }
        // Its last step was marking itself done: the join is immediate.
        it->thread.join();
        it = connections_.erase(it);
    }
}

bool TabwingController::pauseUnlessStopping(std::chrono::milliseconds pause)
{
    std::unique_lock<std::mutex> lock(socketMutex_);
    return !stopped_.wait_for(lock, pause, [this] { return stopCommand_; });
}

void TabwingController::handleCommandConnection(int connection, const std::string& source)
{
    // One receive, within the deadline counted from the accept.
    if (sockets::waitSocket(connection, sockets::kWaitReadable, kCommandReadTimeoutMs) != 1)
        return;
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
    case tabwing::Command::SecuredStart: {
        // After a first wrong code the default limits hold the answer back for 1000 ms, and the
        // connection keeps one of its source's places meanwhile. Another guess in that time is
        // neither compared nor counted: delay stays zero and the refusal goes out at once.
        std::chrono::milliseconds delay(0);
        if (!admitSecuredStart(source, command.code, &delay)) {
            // A wrong code is answered once its source may try again.
            if (pauseUnlessStopping(delay))
                answer("FAILAUTHEN");
            return;
        }
        start = true;
        break;
    }
    case tabwing::Command::Start: {
        // While a code is set a plain start would bypass pairing.
        std::lock_guard<std::mutex> lock(stateMutex_);
        start = code_.empty();
        break;
    }
    }
    if (!start) {
        answer("FAILAUTHEN");
        return;
    }
    // Even a start that passed the code check is closed without an answer when its address is not
    // an IP address.
    if (!tabwing::isIpAddress(command.address))
        return;

    setLastAddress(command.address);
    // Emitted on the connection's thread with no lock held, so a directly connected slot may call
    // the setters here. A stop during the pause that follows withholds the OK, but the signal is
    // already out.
    emit connect(command.address);
    if (!pauseUnlessStopping(std::chrono::milliseconds(kStartAnswerDelayMs)))
        return;
    answer("OK");
}

// stopping is a reference so that the flag is read under the lock; a copy made at the call could
// miss a stop. Either the flag is seen here, or the stop finds the socket in *slot.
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
    return servedConnections() > 0;
}

int TabwingController::servedConnections()
{
    std::lock_guard<std::mutex> lock(socketMutex_);
    int served = 0;
    for (const Connection& c : connections_)
        served += c.fd >= 0 ? 1 : 0;
    return served;
}

void TabwingController::stopListenBroadcast()
{
    std::lock_guard<std::mutex> lock(socketMutex_);
    stopBroadcast_ = true;
    if (udpSocket_ >= 0)
        sockets::shutdownSocket(udpSocket_);
}

// Reaches each wait of the command side: the shutdowns are for the accept and the connections'
// reads, notify_all for the retry and answer pauses. An answer still waiting out its pause is then
// not sent.
void TabwingController::stopListenCommand()
{
    std::lock_guard<std::mutex> lock(socketMutex_);
    stopCommand_ = true;
    if (listenSocket_ >= 0)
        sockets::shutdownSocket(listenSocket_);
    for (const Connection& c : connections_)
        if (c.fd >= 0)
            sockets::shutdownSocket(c.fd);
    stopped_.notify_all();
}

void TabwingController::shutdown()
{
    stopListenBroadcast();
    stopListenCommand();
}

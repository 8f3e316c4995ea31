#pragma once
// Pairing with the tablet companion: a UDP responder that lets the tablet
// find this PC and a TCP listener for its one-command connections, which can
// ask the client engine to log in to a receiver. Each listener runs on a
// thread of its own (DoTabwingListenThread, DoTabwingBroadcastThread) until
// shutdown(), which shuts their sockets down so that both threads end.
//
// While a pairing code is set, only a secured start carrying that code is
// accepted, and a start names the receiver by its IP address. The address of
// an accepted start travels with the signal. Wrong codes are limited per
// source and in total (tabwing_guard.h). Command connections are served side
// by side, each on a thread of its own with a deadline for its command, so a
// client that says nothing delays nobody else.
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "discovery/services/tabwing_guard.h"

class TabwingController : public QObject {
    Q_OBJECT

public:
    static constexpr std::uint16_t kDiscoveryPort = 18676;
    static constexpr std::uint16_t kCommandPort = 18765;

    // Ports 0 let the kernel choose (see the bound ports below); bindAddress
    // is numeric, all local addresses by default.
    explicit TabwingController(std::uint16_t discoveryPort = kDiscoveryPort, std::uint16_t commandPort = kCommandPort,
                               const QString& bindAddress = QStringLiteral("0.0.0.0"));
    ~TabwingController() override;

    void setEnabled(bool enabled);
    void setCode(const QString& code);
    QString getSenderAddress();

    // Run the listeners until shutdown; false only when the socket cannot be set up.
    bool ListenBroadcast();
    bool ListenCommand();

    // Ends one listener or both; a listener that has not started yet will not.
    void stopListenBroadcast();
    void stopListenCommand();
    void shutdown();

    // The ports the listeners are bound to, 0 until they are.
    std::uint16_t boundDiscoveryPort() const { return boundDiscoveryPort_.load(); }
    std::uint16_t boundCommandPort() const { return boundCommandPort_.load(); }
    // A command connection is being read or answered.
    bool servingCommand();
    int servedConnections();

    // How long a command connection may take to send its command, from the
    // moment it was accepted.
    static constexpr int kCommandReadTimeoutMs = 2000;
    // The pause between accepting a start and answering it.
    static constexpr int kStartAnswerDelayMs = 1000;
    // Connections served at once, in all and from one address; more are
    // closed at once.
    static constexpr int kMaxConnections = 16;
    static constexpr int kMaxConnectionsPerSource = 4;

    // The limits on wrong pairing codes (tests shorten the waits), and the
    // wrong codes counted since the code was set or pairing switched on.
    void setGuardLimits(const tabwing::PairingGuard::Limits& limits);
    int wrongCodeCount();

signals:
    // A start command was accepted; address is the receiver to log in to.
    void connect(const QString& address);

private:
    // Makes socket the listener's (in *slot) so shutdown can reach it;
    // false, with the socket closed, when the listener was stopped already.
    bool adoptSocket(int socket, const bool& stopping, int* slot);
    void releaseSocket(int* slot);

    struct Connection {
        int fd = -1;
        std::string source;  // the peer's address
        std::thread thread;
        bool done = false;
    };
    // Takes an accepted connection into service; false (connection closed)
    // when too many are served or no thread can be had.
    bool serveLocked(int connection, const std::string& source);
    void joinFinishedLocked();
    void handleCommandConnection(int connection, const std::string& source);
    // Whether a secured start from source with this code is accepted; when
    // not, *answerDelay is how long the refusal waits.
    bool admitSecuredStart(const std::string& source, const QString& received,
                           std::chrono::milliseconds* answerDelay);
    // Waits, unless the listener is being stopped; false when it is.
    bool pauseUnlessStopping(std::chrono::milliseconds pause);
    void setLastAddress(const QString& address);

    const std::uint16_t discoveryPort_;
    const std::uint16_t commandPort_;
    const QString bindAddress_;

    std::atomic<bool> enabled_{false};
    // Plain UTF-8 text, copied in and out under the lock: three threads use
    // them, and QStrings handed between threads share their data through
    // reference counts inside Qt that thread checkers cannot follow.
    std::mutex stateMutex_;  // lastAddress_, code_, guard_
    std::string lastAddress_;
    std::string code_;
    tabwing::PairingGuard guard_;

    // Sockets of the running listeners, so shutdown can wake them.
    std::mutex socketMutex_;
    std::condition_variable stopped_;
    bool stopBroadcast_ = false;
    bool stopCommand_ = false;
    int udpSocket_ = -1;
    int listenSocket_ = -1;
    std::list<Connection> connections_;
    std::atomic<std::uint16_t> boundDiscoveryPort_{0};
    std::atomic<std::uint16_t> boundCommandPort_{0};
};

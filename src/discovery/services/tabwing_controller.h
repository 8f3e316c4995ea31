#pragma once
// Pairing with the tablet companion: a UDP responder that lets the tablet
// find this PC and a TCP listener for its one-command connections, which can
// ask the client engine to log in to a receiver. Each listener runs on a
// thread of its own (DoTabwingListenThread, DoTabwingBroadcastThread) until
// shutdown(), which shuts their sockets down so that both threads end.
//
// While a pairing code is set, only a secured start carrying that code is
// accepted, and a start names the receiver by its IP address. The address of
// an accepted start travels with the signal.
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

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

    // How long a command connection may take to send its command.
    static constexpr int kCommandReadTimeoutMs = 2000;
    // The pause between accepting a start and answering it.
    static constexpr int kStartAnswerDelayMs = 1000;

signals:
    // A start command was accepted; address is the receiver to log in to.
    void connect(const QString& address);

private:
    // Makes socket the listener's (in *slot) so shutdown can reach it;
    // false, with the socket closed, when the listener was stopped already.
    bool adoptSocket(int socket, const bool& stopping, int* slot);
    void releaseSocket(int* slot);
    void handleCommandConnection(int connection);
    bool codeMatches(const QString& received);
    void setLastAddress(const QString& address);

    const std::uint16_t discoveryPort_;
    const std::uint16_t commandPort_;
    const QString bindAddress_;

    std::atomic<bool> enabled_{false};
    std::mutex stateMutex_;  // lastAddress_, code_
    QString lastAddress_;
    QString code_;

    // Sockets of the running listeners, so shutdown can wake them.
    std::mutex socketMutex_;
    std::condition_variable stopped_;
    bool stopBroadcast_ = false;
    bool stopCommand_ = false;
    int udpSocket_ = -1;
    int listenSocket_ = -1;
    int commandConnection_ = -1;
    std::atomic<std::uint16_t> boundDiscoveryPort_{0};
    std::atomic<std::uint16_t> boundCommandPort_{0};
};

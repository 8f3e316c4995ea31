#pragma once
// The byte transport of the unified protocol: a Channel over an AsioSocket,
// TLS for the control connection, plain TCP for the media data plane. It can
// record every plain byte it sends and receives; the PIN authentication
// reads these records as its transcript.
#include "unifiedprotocol/engine/asio_socket.h"
#include "unifiedprotocol/engine/channel.h"
#include "unifiedprotocol/engine/platform_event_listener.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace unifiedprotocol {

class Platform;

class NetworkedChannel : public Channel, public AsioSocketDelegate, public PlatformEventListener {
public:
    static constexpr int32_t kDefaultConnectTimeoutSeconds = 10;
    static constexpr int32_t kIoTimeoutSeconds = 5;
    static constexpr std::size_t kMaxHostLength = 66;
    // The received record holds what the PIN transcript covers, the first two
    // frames, and never more than this.
    static constexpr std::size_t kMaxReceivedRecord = 64 * 1024;

    // A secure channel needs the receivers' authority (client_tls_context.h)
    // and raises when it cannot be set up.
    NetworkedChannel(Platform* platform, uint8_t id, bool secure);
    ~NetworkedChannel() override;
    NetworkedChannel(const NetworkedChannel&) = delete;
    NetworkedChannel& operator=(const NetworkedChannel&) = delete;

    // Channel
    void connect() override;
    void close() override;
    bool isClient() override { return true; }
    int write(const void* data, int length) override;
    int bytesAvailable() override;
    int read(void* buffer, int length) override;

    // Reports waiting bytes to the listener, under the platform's callback lock.
    virtual void dataAvailable();
    virtual void onEncrypted();
    // Called by the host's network thread: reports bytes that can be read,
    // and a peer that has gone away, at once.
    void poll();

    // A non-zero value replaces the connect timeout.
    void setTimeout(int32_t seconds);
    // A non-empty host (a numeric address of at most 66 characters) replaces
    // the host; a port above 0 replaces the port.
    void setPeerAddress(const std::string& host, int32_t port);
    std::string getRemoteAddress();
    std::string getHost() const { return host_; }
    int32_t getPort() const { return port_; }
    int32_t getTimeout() const { return timeout_; }
    uint8_t getId() const { return id_; }
    bool isSecure() const { return secure_; }
    bool isConnected() const { return socket_->isConnected(); }
    // The socket's descriptor for readiness waits (-1 when closed).
    int nativeHandle() { return socket_->nativeHandle(); }
    AsioSocket& socket() { return *socket_; }

    void startRecordingReceivedData();
    void startRecordingSentData();
    void stopRecordingReceivedData();
    void stopRecordingSentData();
    std::string getReceivedData() const;
    std::string getSentData() const;
    void clearReceivedData();
    void clearSentData();

    // AsioSocketDelegate
    void onConnected() override;
    void onDisconnected(const std::string& reason) override;
    void onCertificateChecked(bool preverified, const std::string& subject) override;
    // PlatformEventListener: no timer is registered for a channel.
    void timerEvent(int32_t timerId, void* context) override {}

private:
    // Called with the received-record mutex held.
    void recordReceived(const char* bytes, std::size_t size);

    Platform* platform_;
    std::unique_ptr<AsioSocket> socket_;
    uint8_t id_;
    std::string host_;
    int32_t port_ = 0;
    bool secure_;
    bool recordReceived_ = false;
    bool recordSent_ = false;
    std::string receivedData_;
    bool receivedRecordFull_ = false;
    std::string sentData_;
    mutable std::mutex receivedMutex_;
    mutable std::mutex sentMutex_;
    int32_t timeout_ = kDefaultConnectTimeoutSeconds;
    // Writes in progress, and a loss they found, reported by the next poll.
    std::atomic<int> writing_{0};
    std::mutex deferredMutex_;
    bool lossDeferred_ = false;
    std::string deferredReason_;
};

} // namespace unifiedprotocol

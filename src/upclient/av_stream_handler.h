#pragma once
// One media connection of a unified-protocol session: the TCP connection to
// the receiver's media port that carries either the video frames or the audio
// samples. It writes the preamble that names the session and the medium,
// owns the data-plane stream that frames, encrypts and authenticates every
// message, and keeps the small send credit that the receiver's feedback
// messages refill.
//
// The receiving side (connection events, feedback) runs on the session's
// client loop; sends come from the application's threads. The session
// handler serialises the two with the platform's callback lock; credit and
// connection flags are atomics so readiness can be asked without it.
#include "unifiedprotocol/dataplane/data_packet_stream_client_side.h"
#include "unifiedprotocol/dataplane/encryption_counters.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace unifiedprotocol {

class NetworkedChannel;
class Platform;

class AVStreamHandler {
public:
    // What became of one frame or block of samples.
    enum class SendResult {
        Sent,
        NotConnected, // the connection is not up
        NotReady,     // up, but not yet encrypted or without send credit
        TooLarge,     // more than one data-plane message can carry
        Failed,       // the write failed
    };

    // Kinds of connection.
    static constexpr int kVideo = 0;
    static constexpr int kAudio = 1;
    static constexpr uint64_t kInitialCredit = 2;
    // The preamble's length is one byte.
    static constexpr size_t kMaxPreambleText = 255;

    struct FrameRecord {
        const uint8_t* data = nullptr;
        uint16_t width = 0;
        uint16_t height = 0;
        uint32_t size = 0;
        uint64_t timestamp = 0;
        uint16_t frameType = 0;
    };

    struct SampleRecord {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        uint32_t sampleRate = 0;
        uint16_t reserved = 0;
        uint8_t channels = 0;
        uint8_t bitsPerSample = 0;
        uint64_t timestamp = 0;
    };

    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void onAVStreamConnectionStateChanged(int kind, bool connected) = 0;
        // The receiver's encryption start names these counters for the
        // connection; false refuses them (the connection is then closed).
        virtual bool onAVStreamCountersOffered(int kind,
                                               const unifiedprotocoldataplane::EncryptionCounters& counters) = 0;
        // The connection may have become ready to send (feedback, encryption).
        virtual void onAVStreamReadyToSend(int kind) {}
    };

    // The data-plane stream of a connection, reporting to its handler.
    class VideoDataPacketStream : public unifiedprotocoldataplane::DataPacketStreamClientSide {
    public:
        VideoDataPacketStream(Platform* platform, AVStreamHandler* owner);
        void readyReadEvent() override;
        void connectedEvent() override;
        void disconnectedEvent(std::string reason) override;

    protected:
        void onMessage51(const uint8_t* payload, uint32_t length) override;
        void onEncryptionActive() override;

    private:
        AVStreamHandler* owner_;
    };

    AVStreamHandler(Platform* platform, const std::string& streamId, int kind);
    virtual ~AVStreamHandler();
    AVStreamHandler(const AVStreamHandler&) = delete;
    AVStreamHandler& operator=(const AVStreamHandler&) = delete;

    virtual void setDelegate(Delegate* delegate) { delegate_ = delegate; }
    virtual void readyReadEvent() {}
    virtual void connectedEvent();
    virtual void disconnectedEvent(std::string reason);
    virtual void frameFeedbackEvent(const unifiedprotocoldataplane::Message51Record& record);

    // Takes the channel (destination set by the caller) and connects it. A
    // session id too long for the preamble's length byte is refused: the
    // channel is kept but never connected, and false is returned.
    bool connectWithChannel(NetworkedChannel* channel);
    void setKeys(const std::string& encryptionKey, const std::string& authenticationKey);

    // Connected, encrypted and with credit left: the next frame may go.
    bool isReadyToSend() const;
    bool isConnected() const { return connected_.load(); }
    bool isEncrypted() const { return encrypted_.load(); }
    // Connected and encrypted: media sent now reaches the receiver.
    bool canCarryData() const { return connected_.load() && encrypted_.load(); }
    uint64_t sendCredit() const { return sendCredit_.load(); }
    // Sends one frame; anything but Sent leaves nothing sent and no credit
    // used.
    SendResult trySendFrame(const FrameRecord& frame);
    bool sendFrame(const FrameRecord& frame) { return trySendFrame(frame) == SendResult::Sent; }
    // Sends one block of samples (no credit applies).
    SendResult trySendSample(const SampleRecord& sample);
    bool sendSample(const SampleRecord& sample) { return trySendSample(sample) == SendResult::Sent; }

    int kind() const { return kind_; }
    const char* name() const { return kind_ == kVideo ? "Video Channel" : "Audio Channel"; }
    NetworkedChannel* channel() const { return channel_; }
    unifiedprotocoldataplane::EncryptionCounters counters() const;
    // The preamble text of this connection ("<session id>/1/2/video").
    std::string preambleText() const;
    // Whether the one-time warning about the sample format was printed.
    static bool sampleWarningPrinted();

private:
    void handshake();
    void encryptionActive();

    Delegate* delegate_ = nullptr;
    std::unique_ptr<VideoDataPacketStream> dataStream_;
    Platform* platform_;
    NetworkedChannel* channel_ = nullptr;
    unifiedprotocoldataplane::FrameHeader videoHeader_;
    unifiedprotocoldataplane::Message100Header audioHeader_;
    uint32_t frameSequence_ = 0;
    std::atomic<uint64_t> sendCredit_{kInitialCredit};
    std::atomic<bool> connected_{false};
    std::atomic<bool> encrypted_{false};
    std::string streamId_;
    int kind_;
};

} // namespace unifiedprotocol

#pragma once
// One media connection at the test receiver: the data plane's receiving end.
// The sender's preamble names the session and the medium
// ("<session id>/1/2/video" or ".../audio", nothing else); the connection
// then takes that session's keys, starts encryption, reports every frame
// and audio block, and answers each frame with a feedback message. Once
// encrypted, the stream's own alive messages, alive check and statistics run
// as at any receiver: a sender that goes silent for more than 4 s is dropped,
// and one that expects alive messages gets one a second.
//
// It is strict about what a sender writes: only alive messages and the
// medium's own kind (frames on video, sample blocks on audio); frame headers
// of version 1 whose size names the bytes behind them, numbered 1, 2, 3...;
// sample headers whose size names the bytes behind them, with the fixed
// bytes 0, 0 (offsets 4, 5) and 0, 127 (offsets 20, 21); never more than two
// frames ahead of the feedback sent (the sender's send credit); and no frame
// before the session's share was granted (1.0) or its source was said to be
// sharing (1.1).
// Anything else is reported as "mediaViolation" (with the rule broken) and
// ends the connection.
#include "unifiedprotocol/dataplane/data_packet_stream_server_side.h"

#include <json/value.h>

#include <deque>
#include <functional>
#include <string>

namespace peers {

class MediaConnection : public unifiedprotocoldataplane::DataPacketStreamServerSide {
public:
    struct Keys {
        std::string cipher;
        std::string mac;
    };
    // Looks up the keys of a session id; false for an unknown session.
    using KeyLookup = std::function<bool(const std::string& sessionId, Keys& keys)>;
    // Whether the session may stream frames by now (true for a session that
    // is gone: frames may still be on their way).
    using StreamCheck = std::function<bool(const std::string& sessionId)>;

    MediaConnection(unifiedprotocol::Platform* platform, int id, KeyLookup lookup);
    ~MediaConnection() override;

    void timerEvent(int32_t timerId, void* context) override;

    bool ended() const { return ended_; }
    // Appends every frame's and audio block's payload to
    // <folder>/<session>-video.bin and <session>-audio.bin.
    void setDumpFolder(std::string folder) { dumpFolder_ = std::move(folder); }
    // Starts every connection with the same counters (a misbehaving receiver:
    // two connections of one session then share their nonces).
    void setSameCounters(bool same) { sameCounters_ = same; }
    // Each frame's feedback goes this many milliseconds after the frame (a
    // slow receiver: a sender must then wait for its send credit).
    void setFeedbackDelay(uint32_t ms) { feedbackDelayMs_ = ms; }
    // The encryption start goes this many milliseconds after the preamble,
    // by medium (a receiver slow to get a medium ready).
    void setEncryptionDelays(uint32_t audioMs, uint32_t videoMs)
    {
        audioEncryptionDelayMs_ = audioMs;
        videoEncryptionDelayMs_ = videoMs;
    }
    void setStreamCheck(StreamCheck check) { streamCheck_ = std::move(check); }

protected:
    void onPreamble(const std::string& text) override;
    void processIncomingPacket(const uint8_t* payload, uint32_t length, uint16_t type) override;

private:
    // What the stream reports. A listener of its own rather than a second
    // base: a listener operation of the same name would override the
    // stream's own (onEncryptionActive starts alive messages and statistics).
    class Reports : public unifiedprotocoldataplane::DataPacketStreamListener {
    public:
        explicit Reports(MediaConnection& connection) : connection_(connection) {}
        void onEncryptionActive() override;
        void onDisconnected(const std::string& reason) override;
        void onFrame(const unifiedprotocoldataplane::FrameHeader& header, const uint8_t* payload,
                     uint32_t length) override;
        void onMessage100(const unifiedprotocoldataplane::Message100Header& header, const uint8_t* payload,
                          uint32_t length) override;
        void onStatistics(uint64_t elapsedMs, const unifiedprotocoldataplane::DataPacketStatistics& s) override;

    private:
        MediaConnection& connection_;
    };

    void reportEvent(const char* event, Json::Value fields);
    void dump(const uint8_t* payload, uint32_t length) const;
    // Reports the broken rule and ends the connection.
    void violation(const std::string& rule, uint16_t type);
    // Empty when the message keeps the rules, else the rule it breaks.
    std::string checkFrame(const uint8_t* payload, uint32_t length);
    std::string checkSamples(const uint8_t* payload, uint32_t length) const;
    // Sends a frame's feedback now or, with a delay, when it is due.
    void answer(const unifiedprotocoldataplane::Message51Record& feedback);
    void sendDueFeedback();
    void startOwnEncryption();

    Reports reports_;
    int id_;
    KeyLookup lookup_;
    StreamCheck streamCheck_;
    std::string session_;
    std::string medium_;
    uint32_t frames_ = 0;
    uint32_t lastFrameNumber_ = 0;
    uint32_t framesTaken_ = 0; // frames that kept the rules
    uint32_t feedbackSent_ = 0;
    uint32_t feedbackDelayMs_ = 0;
    std::deque<std::pair<uint32_t, unifiedprotocoldataplane::Message51Record>> pendingFeedback_; // (due tick, record)
    int32_t feedbackTimer_ = -1;
    uint32_t audioEncryptionDelayMs_ = 0;
    uint32_t videoEncryptionDelayMs_ = 0;
    int32_t encryptionTimer_ = -1;
    bool ended_ = false;
    std::string dumpFolder_;
    bool sameCounters_ = false;
};

} // namespace peers

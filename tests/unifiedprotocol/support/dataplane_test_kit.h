#pragma once
// Test doubles for the media data plane: a platform with a virtual clock and
// hand-fired timers, a byte channel whose input the test feeds and whose
// output it reads, and a listener that records what a stream reports.
#include "unifiedprotocol/dataplane/data_packet_stream.h"
#include "unifiedprotocol/engine/channel.h"
#include "unifiedprotocol/engine/platform.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class VirtualClockPlatform : public unifiedprotocol::Platform {
public:
    struct Timer {
        unifiedprotocol::PlatformEventListener* listener;
        int32_t interval;
        void* context;
        bool oneShot;
        uint32_t due;
    };

    int32_t registerTimer(unifiedprotocol::PlatformEventListener* listener, int32_t intervalMs, void* context,
                          bool oneShot) override;
    void unregisterTimer(int32_t timerId) override;
    uint32_t getTickCount() override { return now_; }
    std::string getSessionId() override { return "session"; }
    std::string getTime() override { return ""; }
    std::string getOS() override { return "Linux"; }

    // Moves the clock forward, firing every timer that falls due on the way
    // in time order.
    void advance(uint32_t ms);
    void setNow(uint32_t now) { now_ = now; }
    uint32_t now() const { return now_; }
    size_t activeTimers() const { return timers_.size(); }
    bool hasTimerWithInterval(int32_t interval) const;

    // Log lines as the library wrote them, with their level.
    std::vector<std::pair<int32_t, std::string>> lines;
    bool logged(const std::string& text) const;
    bool loggedContaining(const std::string& text) const;

protected:
    void logMessage(int32_t level, const std::string& line) override { lines.emplace_back(level, line); }

private:
    uint32_t now_ = 1000;
    int32_t nextId_ = 1;
    std::map<int32_t, Timer> timers_;
};

// A channel whose peer is the test: feed() queues bytes to read, written()
// returns what the stream sent. Readiness is reported only when asked for.
class ScriptedChannel : public unifiedprotocol::Channel {
public:
    void connect() override;
    void close() override;
    bool isClient() override { return true; }
    int write(const void* data, int length) override;
    int bytesAvailable() override;
    int read(void* buffer, int length) override;

    void feed(const std::string& bytes) { input_.append(bytes); }
    // Feeds and reports readiness to the listener.
    void deliver(const std::string& bytes);
    std::string takeWritten();
    size_t pending() const { return input_.size() - readOffset_; }

    bool connectOnConnect = true;
    bool connected = false;
    int closeCount = 0;
    int writeCount = 0;

private:
    std::string input_;
    size_t readOffset_ = 0;
    std::string written_;
};

struct RecordedFrame {
    unifiedprotocoldataplane::FrameHeader header;
    std::string data;
};

class RecordingStreamListener : public unifiedprotocoldataplane::DataPacketStreamListener {
public:
    void onEncryptionActive() override { ++encryptionActive; }
    void onDisconnected(const std::string& reason) override { disconnects.push_back(reason); }
    void onFrame(const unifiedprotocoldataplane::FrameHeader& header, const uint8_t* payload,
                 uint32_t length) override;
    void onMessage51(const unifiedprotocoldataplane::Message51Record& record) override { message51.push_back(record); }
    void onMessage100(const unifiedprotocoldataplane::Message100Header& header, const uint8_t* payload,
                      uint32_t length) override;
    void onStatistics(uint64_t elapsedMs, const unifiedprotocoldataplane::DataPacketStatistics& s) override;

    int encryptionActive = 0;
    std::vector<std::string> disconnects;
    std::vector<RecordedFrame> frames;
    std::vector<unifiedprotocoldataplane::Message51Record> message51;
    std::vector<std::pair<unifiedprotocoldataplane::Message100Header, std::string>> message100;
    std::vector<std::pair<uint64_t, unifiedprotocoldataplane::DataPacketStatistics>> statistics;
};

// Big-endian helpers for building wire bytes by hand.
std::string be16(uint16_t v);
std::string be32(uint32_t v);
std::string be64(uint64_t v);
// One plain data-plane message.
std::string plainMessage(uint16_t type, const std::string& payload);
// The 33-byte payload of an encryption start.
std::string encryptionStart(uint8_t flag, uint64_t c1, uint64_t c2, uint64_t c3, uint64_t c4);

} // namespace testsupport

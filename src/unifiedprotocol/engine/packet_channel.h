#pragma once
// An abstract message pipe that reports whole packets to one listener.
#include <cstdint>
#include <string>

namespace unifiedprotocol {

class Platform;

// One control-channel packet. It owns nothing: a listener copies what it keeps.
// All fields zero stands for a received keep-alive.
struct Packet {
    const char* text = nullptr;
    uint32_t textLength = 0;
    const uint8_t* binary = nullptr;
    uint32_t binaryLength = 0;
};

class PacketChannelEventListener {
public:
    virtual void packetReceived(const Packet& packet) = 0;
    virtual void connectedEvent() = 0;
    virtual void disconnectedEvent(std::string reason) = 0;

protected:
    ~PacketChannelEventListener() = default;
};

class PacketChannel {
public:
    explicit PacketChannel(Platform* platform) : platform_(platform) {}
    virtual ~PacketChannel() = default;

    virtual void connect() = 0;
    virtual void close() = 0;
    virtual bool isClient() = 0;
    // Writes one packet; returns the bytes written, negative on failure.
    virtual int64_t sendPacket(const Packet& packet) = 0;

    void setEventListener(PacketChannelEventListener* listener) { listener_ = listener; }
    PacketChannelEventListener* getEventListener() const { return listener_; }
    Platform* getPlatform() const { return platform_; }

protected:
    PacketChannelEventListener* listener_ = nullptr;
    Platform* platform_;
};

} // namespace unifiedprotocol

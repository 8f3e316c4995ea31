#pragma once
// The control-channel framing: each packet is a 16-byte big-endian header
// (u16 version 1, u32 text length, u32 binary length, 6 reserved bytes), the
// JSON-RPC text and an optional binary part. Both lengths zero is a keep-alive.
#include "unifiedprotocol/engine/channel.h"
#include "unifiedprotocol/engine/packet_channel.h"
#include "unifiedprotocol/engine/platform_event_listener.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace unifiedprotocol {

class DefaultPacketChannel : public PacketChannel, public ChannelEventListener, public PlatformEventListener {
public:
    static constexpr uint16_t kVersion = 1;
    static constexpr uint16_t kHeaderSize = 16;
    static constexpr uint16_t kTextLengthOffset = 2;
    static constexpr uint16_t kBinaryLengthOffset = 6;
    static constexpr uint16_t kReservedOffset = 10;
    static constexpr uint16_t kReservedSize = 6;
    static constexpr uint32_t kMaxBodySize = 0x200000;

    // The size of the first `frames` whole frames at the start of bytes, cut
    // by the lengths in their headers; 0 while they are not all there.
    static std::size_t leadingFramesSize(const std::string& bytes, int frames);

    // Takes ownership of the channel and becomes its listener.
    DefaultPacketChannel(Platform* platform, Channel* channel);
    ~DefaultPacketChannel() override;

    void connect() override;
    void close() override;
    bool isClient() override;
    int64_t sendPacket(const Packet& packet) override;

    // Delivers at most one packet per call; a 1 ms one-shot timer works off
    // further complete bytes.
    void readyReadEvent() override;
    void connectedEvent() override;
    void disconnectedEvent(std::string reason) override;
    void timerEvent(int32_t timerId, void* context) override;

    Channel* getChannel() const { return channel_; }

private:
    // A peer that breaks the framing or a read that fails cannot be followed
    // any further: the stream is closed instead of being read out of step.
    void abandonStream(const char* why);

    Channel* channel_;
    std::unique_ptr<uint8_t[]> body_;
    bool readingBody_ = false;
    uint64_t bodyLength_ = 0;
    uint64_t bodyReceived_ = 0;
    uint32_t textLength_ = 0;
    uint32_t binaryLength_ = 0;
    bool abandoned_ = false;
    int32_t rereadTimerId_ = 0;
};

} // namespace unifiedprotocol

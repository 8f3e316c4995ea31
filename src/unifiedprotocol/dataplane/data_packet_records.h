#pragma once
// Records carried in data-plane messages. Each keeps its serialised size
// first; parse fails (record unchanged) on too few bytes and serialize fails
// on too small a buffer. All integers are big-endian on the wire.
#include <cstdint>

namespace unifiedprotocoldataplane {

enum DataPacketType : uint16_t {
    DATA_PACKET_ENCRYPTION_START = 1,
    DATA_PACKET_ALIVE = 5,
    DATA_PACKET_FRAME = 50,
    DATA_PACKET_MESSAGE51 = 51,
    DATA_PACKET_MESSAGE60 = 60,
    DATA_PACKET_MESSAGE61 = 61,
    DATA_PACKET_MESSAGE100 = 100,
};

// Leads every type-50 message; the frame data follows it.
struct FrameHeader {
    uint16_t size = 20;
    uint16_t version = 0;
    uint16_t kind = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t timestamp = 0;
    uint32_t frameNumber = 0;
    uint32_t payloadSize = 0;

    bool parse(const uint8_t* bytes, uint32_t length);
    bool serialize(uint8_t* buffer, uint32_t capacity) const;
};

// Leads every type-100 message; the sender client puts audio sample blocks
// behind it. The single bytes the stream gives no meaning to are named by
// their offset.
struct Message100Header {
    uint16_t size = 22;
    uint32_t payloadSize = 0;
    uint8_t field4 = 0;
    uint8_t field5 = 0;
    uint64_t timestamp = 0;
    uint32_t sampleRate = 0;
    uint8_t channels = 0;
    uint8_t bitsPerSample = 0;
    uint8_t field20 = 0;
    uint8_t field21 = 0;

    bool parse(const uint8_t* bytes, uint32_t length);
    bool serialize(uint8_t* buffer, uint32_t capacity) const;
};

// The receiver's per-frame feedback.
struct Message51Record {
    uint16_t size = 20;
    uint32_t values[5] = {0, 0, 0, 0, 0};

    bool parse(const uint8_t* bytes, uint32_t length);
    bool serialize(uint8_t* buffer, uint32_t capacity) const;
};

struct Message60Record {
    uint16_t size = 2;
    uint16_t value = 0;

    bool parse(const uint8_t* bytes, uint32_t length);
    bool serialize(uint8_t* buffer, uint32_t capacity) const;
};

struct Message61Record {
    uint16_t size = 8;
    uint64_t value = 0;

    bool parse(const uint8_t* bytes, uint32_t length);
    bool serialize(uint8_t* buffer, uint32_t capacity) const;
};

} // namespace unifiedprotocoldataplane

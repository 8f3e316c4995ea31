/*
 * Copies records between structs and byte buffers at fixed offsets, with each parse and serialize
 * pair using the same layout. The length or capacity is checked once at the start, which covers
 * all the reads and writes after it. Field values are not judged: a payloadSize is taken as read
 * and not compared with the bytes present. The size member is a local constant that is neither
 * read from the wire nor written to it.
 */
#include "unifiedprotocol/dataplane/data_packet_records.h"

#include "unifiedprotocol/dataplane/data_plane_bytes.h"

namespace unifiedprotocoldataplane {

bool FrameHeader::parse(const uint8_t* b, uint32_t length)
{
    if (length < size)
        return false;
    // Four 16-bit fields fill bytes 0 to 7 and three 32-bit fields bytes 8 to 19, which makes the
    // 20 bytes of size.
    version = get16(b);
    kind = get16(b + 2);
    width = get16(b + 4);
    height = get16(b + 6);
    timestamp = get32(b + 8);
    frameNumber = get32(b + 12);
    payloadSize = get32(b + 16);
    return true;
}

bool FrameHeader::serialize(uint8_t* b, uint32_t capacity) const
{
    if (capacity < size)
        return false;
    put16(b, version);
    put16(b + 2, kind);
    put16(b + 4, width);
    put16(b + 6, height);
    put32(b + 8, timestamp);
    put32(b + 12, frameNumber);
    put32(b + 16, payloadSize);
    return true;
}

bool Message100Header::parse(const uint8_t* b, uint32_t length)
{
    if (length < size)
        return false;
    payloadSize = get32(b);
    field4 = b[4];
    field5 = b[5];
    // The fields are packed without padding, so this 64-bit value starts at byte 6 and a plain
    // struct copy would not match the layout.
    timestamp = get64(b + 6);
    sampleRate = get32(b + 14);
    channels = b[18];
    bitsPerSample = b[19];
    field20 = b[20];
    field21 = b[21];
    return true;
}

bool Message100Header::serialize(uint8_t* b, uint32_t capacity) const
{
    if (capacity < size)
        return false;
    put32(b, payloadSize);
    b[4] = field4;
    b[5] = field5;
    put64(b + 6, timestamp);
    put32(b + 14, sampleRate);
    b[18] = channels;
    b[19] = bitsPerSample;
    b[20] = field20;
    b[21] = field21;
    return true;
}

bool Message51Record::parse(const uint8_t* b, uint32_t length)
{
    if (length < size)
        return false;
    // Value i sits at byte 4 * i, so the last one, values[4], covers bytes 16 to 19.
    for (int i = 0; i < 5; ++i)
        values[i] = get32(b + 4 * i);
    return true;
}

bool Message51Record::serialize(uint8_t* b, uint32_t capacity) const
{
    if (capacity < size)
        return false;
    for (int i = 0; i < 5; ++i)
        put32(b + 4 * i, values[i]);
    return true;
}

bool Message60Record::parse(const uint8_t* b, uint32_t length)
{
    if (length < size)
        return false;
    value = get16(b);
    return true;
}

bool Message60Record::serialize(uint8_t* b, uint32_t capacity) const
{
    if (capacity < size)
        return false;
    put16(b, value);
    return true;
}

bool Message61Record::parse(const uint8_t* b, uint32_t length)
{
    if (length < size)
        return false;
    value = get64(b);
    return true;
}

bool Message61Record::serialize(uint8_t* b, uint32_t capacity) const
{
    if (capacity < size)
        return false;
    put64(b, value);
    return true;
}

} // namespace unifiedprotocoldataplane

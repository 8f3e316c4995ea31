/*
 * Records the callbacks of a data packet stream and builds wire bytes to feed it. The listener
 * copies each payload into a string, so records outlive the caller's buffer. The byte helpers
 * build on each other, from be16() up to whole messages.
 */
#include "unifiedprotocol/support/dataplane_test_kit.h"

namespace testsupport {

void RecordingStreamListener::onFrame(const unifiedprotocoldataplane::FrameHeader& header, const uint8_t* payload,
                                      uint32_t length)
{
    frames.push_back(RecordedFrame{header, std::string(reinterpret_cast<const char*>(payload), length)});
}

void RecordingStreamListener::onMessage100(const unifiedprotocoldataplane::Message100Header& header,
                                           const uint8_t* payload, uint32_t length)
{
    message100.emplace_back(header, std::string(reinterpret_cast<const char*>(payload), length));
}

void RecordingStreamListener::onStatistics(uint64_t elapsedMs, const unifiedprotocoldataplane::DataPacketStatistics& s)
{
    statistics.emplace_back(elapsedMs, s);
}

std::string be16(uint16_t v)
{
    // The casts keep the low eight bits, so 0x1234 gives the bytes 12 34.
    return std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string be32(uint32_t v)
{
    return be16(static_cast<uint16_t>(v >> 16)) + be16(static_cast<uint16_t>(v));
}

std::string be64(uint64_t v)
{
    return be32(static_cast<uint32_t>(v >> 32)) + be32(static_cast<uint32_t>(v));
}

std::string plainMessage(uint16_t type, const std::string& payload)
{
    // The length counts the two type bytes but not itself: a payload of 3 bytes is announced as 5
    // and takes 9 bytes in all.
    return be32(static_cast<uint32_t>(payload.size() + 2)) + be16(type) + payload;
}

std::string encryptionStart(uint8_t flag, uint64_t c1, uint64_t c2, uint64_t c3, uint64_t c4)
{
    return std::string(1, static_cast<char>(flag)) + be64(c1) + be64(c2) + be64(c3) + be64(c4);
}

} // namespace testsupport

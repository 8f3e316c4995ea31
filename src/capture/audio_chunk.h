#pragma once

#include <cstdint>
#include <memory>

namespace Lumacast2 {

// A run of captured PCM bytes and their format. `data` stays valid as long
// as a copy of the chunk exists: `owner` keeps the buffer alive and out of
// reuse, so a chunk being sent is never overwritten by newer sound.
class AudioChunk {
public:
    virtual ~AudioChunk() = default;

    const uint8_t* data = nullptr;  // null in an empty chunk
    int32_t size = 0;
    int32_t codec = 0;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int32_t sampleCount = 0;
    int32_t bitsPerSample = 0;
    uint32_t timestamp = 0;  // ms of the monotonic tick when the first sample was captured
    std::shared_ptr<const void> owner;
};

} // namespace Lumacast2

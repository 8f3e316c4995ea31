#pragma once
// Captured PCM in chunks of a set byte size, queued for the audio send
// thread: at most 8 queued, the oldest dropped when a ninth arrives, and a
// blocking fetch with a time-out.

#include "capture/audio_chunk.h"

#include "foundation/kt_error_handler.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace Lumacast2 {

class AudioEncoder : public KTErrorHandler {
public:
    static constexpr int32_t kCodecPcm = 100;
    static constexpr size_t kQueueLimit = 8;
    static constexpr size_t kRingBuffers = 8;
    // Buffers may be in the queue (8), in the consumer's hands or being
    // filled; beyond this many, captured sound is dropped instead of
    // allocating more.
    static constexpr size_t kBufferLimit = 16;

    AudioEncoder();
    ~AudioEncoder() override;

    virtual std::vector<int32_t> GetSupportedFormatInPriority() = 0;
    virtual void GetAudioFormat(int32_t& codec, int32_t& sampleRate, int32_t& channels,
                                int32_t& bitsPerSample);
    virtual void GetAudioFormat(int32_t& sampleRate, int32_t& channels, int32_t& bitsPerSample);
    virtual int32_t Init(int32_t codec, int32_t sampleRate, int32_t channels, int32_t bitsPerSample,
                         int32_t chunkSize);
    virtual int32_t SetSampleRate(int32_t sampleRate);
    virtual void SetChunkSize(int32_t bytes);
    virtual int32_t Start();
    virtual bool IsNextChunkReady(int32_t timeoutMs);
    virtual AudioChunk GetAudioData(int32_t timeoutMs);
    virtual void Stop();
    virtual void PushAudioData(const uint8_t* data, int32_t size, uint32_t timestamp);

    int32_t chunkSize() const;
    bool started() const { return started_; }

protected:
    void CleanChunkQueue();
    void SetChannels(int32_t channels);
    void CapChunkSize(int32_t limit);
    // Logs through the error record's Logger with `source` as the file part.
    void Log(const char* source, int level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

private:
    struct Pool;
    std::shared_ptr<std::vector<uint8_t>> TakeBuffer();

    mutable std::mutex mutex_;  // the queue, the format and the started flag
    std::condition_variable ready_;
    std::deque<AudioChunk> queue_;
    std::atomic<bool> started_{false};
    int32_t codec_ = kCodecPcm;
    int32_t sampleRate_ = 44100;
    int32_t channels_ = 2;
    int32_t bitsPerSample_ = 16;
    int32_t chunkSize_ = 11008;
    std::shared_ptr<Pool> pool_;
};

} // namespace Lumacast2

/*
 * Passes captured PCM from the capturing thread to the sending one. PushAudioData copies the bytes
 * into a pooled buffer, attaches the current format and queues the chunk; GetAudioData waits on
 * ready_ and takes the oldest. mutex_ guards the queue, the format and the started flag. The pool
 * has its own mutex, which may be taken while mutex_ is held, as when a dropped chunk returns its
 * buffer, but not the other way round. Data is accepted only between Start and Stop.
 */
#include "capture/audio_encoder.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace Lumacast2 {

// Recycles chunk buffers: a buffer comes back here only when the last chunk
// that refers to it is gone, so a queued or in-flight chunk keeps its bytes.
struct AudioEncoder::Pool : std::enable_shared_from_this<Pool> {
    std::mutex mutex;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> free;
    // Buffers made so far, free or taken. A returned buffer does not lower it, so once it reaches
    // kBufferLimit (16) only returned buffers are handed out.
    size_t total = 0;

    // Reuses a free buffer, else makes one while total is below the limit, else returns null and
    // the caller drops the sound. A new buffer is allocated after the lock is released, so buffers
    // coming back meanwhile need not wait.
    std::shared_ptr<std::vector<uint8_t>> Take(size_t capacity)
    {
        std::unique_ptr<std::vector<uint8_t>> buffer;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!free.empty()) {
                buffer = std::move(free.back());
                free.pop_back();
            } else if (total < kBufferLimit) {
                ++total;
            } else {
                return nullptr;
            }
        }
        if (!buffer) {
            buffer = std::make_unique<std::vector<uint8_t>>();
            buffer->reserve(capacity);
        }
        // Held weakly: a chunk that outlives the encoder finds the pool gone and just frees its
        // buffer. This relies on the pool being owned by a shared_ptr.
        std::weak_ptr<Pool> home = weak_from_this();
        return std::shared_ptr<std::vector<uint8_t>>(buffer.release(), [home](std::vector<uint8_t>* b) {
            std::unique_ptr<std::vector<uint8_t>> owned(b);
            if (auto pool = home.lock()) {
                std::lock_guard<std::mutex> lock(pool->mutex);
                pool->free.push_back(std::move(owned));
            }
        });
    }

    // At least `count` buffers exist and the free ones hold `capacity` bytes.
    void Prepare(size_t count, size_t capacity)
    {
        std::lock_guard<std::mutex> lock(mutex);
        while (total < count) {
            free.push_back(std::make_unique<std::vector<uint8_t>>());
            // Counted after the push, so an allocation that throws leaves total equal to the
            // buffers that exist.
            ++total;
        }
        for (auto& buffer : free)
            buffer->reserve(capacity);
    }
};

AudioEncoder::AudioEncoder() : pool_(std::make_shared<Pool>()) {}

AudioEncoder::~AudioEncoder() { AudioEncoder::Stop(); }

void AudioEncoder::Log(const char* source, int level, const char* format, ...)
{
    Logger* log = GetLog();
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    log->VPrint(source, 0, level, format, args);
    va_end(args);
}

void AudioEncoder::GetAudioFormat(int32_t& codec, int32_t& sampleRate, int32_t& channels,
                                  int32_t& bitsPerSample)
{
    std::lock_guard<std::mutex> lock(mutex_);
    codec = codec_;
    sampleRate = sampleRate_;
    channels = channels_;
    bitsPerSample = bitsPerSample_;
}

void AudioEncoder::GetAudioFormat(int32_t& sampleRate, int32_t& channels, int32_t& bitsPerSample)
{
    int32_t codec = 0;
    // The other overload takes mutex_ itself, so it must not be held here.
    GetAudioFormat(codec, sampleRate, channels, bitsPerSample);
}

int32_t AudioEncoder::Init(int32_t codec, int32_t sampleRate, int32_t channels,
                           int32_t bitsPerSample, int32_t chunkSize)
{
    std::lock_guard<std::mutex> lock(mutex_);
    codec_ = codec;
    sampleRate_ = sampleRate;
    channels_ = channels;
    bitsPerSample_ = bitsPerSample;
    chunkSize_ = chunkSize;
    return 0;
}

int32_t AudioEncoder::SetSampleRate(int32_t sampleRate)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sampleRate_ = sampleRate;
    return 0;
}

void AudioEncoder::SetChunkSize(int32_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    chunkSize_ = bytes;
}

int32_t AudioEncoder::chunkSize() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return chunkSize_;
}

void AudioEncoder::SetChannels(int32_t channels)
{
    std::lock_guard<std::mutex> lock(mutex_);
    channels_ = channels;
}

void AudioEncoder::CapChunkSize(int32_t limit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (chunkSize_ > limit)
        chunkSize_ = limit;
}

// The call to Stop is virtual, so a derived class also ends its running capture before a restart.
// If reserving the buffers fails, the result is -20 and the encoder stays stopped.
int32_t AudioEncoder::Start()
{
    Stop();
    CleanChunkQueue();
    try {
        pool_->Prepare(kRingBuffers, static_cast<size_t>(std::max(chunkSize(), 0)));
    } catch (const std::bad_alloc&) {
        Log("AudioEncoder", Logger::LEVEL_ERROR, "Can not allocate chunk buffer!");
        return -20;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = true;
    return 0;
}

void AudioEncoder::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = false;
    }
    // The flag goes down before the queue is emptied: a push that gets the lock later sees it and
    // queues nothing.
    CleanChunkQueue();
}

void AudioEncoder::CleanChunkQueue()
{
    Log("AudioEncoder", Logger::LEVEL_INFO, "CleanChunkQueue");
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
}

std::shared_ptr<std::vector<uint8_t>> AudioEncoder::TakeBuffer()
{
    try {
        return pool_->Take(static_cast<size_t>(std::max(chunkSize(), 0)));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void AudioEncoder::PushAudioData(const uint8_t* data, int32_t size, uint32_t timestamp)
{
    // A quick way out without the lock, possible because started_ is atomic. It is checked again
    // under the lock below, since Stop may run during the copy.
    if (!data || size <= 0 || !started_)
        return;
    std::shared_ptr<std::vector<uint8_t>> buffer = TakeBuffer();
    if (!buffer) {
        Log("AudioEncoder", Logger::LEVEL_WARN, "No free chunk buffer, %d bytes dropped", size);
        return;
    }
    // Filled outside the lock: the buffer is ours alone until it is queued.
    try {
        buffer->assign(data, data + size);
    } catch (const std::bad_alloc&) {
        return;
    }

    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_)
        return;
    AudioChunk chunk;
    chunk.data = buffer->data();
    chunk.size = size;
    chunk.codec = codec_;
    chunk.sampleRate = sampleRate_;
    chunk.channels = channels_;
    chunk.bitsPerSample = bitsPerSample_;
    const int32_t bytesPerFrame = (bitsPerSample_ / 8) * channels_;
    // Samples per channel: 11008 bytes of 16-bit stereo give 11008 / 2 / 2 = 2752. Below 8 bits or
    // with no channels bytesPerFrame is 0, and the test avoids a division by zero.
    chunk.sampleCount = bytesPerFrame > 0 ? size / (bitsPerSample_ / 8) / channels_ : 0;
    chunk.timestamp = timestamp;
    chunk.owner = std::move(buffer);
    if (queue_.size() >= kQueueLimit)
        queue_.pop_front();
    queue_.push_back(std::move(chunk));
    ready_.notify_all();
}

bool AudioEncoder::IsNextChunkReady(int32_t timeoutMs)
{
    Log("AudioEncoder", Logger::LEVEL_INFO, "IsNextChunkReady timeout=%d", timeoutMs);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!queue_.empty()) {
        Log("AudioEncoder", Logger::LEVEL_DEBUG, "ChunkQueue size=%d", static_cast<int>(queue_.size()));
        return true;
    }
    // A negative time-out acts as 0, a single look at the queue. The predicate absorbs spurious
    // wake-ups, and its last value is the result.
    return ready_.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                           [this] { return !queue_.empty(); });
}

AudioChunk AudioEncoder::GetAudioData(int32_t timeoutMs)
{
    Log("AudioEncoder", Logger::LEVEL_INFO, "GetAudioData timeout=%d", timeoutMs);
    AudioChunk result;
    if (IsNextChunkReady(timeoutMs)) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked again because IsNextChunkReady has released the lock, and another reader or Stop
        // may have emptied the queue since. The result is then a default chunk.
        if (!queue_.empty()) {
            result = std::move(queue_.front());
            queue_.pop_front();
        }
    }
    return result;
}

} // namespace Lumacast2

/*
 * Feeds the chunk queue from the platform's sound capture library. The library calls the
 * process-wide ChunkProxy, which works out the capture time and passes the bytes to the current
 * encoder, whose OnCapturedData queues them. Start settles the format with the library, makes the
 * encoder current and starts the capture; Stop ends it only if this encoder is still the current
 * one. The proxy's lock is held during a hand-over, so OnCapturedData must not start or stop an
 * encoder.
 */
#include "capture/audio_encoder_imp.h"

#include "platform/time_services.h"

namespace Lumacast2 {
namespace {

// The log's name for this encoder's lines.
constexpr const char* kSource = "AudioEncoder";

struct LibraryHolder {
    std::mutex mutex;
    lumacast::platform::AudioCapLibrary library;

    LibraryHolder() : library(lumacast::platform::LoadAudioCapLibrary()) {}
};

LibraryHolder& Holder()
{
    static LibraryHolder holder;
    return holder;
}

} // namespace

ChunkProxy& ChunkProxy::Instance()
{
    static ChunkProxy proxy;
    return proxy;
}

void ChunkProxy::OnReceive(const uint8_t* data, int32_t size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!current_ || !data || size <= 0 || bytesPerSecond_ == 0)
        return;
    // The chunk ends now; its first sample was captured size / rate earlier.
    const uint32_t now = lumacast::platform::tickCountMs();
    // 11008 bytes at 176400 bytes per second give 62 ms. The 64-bit product keeps size * 1000 from
    // overflowing, and the unsigned subtraction below stays right when the tick count wraps.
    const auto duration = static_cast<uint32_t>(static_cast<uint64_t>(size) * 1000 / bytesPerSecond_);
    current_->OnCapturedData(size, data, now - duration);
}

void ChunkProxy::SetCurrent(AudioEncoderImp* encoder, uint32_t bytesPerSecond)
{
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = encoder;
    bytesPerSecond_ = bytesPerSecond;
}

// Waits for a hand-over in progress; once it returns, the proxy passes this encoder no more data
// unless it is made current again.
bool ChunkProxy::ClearIf(AudioEncoderImp* encoder)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ != encoder)
        return false;
    current_ = nullptr;
    return true;
}

void AudioEncoderImp::SetCaptureLibrary(const lumacast::platform::AudioCapLibrary& library)
{
    LibraryHolder& holder = Holder();
    std::lock_guard<std::mutex> lock(holder.mutex);
    holder.library = library;
}

lumacast::platform::AudioCapLibrary AudioEncoderImp::CaptureLibrary()
{
    LibraryHolder& holder = Holder();
    std::lock_guard<std::mutex> lock(holder.mutex);
    return holder.library;
}

AudioEncoderImp::AudioEncoderImp() { Holder(); }

AudioEncoderImp::~AudioEncoderImp()
{
    // Closes the queue first, so a chunk that arrives before StopCapture detaches the encoder is
    // turned away.
    AudioEncoder::Stop();
    StopCapture();
}

std::vector<int32_t> AudioEncoderImp::GetSupportedFormatInPriority()
{
    Log(kSource, Logger::LEVEL_INFO, "formats offered: PCM");
    return {kCodecPcm};
}

void AudioEncoderImp::OnCapturedData(int32_t size, const uint8_t* data, uint32_t timestamp)
{
    PushAudioData(data, size, timestamp);
}

void AudioEncoderImp::StopCapture()
{
    // Only the encoder that is capturing stops the capture; another one
    // that started later keeps its sound.
    if (!ChunkProxy::Instance().ClearIf(this))
        return;
    // The proxy's lock is free again here, so a capture thread inside OnReceive can finish while
    // the library stops.
    const lumacast::platform::AudioCapLibrary library = CaptureLibrary();
    if (library.StopAudioCap)
        library.StopAudioCap();
}

void AudioEncoderImp::Stop()
{
    AudioEncoder::Stop();
    StopCapture();
}

int32_t AudioEncoderImp::Start()
{
    // Comes back to this class's Stop through the virtual call, which ends a capture this encoder
    // is still running.
    const int32_t result = AudioEncoder::Start();
    if (result < 0)
        return result;
    const lumacast::platform::AudioCapLibrary library = CaptureLibrary();
    if (!library.complete()) {
        Log(kSource, Logger::LEVEL_ERROR, "no sound: the capture library lacks entry points");
        return -100;
    }
    CapChunkSize(kMaxChunkSize);

    int32_t codec = 0, sampleRate = 0, channels = 0, bits = 0;
    GetAudioFormat(codec, sampleRate, channels, bits);
    if (library.InitAudioCapParam(static_cast<int16_t>(channels), static_cast<int16_t>(bits)) < 0) {
        Log(kSource, Logger::LEVEL_ERROR, "no sound: the capture refused %d channels of %d bits", channels, bits);
        return -1;
    }
    const int16_t captureChannels = library.GetAudioCapChannels();
    const int16_t captureBits = library.GetAudioCapBits();
    Log(kSource, Logger::LEVEL_DEBUG, "capture format: %d channels of %d bits",
        captureChannels, captureBits);
    // The library may settle on another channel count than the one asked for; the chunks and their
    // sample counts must follow what it delivers.
    SetChannels(captureChannels);
    // For example 44100 * 16 * 2 / 8 = 176400. 64 bits hold any product of these types, so the
    // range test below sees the true value.
    const int64_t bytesPerSecond = int64_t{sampleRate} * captureBits * captureChannels / 8;
    // Time stamps divide by the byte rate: a capture without one cannot run.
    if (bytesPerSecond <= 0 || bytesPerSecond > UINT32_MAX) {
        Log(kSource, Logger::LEVEL_ERROR, "no sound: the capture gives %d channels of %d bits at %d Hz",
            captureChannels, captureBits, sampleRate);
        return -1;
    }
    library.SetAudioCapSampleRate(sampleRate);
    library.SetAudioCapLength(chunkSize());

    // Made current before the capture starts, or the first chunks would find no encoder and be
    // dropped.
    ChunkProxy::Instance().SetCurrent(this, static_cast<uint32_t>(bytesPerSecond));
    const int started = library.StartAudioCap(&ChunkProxy::Instance());
    if (started < 0) {
        const std::string why = library.AudioCapFailure ? library.AudioCapFailure() : std::string();
        Log(kSource, Logger::LEVEL_ERROR, "no sound: the capture did not start (%d)%s%s", started,
            why.empty() ? "" : ": ", why.c_str());
        return -3;
    }
    return 0;
}

} // namespace Lumacast2

#include "capture/audio_encoder_imp.h"

#include "platform/debug_output.h"
#include "platform/time_services.h"

#include <string>

namespace Lumacast2 {
namespace {

// Diagnostics that are not part of the SDK log: the debugger channel, which
// the program keeps in its log file.
void DebugOutput(const char* text) { lumacast::platform::OutputDebugText(std::string(text) + "\n"); }

struct LibraryHolder {
    std::mutex mutex;
    lumacast::platform::AudioCapLibrary library;

    LibraryHolder()
    {
        DebugOutput("Sound capture: loading the capture backend");
        library = lumacast::platform::LoadAudioCapLibrary();
    }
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
    const auto duration = static_cast<uint32_t>(static_cast<uint64_t>(size) * 1000 / bytesPerSecond_);
    current_->OnCapturedData(size, data, now - duration);
}

void ChunkProxy::SetCurrent(AudioEncoderImp* encoder, uint32_t bytesPerSecond)
{
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = encoder;
    bytesPerSecond_ = bytesPerSecond;
}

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
    AudioEncoder::Stop();
    StopCapture();
}

std::vector<int32_t> AudioEncoderImp::GetSupportedFormatInPriority()
{
    Log("AudioEncoder", Logger::LEVEL_INFO, "formats offered: PCM");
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
    const int32_t result = AudioEncoder::Start();
    if (result < 0)
        return result;
    const lumacast::platform::AudioCapLibrary library = CaptureLibrary();
    if (!library.complete()) {
        DebugOutput("Sound capture: cannot start, the capture backend is missing functions");
        return -100;
    }
    CapChunkSize(kMaxChunkSize);

    int32_t codec = 0, sampleRate = 0, channels = 0, bits = 0;
    GetAudioFormat(codec, sampleRate, channels, bits);
    if (library.InitAudioCapParam(static_cast<int16_t>(channels), static_cast<int16_t>(bits)) < 0) {
        DebugOutput("Sound capture: cannot start, the backend refused the channel count or sample size");
        return -1;
    }
    const int16_t captureChannels = library.GetAudioCapChannels();
    const int16_t captureBits = library.GetAudioCapBits();
    Log("AudioEncoder", Logger::LEVEL_DEBUG, "sound capture set up: %d channels, %d bits",
        captureChannels, captureBits);
    SetChannels(captureChannels);
    const int64_t bytesPerSecond = int64_t{sampleRate} * captureBits * captureChannels / 8;
    // Time stamps divide by the byte rate: a capture without one cannot run.
    if (bytesPerSecond <= 0 || bytesPerSecond > UINT32_MAX) {
        DebugOutput("Sound capture: cannot start, the backend reports no usable byte rate");
        return -1;
    }
    library.SetAudioCapSampleRate(sampleRate);
    library.SetAudioCapLength(chunkSize());

    ChunkProxy::Instance().SetCurrent(this, static_cast<uint32_t>(bytesPerSecond));
    if (library.StartAudioCap(&ChunkProxy::Instance()) < 0) {
        DebugOutput("Sound capture: cannot start recording the PC's sound (no sound server or monitor source)");
        return -3;
    }
    return 0;
}

} // namespace Lumacast2

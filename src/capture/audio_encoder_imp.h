#pragma once
// The audio chunk queue fed by the sound capture library: what the PC plays,
// as PCM chunks with the capture time of their first sample.

#include "capture/audio_encoder.h"

#include "platform/audio_capture.h"

namespace Lumacast2 {

class AudioEncoderImp;

// The capture library's receiver, one per process: hands each delivered
// chunk, time-stamped, to the encoder that started last.
class ChunkProxy : public lumacast::platform::IReceiver {
public:
    static ChunkProxy& Instance();
    void OnReceive(const uint8_t* data, int32_t size) override;

    void SetCurrent(AudioEncoderImp* encoder, uint32_t bytesPerSecond);
    // Clears the current encoder if it is `encoder`; true when it was.
    bool ClearIf(AudioEncoderImp* encoder);

private:
    std::mutex mutex_;  // held while a chunk is handed over
    AudioEncoderImp* current_ = nullptr;
    uint32_t bytesPerSecond_ = 0;
};

class AudioEncoderImp : public AudioEncoder {
public:
    static constexpr int32_t kMaxChunkSize = 61440;

    AudioEncoderImp();
    ~AudioEncoderImp() override;

    std::vector<int32_t> GetSupportedFormatInPriority() override;
    int32_t Start() override;
    void Stop() override;
    virtual void OnCapturedData(int32_t size, const uint8_t* data, uint32_t timestamp);

    // The capture library in use by every encoder of the process; tests put
    // a stand-in here. By default the PulseAudio capture.
    static void SetCaptureLibrary(const lumacast::platform::AudioCapLibrary& library);
    static lumacast::platform::AudioCapLibrary CaptureLibrary();

private:
    void StopCapture();
};

} // namespace Lumacast2

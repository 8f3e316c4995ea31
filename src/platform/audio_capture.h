#pragma once
// The sound capture library: records what the PC plays (on Linux the monitor
// of PulseAudio's default sink) and hands it over in chunks of a set byte
// count on a thread of its own.

#include <cstdint>
#include <string>

namespace lumacast::platform {

// Receives captured sound on the library's thread.
class IReceiver {
public:
    virtual void OnReceive(const uint8_t* data, int32_t size) = 0;

protected:
    ~IReceiver() = default;
};

// The library's entry points; an entry is null when the library lacks it.
struct AudioCapLibrary {
    // Asks for a format; negative when it cannot be captured.
    int (*InitAudioCapParam)(int16_t channels, int16_t bits) = nullptr;
    // The format actually delivered.
    int16_t (*GetAudioCapChannels)() = nullptr;
    int16_t (*GetAudioCapBits)() = nullptr;
    void (*SetAudioCapSampleRate)(int32_t samplesPerSecond) = nullptr;
    // Bytes per delivered chunk.
    void (*SetAudioCapLength)(int32_t bytes) = nullptr;
    // Negative on failure; afterwards the receiver gets chunks until StopAudioCap.
    int (*StartAudioCap)(IReceiver* receiver) = nullptr;
    // Returns once no callback runs any more.
    void (*StopAudioCap)() = nullptr;
    // Why the last StartAudioCap failed, in words for a log; empty when it
    // did not. Optional (a library may not say).
    std::string (*AudioCapFailure)() = nullptr;

    bool complete() const
    {
        return InitAudioCapParam && GetAudioCapChannels && GetAudioCapBits &&
               SetAudioCapSampleRate && SetAudioCapLength && StartAudioCap && StopAudioCap;
    }
};

// The PulseAudio capture. The server is libpulse's default ($PULSE_SERVER or
// the user's runtime directory).
AudioCapLibrary LoadAudioCapLibrary();

} // namespace lumacast::platform

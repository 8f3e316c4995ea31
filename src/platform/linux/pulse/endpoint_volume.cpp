// The process's one speaker mute, made at the first call and ended when the
// program exits (putting back what is still in place, within a bound).

#include "platform/endpoint_volume.h"

#include "platform/linux/pulse/pulse_log.h"
#include "platform/linux/pulse/speaker_mute.h"

#include <memory>
#include <mutex>

namespace lumacast::platform {
namespace {

using pulse::SpeakerMute;

// At exit the user's set-up is put back if the program did not do it
// itself; what does not fit in this bound is done at the next start.
constexpr std::chrono::milliseconds kExitLimit{500};

struct Holder {
    std::mutex mutex;
    std::unique_ptr<SpeakerMute> mute;

    ~Holder()
    {
        std::unique_ptr<SpeakerMute> ending;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ending = std::move(mute);
        }
        if (ending)
            ending->stop(kExitLimit);
    }

    SpeakerMute& get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!mute)
            mute = std::make_unique<SpeakerMute>(SpeakerMute::Options());
        return *mute;
    }
};

Holder& TheHolder()
{
    static Holder holder;
    return holder;
}

} // namespace

std::optional<bool> SpeakersMuted() { return TheHolder().get().speakersMuted(); }

void SetSpeakersMuted(bool muted) { TheHolder().get().setMuted(muted); }

bool RestoreSpeakers(std::chrono::milliseconds limit)
{
    SpeakerMute& mute = TheHolder().get();
    mute.setMuted(false);
    return mute.waitSettled(limit) && mute.putBack();
}

void SetSoundServerLog(std::function<void(int level, const std::string& text)> log) { pulse::SetLog(std::move(log)); }

} // namespace lumacast::platform

#pragma once
// The PC's speakers silenced while what the PC plays stays audible to the
// sound capture (see platform/endpoint_volume.h for why). While the mute is
// in place a null sink of ours (kMutedSinkName) is the default sink, and the
// streams that played on the user's default sink play on it; the capture
// records the default sink's monitor and so hears them there. Undoing it
// moves the streams that were moved back where they were, makes the user's
// sink the default again and unloads our module. The user's sink itself is
// never touched.
//
// While the mute is in place:
// - a stream that starts on the user's sink (one that names it) is moved to
//   ours; a stream the user moves afterwards stays where the user put it;
// - a default sink the user chooses becomes the one put back at the end,
//   and ours is made the default again (a few times a minute at most: a
//   program that insists wins, and the capture follows it);
// - a sound server that goes away takes our sink with it; the mute is put
//   in place again when a server answers again.
//
// What must be put back (the user's default sink, the streams moved and
// where from) is written to a small file, `lumacast-speakers-<server>.state`
// in the user's runtime folder, before the server is changed; a run that
// ended without undoing it (killed, crashed) is undone at the next start,
// and our sink is recognised by its name even without the file.
//
// All work runs on one thread of the object's own; the calls return at once.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace lumacast::platform::pulse {

inline constexpr char kMutedSinkName[] = "lumacast_speakers_muted";

class SpeakerMute {
public:
    using Log = std::function<void(int level, const std::string& text)>;

    struct Options {
        // libpulse's default when empty.
        std::string server;
        // Where the state file goes; $XDG_RUNTIME_DIR when empty. Without
        // either there is no file, and a crash is undone by our sink's name
        // alone (the server then chooses the default sink).
        std::string stateFolder;
        // The layer's own log when unset.
        Log log;
        // The first pause before connecting again while the mute is wanted
        // and no server answers; it doubles up to ten times as long.
        std::chrono::milliseconds retry{1000};
    };

    explicit SpeakerMute(Options options);
    // Puts back what is in place, then ends the thread (see stop()).
    ~SpeakerMute();
    SpeakerMute(const SpeakerMute&) = delete;
    SpeakerMute& operator=(const SpeakerMute&) = delete;

    void setMuted(bool muted);
    // See platform::SpeakersMuted().
    std::optional<bool> speakersMuted() const;
    // Whether our sink is the stand-in now.
    bool inPlace() const;
    // Whether nothing of ours is in place and nothing is left to put back.
    bool putBack() const;
    // Waits until every request made so far (the start's putting back
    // included) was carried out or given up (no server); false after `limit`.
    bool waitSettled(std::chrono::milliseconds limit) const;
    // Ends the mute and the thread, waiting at most `limit`; true when the
    // user's set-up is back (or nothing was in place) and the thread ended.
    // A thread that is still busy is left to end by itself.
    bool stop(std::chrono::milliseconds limit);

    // The state file for a server address in a folder.
    static std::string StateFile(const std::string& folder, const std::string& serverAddress);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
    std::thread thread_;
};

} // namespace lumacast::platform::pulse

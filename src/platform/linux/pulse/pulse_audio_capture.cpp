// Sound capture from the monitor of PulseAudio's default sink: what the PC
// plays, as interleaved PCM in the asked format, delivered in chunks of the
// set length on the threaded main loop's thread.

#include "platform/audio_capture.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumacast::platform {
namespace {

// Applied separately to the connection and to the stream, so a start can block for about ten
// seconds in all.
constexpr auto kConnectTimeout = std::chrono::seconds(5);

struct Capture {
    // Guards the settings and the running objects against the control calls;
    // the stream callbacks run under the main loop's own lock.
    std::mutex mutex;
    // These four settings are read only by StartAudioCap; changing them during a capture has no
    // effect until the next start.
    int16_t channels = 2;
    int16_t bits = 16;
    int32_t rate = 44100;
    // With the defaults a frame is 4 bytes, so this is 2752 frames, about 62 ms of sound.
    int32_t chunkBytes = 11008;

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    // Not owned. It must stay valid until StopAudioCap returns, and its OnReceive must not call
    // the control functions: a stop holds the mutex while it waits for the callback's thread to
    // end.
    IReceiver* receiver = nullptr;
    std::vector<uint8_t> chunk;
    size_t filled = 0;
    uint8_t silence = 0;
    // Why the last start failed, for the caller's log; empty after a start
    // that worked.
    std::string failure;
};

Capture& State()
{
    static Capture capture;
    return capture;
}

// Maps sample width to PulseAudio's format; 24 bits means packed 3-byte samples. InitAudioCapParam
// stores only 8, 16, 24 or 32, so the default case serves 16.
pa_sample_format_t FormatFor(int16_t bits)
{
    switch (bits) {
    case 8: return PA_SAMPLE_U8;
    case 24: return PA_SAMPLE_S24LE;
    case 32: return PA_SAMPLE_S32LE;
    default: return PA_SAMPLE_S16LE;
    }
}

void OnContextState(pa_context*, void* loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

void OnStreamState(pa_stream*, void* loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

// Runs on the main loop's thread with its lock held.
void OnStreamRead(pa_stream* stream, size_t, void* userdata)
{
    auto* c = static_cast<Capture*>(userdata);
    const void* data = nullptr;
    size_t length = 0;
    // Drains all fragments that are ready and regroups them, as their sizes need not match the
    // chunk's.
    while (pa_stream_readable_size(stream) > 0) {
        // Length 0 means the buffer is empty, and nothing may be dropped then. Null data with a
        // length is a hole, which is handled below and must be dropped.
        if (pa_stream_peek(stream, &data, &length) < 0 || length == 0)
            return;
        size_t offset = 0;
        while (offset < length) {
            // With an 11008-byte chunk holding 10000 bytes, a 4000-byte fragment first gives 1008,
            // which completes and delivers the chunk; the other 2992 start the next one.
            // StartAudioCap never leaves the chunk empty, so each pass moves forward.
            const size_t take = std::min(length - offset, c->chunk.size() - c->filled);
            if (data)
                std::memcpy(c->chunk.data() + c->filled, static_cast<const uint8_t*>(data) + offset, take);
            else  // a hole in the stream is silence
                std::memset(c->chunk.data() + c->filled, c->silence, take);
            c->filled += take;
            offset += take;
            if (c->filled == c->chunk.size()) {
                c->filled = 0;
                // The receiver gets a pointer into the reused buffer, so the bytes hold only
                // during the call.
                if (c->receiver)
                    c->receiver->OnReceive(c->chunk.data(), static_cast<int32_t>(c->chunk.size()));
            }
        }
        // The peeked data stays valid only until this call, so it comes after the copying.
        pa_stream_drop(stream);
    }
}

// Tears down whatever Start built; called without the main loop lock.
void Teardown(Capture& c)
{
    // A null loop means nothing is built, so repeated stops and a stop before the first start do
    // nothing.
    if (!c.loop)
        return;
    pa_threaded_mainloop_lock(c.loop);
    if (c.stream) {
        // Callbacks are removed before disconnecting, so that tearing down does not call back into
        // this code. The stream goes before its context, and both before the loop they run on.
        pa_stream_set_read_callback(c.stream, nullptr, nullptr);
        pa_stream_set_state_callback(c.stream, nullptr, nullptr);
        pa_stream_disconnect(c.stream);
        pa_stream_unref(c.stream);
        c.stream = nullptr;
    }
    if (c.context) {
        pa_context_set_state_callback(c.context, nullptr, nullptr);
        pa_context_disconnect(c.context);
        pa_context_unref(c.context);
        c.context = nullptr;
    }
    c.receiver = nullptr;
    // Stopping waits for the loop's thread, which needs this lock to finish; keeping it would
    // deadlock.
    pa_threaded_mainloop_unlock(c.loop);
    pa_threaded_mainloop_stop(c.loop);
    pa_threaded_mainloop_free(c.loop);
    c.loop = nullptr;
}

// Waits under the main loop lock until `ready` says yes or no, or time runs out.
template <typename Ready>
bool WaitFor(pa_threaded_mainloop* loop, Ready ready)
{
    const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
    for (;;) {
        // Positive means ready, negative failed, zero not yet. It is asked before the deadline is
        // checked, so a success on the last pass still counts.
        const int r = ready();
        if (r != 0)
            return r > 0;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Woken by the state callbacks; the time-out needs a periodic look.
        pa_threaded_mainloop_unlock(loop);
        // The lock is released while sleeping so that the loop's thread can process events and
        // change the state being checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pa_threaded_mainloop_lock(loop);
    }
}

int InitAudioCapParam(int16_t channels, int16_t bits)
{
    // A bad channel count is refused and leaves both settings as they were, while an unknown
    // sample width below falls back to 16.
    if (channels < 1 || channels > static_cast<int>(PA_CHANNELS_MAX))
        return -1;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        bits = 16;
    Capture& c = State();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.channels = channels;
    c.bits = bits;
    return 0;
}

int16_t GetAudioCapChannels()
{
    Capture& c = State();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.channels;
}

int16_t GetAudioCapBits()
{
    Capture& c = State();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.bits;
}

void SetAudioCapSampleRate(int32_t rate)
{
    Capture& c = State();
    std::lock_guard<std::mutex> lock(c.mutex);
    // A rate outside PulseAudio's range is ignored without notice and the previous one stays.
    if (rate > 0 && rate <= static_cast<int32_t>(PA_RATE_MAX))
        c.rate = rate;
}

void SetAudioCapLength(int32_t bytes)
{
    Capture& c = State();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (bytes > 0)
        c.chunkBytes = bytes;
}

void StopAudioCap()
{
    Capture& c = State();
    std::lock_guard<std::mutex> lock(c.mutex);
    Teardown(c);
}

int StartAudioCap(IReceiver* receiver)
{
    Capture& c = State();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Starting again replaces a running capture. This must come before the buffer is resized
    // below, since the old loop's thread may still be writing to it.
    Teardown(c);
    c.failure.clear();
    if (!receiver) {
        c.failure = "no receiver for the sound";
        return -1;
    }

    pa_sample_spec sampleSpec{};
    sampleSpec.format = FormatFor(c.bits);
    sampleSpec.rate = static_cast<uint32_t>(c.rate);
    sampleSpec.channels = static_cast<uint8_t>(c.channels);
    // The checks in the setters keep the specification valid, so the frame size is not zero and
    // can be divided by. For 16-bit stereo a length of 1001 becomes 1000, and 3 becomes 0, which
    // is raised to one 4-byte frame.
    const size_t frameBytes = pa_frame_size(&sampleSpec);
    // Whole frames per chunk, so that no sample is split between chunks.
    size_t chunkBytes = static_cast<size_t>(c.chunkBytes) / frameBytes * frameBytes;
    if (chunkBytes == 0)
        chunkBytes = frameBytes;
    c.chunk.assign(chunkBytes, 0);
    c.filled = 0;
    // Unsigned 8-bit samples are centred on 0x80; the signed formats are silent at zero.
    c.silence = sampleSpec.format == PA_SAMPLE_U8 ? 0x80 : 0;

    c.loop = pa_threaded_mainloop_new();
    if (!c.loop) {
        c.failure = "no main loop for the sound server's connection";
        return -2;
    }
    c.context = pa_context_new(pa_threaded_mainloop_get_api(c.loop), "Lumacast");
    if (!c.context) {
        c.failure = "no connection object for the sound server";
        Teardown(c);
        return -2;
    }
    pa_context_set_state_callback(c.context, &OnContextState, c.loop);
    // The connection is begun before the loop's thread exists, so no lock is needed yet. The flag
    // keeps the client library from launching a sound server when none is running.
    if (pa_context_connect(c.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(c.loop) < 0) {
        // The error text is read from the context, so it must be taken before Teardown releases
        // it.
        c.failure = std::string("the sound server could not be reached: ") + pa_strerror(pa_context_errno(c.context));
        Teardown(c);
        return -3;
    }

    // From here the loop's thread is running, and the context and stream may be touched only under
    // its lock.
    pa_threaded_mainloop_lock(c.loop);
    bool ok = WaitFor(c.loop, [&] {
        const pa_context_state_t s = pa_context_get_state(c.context);
        return s == PA_CONTEXT_READY ? 1 : !PA_CONTEXT_IS_GOOD(s) ? -1 : 0;
    });
    if (ok) {
        c.stream = pa_stream_new(c.context, "Desktop sound", &sampleSpec, nullptr);
        ok = c.stream != nullptr;
    }
    if (ok) {
        // The receiver and callbacks are set before connecting, so the first data already finds
        // them in place.
        c.receiver = receiver;
        pa_stream_set_state_callback(c.stream, &OnStreamState, c.loop);
        pa_stream_set_read_callback(c.stream, &OnStreamRead, &c);
        pa_buffer_attr attr;
        // All bits set is PulseAudio's "choose for me" value in each field; only the fragment size
        // is asked for, to match the chunk.
        std::memset(&attr, 0xFF, sizeof attr);  // server defaults, except:
        attr.fragsize = static_cast<uint32_t>(chunkBytes);
        ok = pa_stream_connect_record(c.stream, "@DEFAULT_MONITOR@", &attr,
                                      PA_STREAM_ADJUST_LATENCY) == 0;
    }
    if (ok) {
        ok = WaitFor(c.loop, [&] {
            const pa_stream_state_t s = pa_stream_get_state(c.stream);
            return s == PA_STREAM_READY ? 1 : !PA_STREAM_IS_GOOD(s) ? -1 : 0;
        });
    }
    // A stream object exists only once the connection was ready, so its presence tells which of
    // the two stages failed.
    if (!ok)
        c.failure = std::string(c.stream ? "the recording of what the PC plays did not start: "
                                         : "the sound server did not take the connection: ") +
                    pa_strerror(pa_context_errno(c.context));
    // Teardown takes this lock itself, so it is released first.
    pa_threaded_mainloop_unlock(c.loop);
    if (!ok) {
        Teardown(c);
        return -4;
    }
    return 0;
}

std::string AudioCapFailure()
{
    Capture& c = State();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.failure;
}

} // namespace

// The returned functions all act on the one process-wide capture, so loading the library twice
// gives no second, independent capture.
AudioCapLibrary LoadAudioCapLibrary()
{
    AudioCapLibrary library;
    library.InitAudioCapParam = &InitAudioCapParam;
    library.GetAudioCapChannels = &GetAudioCapChannels;
    library.GetAudioCapBits = &GetAudioCapBits;
    library.SetAudioCapSampleRate = &SetAudioCapSampleRate;
    library.SetAudioCapLength = &SetAudioCapLength;
    library.StartAudioCap = &StartAudioCap;
    library.StopAudioCap = &StopAudioCap;
    library.AudioCapFailure = &AudioCapFailure;
    return library;
}

} // namespace lumacast::platform

// Sound capture from the monitor of PulseAudio's default sink: what the PC
// plays, as interleaved PCM in the asked format, delivered in chunks of the
// set length on a thread of the capture's own.
//
// The default sink is followed: when another sink becomes the default (the
// user switched speakers, or the speaker mute put its own sink in place) the
// capture records that one's monitor from then on. A sound server that goes
// away is connected to again once it is back.

#include "platform/audio_capture.h"

#include "platform/linux/pulse/pulse_client.h"
#include "platform/linux/pulse/pulse_log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lumacast::platform {
namespace {

using pulse::PulseClient;
using std::chrono::milliseconds;

constexpr milliseconds kConnectLimit{5000};
// Waits between attempts while there is no server or no sink to record.
constexpr milliseconds kRetry{1000};
constexpr milliseconds kIdleWait{5000};

// Records on its own thread from Start to Stop.
class Recorder {
public:
    Recorder(const pa_sample_spec& spec, size_t chunkBytes, IReceiver* receiver)
        : spec_(spec), chunk_(chunkBytes, 0), silence_(spec.format == PA_SAMPLE_U8 ? 0x80 : 0),
          receiver_(receiver), client_(std::string(), "Lumacast sound capture")
    {
    }

    ~Recorder() { stop(); }

    // 0 once the first stream records; negative when none could be made.
    int start()
    {
        thread_ = std::thread([this] { run(); });
        std::unique_lock<std::mutex> lock(mutex_);
        startChanged_.wait(lock, [this] { return startResult_ != kPending; });
        return startResult_;
    }

    // Returns once no callback runs any more.
    void stop()
    {
        quit_.store(true);
        client_.wakeup();
        if (thread_.joinable())
            thread_.join();
    }

private:
    static constexpr int kPending = 1;

    void reportStart(int result)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            startResult_ = result;
        }
        startChanged_.notify_all();
    }

    bool connect(milliseconds limit)
    {
        if (!client_.connect(limit))
            return false;
        return client_.subscribe(
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK),
            [this](pa_subscription_event_type_t type, uint32_t) {
                const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
                const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
                // A new default sink, or a sink that came or went.
                if (facility == PA_SUBSCRIPTION_EVENT_SERVER || kind != PA_SUBSCRIPTION_EVENT_CHANGE)
                    follow_ = true;
            });
    }

    void run()
    {
        if (!connect(kConnectLimit)) {
            pulse::Log(3, "sound capture: no sound server answers");
            reportStart(-4);
            return;
        }
        if (!follow()) {
            pulse::Log(3, "sound capture: the default sink's monitor cannot be recorded");
            dropStream();
            client_.disconnect();
            reportStart(-4);
            return;
        }
        reportStart(0);
        auto nextTry = std::chrono::steady_clock::now();
        bool told = false;
        while (!quit_.load()) {
            const auto now = std::chrono::steady_clock::now();
            if (!client_.connected()) {
                dropStream();
                if (!told)
                    pulse::Log(3, "sound capture: the sound server went away; recording again once it is back");
                told = true;
                if (now >= nextTry) {
                    nextTry = now + kRetry;
                    if (connect(PulseClient::kRequestLimit)) {
                        told = false;
                        follow_ = true;
                        continue;
                    }
                    client_.disconnect();
                }
                client_.iterate(std::max(milliseconds(1), std::chrono::duration_cast<milliseconds>(nextTry - now)));
                continue;
            }
            if ((follow_ || !stream_) && now >= nextTry) {
                follow_ = false;
                if (!follow()) {
                    // Tried again on the next change, or after a pause.
                    dropStream();
                    nextTry = now + kRetry;
                }
                continue;
            }
            const milliseconds wait = (follow_ || !stream_)
                                          ? std::chrono::duration_cast<milliseconds>(nextTry - now)
                                          : kIdleWait;
            client_.iterate(std::max(milliseconds(1), wait));
        }
        dropStream();
        client_.disconnect();
    }

    // Records the default sink's monitor, staying on the stream that does so
    // already; false when there is none to record.
    bool follow()
    {
        const std::optional<std::string> defaultSink = client_.defaultSink();
        const std::optional<std::vector<pulse::SinkInfo>> sinks = client_.sinks();
        if (!defaultSink || !sinks)
            return false;
        const auto sink = std::find_if(sinks->begin(), sinks->end(),
                                       [&](const pulse::SinkInfo& s) { return s.name == *defaultSink; });
        if (sink == sinks->end() || sink->monitor.empty())
            return false;
        if (stream_ && sink->monitor == source_ && PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))
            return true;
        dropStream();
        stream_ = pa_stream_new(client_.context(), "Desktop sound", &spec_, nullptr);
        if (!stream_)
            return false;
        pa_stream_set_read_callback(stream_, &Recorder::onRead, this);
        pa_stream_set_state_callback(stream_, &Recorder::onState, this);
        pa_buffer_attr attr;
        std::memset(&attr, 0xFF, sizeof attr);  // server defaults, except:
        attr.fragsize = static_cast<uint32_t>(chunk_.size());
        // Not moved elsewhere (a microphone) when the monitor goes: the
        // stream fails instead, and the default sink's monitor is found
        // again.
        if (pa_stream_connect_record(stream_, sink->monitor.c_str(), &attr,
                                     static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) <
            0)
            return false;
        const bool ready = client_.iterateUntil(
            [this] {
                const pa_stream_state_t state = pa_stream_get_state(stream_);
                return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
            },
            PulseClient::kRequestLimit);
        if (!ready || pa_stream_get_state(stream_) != PA_STREAM_READY)
            return false;
        source_ = sink->monitor;
        pulse::Log(0, "sound capture: recording " + source_);
        return true;
    }

    void dropStream()
    {
        if (!stream_)
            return;
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        if (client_.connected())
            pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
        source_.clear();
    }

    static void onState(pa_stream* stream, void* user)
    {
        auto* self = static_cast<Recorder*>(user);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            self->follow_ = true;
    }

    // Runs on the recorder's thread, inside the loop's dispatch.
    static void onRead(pa_stream* stream, size_t, void* user)
    {
        auto* self = static_cast<Recorder*>(user);
        const void* data = nullptr;
        size_t length = 0;
        while (pa_stream_readable_size(stream) > 0) {
            if (pa_stream_peek(stream, &data, &length) < 0 || length == 0)
                return;
            self->take(static_cast<const uint8_t*>(data), length);
            pa_stream_drop(stream);
        }
    }

    void take(const uint8_t* data, size_t length)
    {
        size_t offset = 0;
        while (offset < length) {
            const size_t take = std::min(length - offset, chunk_.size() - filled_);
            if (data)
                std::memcpy(chunk_.data() + filled_, data + offset, take);
            else  // a hole in the stream is silence
                std::memset(chunk_.data() + filled_, silence_, take);
            filled_ += take;
            offset += take;
            if (filled_ == chunk_.size()) {
                filled_ = 0;
                receiver_->OnReceive(chunk_.data(), static_cast<int32_t>(chunk_.size()));
            }
        }
    }

    const pa_sample_spec spec_;
    std::vector<uint8_t> chunk_;
    size_t filled_ = 0;
    const uint8_t silence_;
    IReceiver* const receiver_;
    PulseClient client_;
    pa_stream* stream_ = nullptr;
    std::string source_;
    bool follow_ = false;
    std::atomic<bool> quit_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable startChanged_;
    int startResult_ = kPending;
};

struct Capture {
    // Guards the settings and the running recorder against the control calls.
    std::mutex mutex;
    int16_t channels = 2;
    int16_t bits = 16;
    int32_t rate = 44100;
    int32_t chunkBytes = 11008;
    std::unique_ptr<Recorder> recorder;
};

Capture& State()
{
    static Capture capture;
    return capture;
}

pa_sample_format_t FormatFor(int16_t bits)
{
    switch (bits) {
    case 8: return PA_SAMPLE_U8;
    case 24: return PA_SAMPLE_S24LE;
    case 32: return PA_SAMPLE_S32LE;
    default: return PA_SAMPLE_S16LE;
    }
}

int InitAudioCapParam(int16_t channels, int16_t bits)
{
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
    c.recorder.reset();
}

int StartAudioCap(IReceiver* receiver)
{
    Capture& c = State();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.recorder.reset();
    if (!receiver)
        return -1;

    pa_sample_spec sampleSpec{};
    sampleSpec.format = FormatFor(c.bits);
    sampleSpec.rate = static_cast<uint32_t>(c.rate);
    sampleSpec.channels = static_cast<uint8_t>(c.channels);
    const size_t frameBytes = pa_frame_size(&sampleSpec);
    // Whole frames per chunk, so that no sample is split between chunks.
    size_t chunkBytes = static_cast<size_t>(c.chunkBytes) / frameBytes * frameBytes;
    if (chunkBytes == 0)
        chunkBytes = frameBytes;

    auto recorder = std::make_unique<Recorder>(sampleSpec, chunkBytes, receiver);
    const int started = recorder->start();
    if (started < 0)
        return started;
    c.recorder = std::move(recorder);
    return 0;
}

} // namespace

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
    return library;
}

} // namespace lumacast::platform

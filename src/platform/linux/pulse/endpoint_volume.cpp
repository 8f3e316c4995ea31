// One short PulseAudio client per call, driven by its own main loop on the
// calling thread until the request is answered or the time is up.

#include "platform/endpoint_volume.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <string>

namespace lumacast::platform {
namespace {

constexpr auto kLimit = std::chrono::milliseconds(3000);

class Session {
public:
    Session()
    {
        loop_ = pa_mainloop_new();
        if (!loop_)
            return;
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Lumacast");
        if (!context_)
            return;
        // Never starts a server of its own: no server, no device.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        ready_ = iterateUntil([this] {
            const pa_context_state_t state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        }) && pa_context_get_state(context_) == PA_CONTEXT_READY;
    }

    ~Session()
    {
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_)
            pa_mainloop_free(loop_);
    }

    bool ready() const { return ready_; }
    pa_context* context() const { return context_; }

    // Runs the loop until done() or the time is up; false on time-out or
    // when the connection failed.
    template <class Done>
    bool iterateUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            if (pa_mainloop_prepare(loop_, 50000) < 0 || pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0)
                return false;
        }
        return true;
    }

    // Waits for an operation to end; false when it did not.
    bool finish(pa_operation* operation)
    {
        if (!operation)
            return false;
        const bool ok = iterateUntil([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
        if (!ok)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return ok && done;
    }

    // The default sink's name; empty when there is none.
    std::string defaultSink()
    {
        struct Answer {
            std::string name;
        } answer;
        pa_operation* operation = pa_context_get_server_info(
            context_,
            [](pa_context*, const pa_server_info* info, void* user) {
                if (info && info->default_sink_name)
                    static_cast<Answer*>(user)->name = info->default_sink_name;
            },
            &answer);
        if (!finish(operation))
            return std::string();
        return answer.name;
    }

private:
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ready_ = false;
};

} // namespace

std::optional<bool> DefaultPlaybackMuted()
{
    Session session;
    if (!session.ready())
        return std::nullopt;
    const std::string sink = session.defaultSink();
    if (sink.empty())
        return std::nullopt;
    struct Answer {
        bool found = false;
        bool muted = false;
    } answer;
    pa_operation* operation = pa_context_get_sink_info_by_name(
        session.context(), sink.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* user) {
            if (eol == 0 && info) {
                static_cast<Answer*>(user)->found = true;
                static_cast<Answer*>(user)->muted = info->mute != 0;
            }
        },
        &answer);
    if (!session.finish(operation) || !answer.found)
        return std::nullopt;
    return answer.muted;
}

bool SetDefaultPlaybackMuted(bool muted)
{
    Session session;
    if (!session.ready())
        return false;
    const std::string sink = session.defaultSink();
    if (sink.empty())
        return false;
    struct Answer {
        bool success = false;
    } answer;
    pa_operation* operation = pa_context_set_sink_mute_by_name(
        session.context(), sink.c_str(), muted ? 1 : 0,
        [](pa_context*, int success, void* user) { static_cast<Answer*>(user)->success = success != 0; }, &answer);
    return session.finish(operation) && answer.success;
}

} // namespace lumacast::platform

/*
 * Wraps libpulse's callback-driven calls as blocking ones. Each request starts an operation whose
 * callback writes into a local of the calling method, then finish() runs the loop until the
 * operation ends or kRequestLimit passes. The loop lives as long as the object, while the context
 * and the event handler last only from one connect() to the next disconnect(), so a reconnect
 * needs a new subscribe(). Events are dispatched by the same loop, so the handler can also run
 * while a request is waiting for its answer.
 */
#include "platform/linux/pulse/pulse_client.h"

#include <algorithm>
#include <utility>

namespace lumacast::platform::pulse {
namespace {

// Callers start the int at -1, so 1 means granted, 0 refused and -1 that no answer came.
void OnSuccess(pa_context*, int success, void* user) { *static_cast<int*>(user) = success ? 1 : 0; }

} // namespace

PulseClient::PulseClient(std::string server, std::string clientName)
    : server_(std::move(server)), clientName_(std::move(clientName)), loop_(pa_mainloop_new())
{
}

PulseClient::~PulseClient()
{
    // The context works through the loop's API, so it has to be released before the loop is freed.
    disconnect();
    if (loop_)
        pa_mainloop_free(loop_);
}

bool PulseClient::connect(Limit limit)
{
    disconnect();
    if (!loop_)
        return false;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Lumacast");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "lumacast");
    context_ = pa_context_new_with_proplist(pa_mainloop_get_api(loop_), clientName_.c_str(), properties);
    pa_proplist_free(properties);
    if (!context_)
        return false;
    pa_context_set_subscribe_callback(
        context_,
        [](pa_context*, pa_subscription_event_type_t type, uint32_t index, void* user) {
            auto* self = static_cast<PulseClient*>(user);
            if (self->handler_)
                self->handler_(type, index);
        },
        this);
    if (pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        disconnect();
        return false;
    }
    // A failed or terminated context also ends the wait, and iterateUntil() then returns true
    // because it tests this condition first. The state is therefore checked again below.
    const bool ready = iterateUntil(
        [this] {
            const pa_context_state_t state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        limit);
    if (!ready || pa_context_get_state(context_) != PA_CONTEXT_READY) {
        disconnect();
        return false;
    }
    return true;
}

void PulseClient::disconnect()
{
    handler_ = nullptr;
    if (!context_)
        return;
    // Removed first, so that nothing dispatched while the context is torn down can reach this
    // object.
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

// A lost connection leaves context_ set, so the state decides. It changes only while the loop
// runs.
bool PulseClient::connected() const { return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY; }

std::string PulseClient::serverAddress() const
{
    if (!connected())
        return std::string();
    const char* server = pa_context_get_server(context_);
    return server ? server : std::string();
}

void PulseClient::iterate(Limit wait)
{
    if (!loop_)
        return;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(wait).count();
    // libpulse takes microseconds, 50 ms being 50000, and reads a negative timeout as waiting
    // forever, hence the floor of 0.
    if (pa_mainloop_prepare(loop_, static_cast<int>(std::max<long long>(0, micros))) < 0)
        return;
    if (pa_mainloop_poll(loop_) < 0)
        return;
    pa_mainloop_dispatch(loop_);
}

void PulseClient::wakeup()
{
    // loop_ stays the same from constructor to destructor, so another thread may call this during
    // a connect or disconnect, but not during destruction.
    if (loop_)
        pa_mainloop_wakeup(loop_);
}

bool PulseClient::iterateUntil(const std::function<bool()>& done, Limit limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Tested before the deadline, so a condition that already holds succeeds even with a limit of
    // 0.
    while (!done()) {
        if (context_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // The cast rounds down: with 0.4 ms left it gives 0, and the added 1 ms prevents spinning
        // on zero waits. With 2000 ms left the cap gives 50, so done() is looked at again at least
        // that often.
        iterate(std::min<Limit>(std::chrono::duration_cast<Limit>(deadline - now) + Limit(1), Limit(50)));
    }
    return true;
}

// Takes over the caller's reference to the operation and releases it on every path. Afterwards the
// callback no longer runs, so the caller's locals may go out of scope.
bool PulseClient::finish(pa_operation* operation)
{
    if (!operation) {
        // Refused before it was sent: the connection is gone or the
        // request was malformed.
        return false;
    }
    const bool answered = iterateUntil(
        [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, kRequestLimit);
    // Read before the cancel below, which would change the state.
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    // Without this a late answer would write into a local of a method that has already returned.
    if (!answered)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (!answered && connected()) {
        // A server that does not answer is treated as gone.
        disconnect();
    }
    return answered && done;
}

// success is a reference because the callback sets it during finish(); a copy would still hold -1.
bool PulseClient::finishWithSuccess(pa_operation* operation, const int& success)
{
    return finish(operation) && success == 1;
}

bool PulseClient::subscribe(pa_subscription_mask_t mask, EventHandler handler)
{
    if (!connected())
        return false;
    // Set before the request is sent, so that events arriving together with its answer are not
    // lost. The handler runs inside the loop's dispatch and must not make requests itself.
    handler_ = std::move(handler);
    int success = -1;
    return finishWithSuccess(pa_context_subscribe(context_, mask, &OnSuccess, &success), success);
}

std::optional<std::string> PulseClient::defaultSink()
{
    if (!connected())
        return std::nullopt;
    struct Answer {
        std::string name;
    } answer;
    pa_operation* operation = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* user) {
            // A server without a default sink leaves the name empty, so the caller gets an empty
            // string, not nullopt.
            if (info && info->default_sink_name)
                static_cast<Answer*>(user)->name = info->default_sink_name;
        },
        &answer);
    if (!finish(operation))
        return std::nullopt;
    return answer.name;
}

std::optional<std::vector<SinkInfo>> PulseClient::sinks()
{
    if (!connected())
        return std::nullopt;
    struct Answer {
        std::vector<SinkInfo> items;
        bool failed = false;
    } answer;
    pa_operation* operation = pa_context_get_sink_info_list(
        context_,
        [](pa_context*, const pa_sink_info* info, int eol, void* user) {
            // Called once per sink with eol 0, then a last time with eol positive at the end of
            // the list or negative on an error.
            auto* a = static_cast<Answer*>(user);
            if (eol < 0)
                a->failed = true;
            if (eol != 0 || !info)
                return;
            SinkInfo sink;
            sink.index = info->index;
            // The strings belong to libpulse and last only for this call, so they are copied.
            sink.name = info->name ? info->name : "";
            sink.ownerModule = info->owner_module;
            sink.monitor = info->monitor_source_name ? info->monitor_source_name : "";
            sink.muted = info->mute != 0;
            sink.spec = info->sample_spec;
            sink.map = info->channel_map;
            a->items.push_back(std::move(sink));
        },
        &answer);
    // An operation can count as done although the list ended in an error, so the flag is checked
    // too, and a partial list is dropped.
    if (!finish(operation) || answer.failed)
        return std::nullopt;
    return std::move(answer.items);
}

std::optional<std::vector<SinkInputInfo>> PulseClient::sinkInputs()
{
    if (!connected())
        return std::nullopt;
    struct Answer {
        std::vector<SinkInputInfo> items;
        bool failed = false;
    } answer;
    pa_operation* operation = pa_context_get_sink_input_info_list(
        context_,
        [](pa_context*, const pa_sink_input_info* info, int eol, void* user) {
            auto* a = static_cast<Answer*>(user);
            if (eol < 0)
                a->failed = true;
            if (eol != 0 || !info)
                return;
            a->items.push_back(SinkInputInfo{info->index, info->sink});
        },
        &answer);
    if (!finish(operation) || answer.failed)
        return std::nullopt;
    return std::move(answer.items);
}

bool PulseClient::setDefaultSink(const std::string& name)
{
    if (!connected())
        return false;
    int success = -1;
    return finishWithSuccess(pa_context_set_default_sink(context_, name.c_str(), &OnSuccess, &success), success);
}

bool PulseClient::moveSinkInput(uint32_t input, uint32_t sink)
{
    if (!connected())
        return false;
    int success = -1;
    return finishWithSuccess(pa_context_move_sink_input_by_index(context_, input, sink, &OnSuccess, &success),
                             success);
}

std::optional<uint32_t> PulseClient::loadModule(const std::string& name, const std::string& arguments)
{
    if (!connected())
        return std::nullopt;
    // Also what libpulse reports when loading fails, so one comparison covers a refusal and a
    // callback that never ran.
    uint32_t index = PA_INVALID_INDEX;
    pa_operation* operation = pa_context_load_module(
        context_, name.c_str(), arguments.c_str(),
        [](pa_context*, uint32_t loaded, void* user) { *static_cast<uint32_t*>(user) = loaded; }, &index);
    if (!finish(operation) || index == PA_INVALID_INDEX)
        return std::nullopt;
    return index;
}

bool PulseClient::unloadModule(uint32_t module)
{
    if (!connected())
        return false;
    int success = -1;
    return finishWithSuccess(pa_context_unload_module(context_, module, &OnSuccess, &success), success);
}

} // namespace lumacast::platform::pulse

#pragma once
// A PulseAudio client driven on its owner's thread: a main loop the owner
// iterates, and requests that wait for their answer within a bound. A
// request the server does not answer in time drops the connection, so that
// a hung server costs one bound, not one per request. PipeWire's PulseAudio
// service answers the same protocol.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumacast::platform::pulse {

struct SinkInfo {
    uint32_t index = PA_INVALID_INDEX;
    std::string name;
    uint32_t ownerModule = PA_INVALID_INDEX;
    std::string monitor;
    bool muted = false;
    pa_sample_spec spec{};
    pa_channel_map map{};
};

struct SinkInputInfo {
    uint32_t index = PA_INVALID_INDEX;
    uint32_t sink = PA_INVALID_INDEX;
};

class PulseClient {
public:
    using Limit = std::chrono::milliseconds;
    using EventHandler = std::function<void(pa_subscription_event_type_t, uint32_t)>;

    // server: libpulse's default ($PULSE_SERVER, the user's runtime
    // folder) when empty. Never starts a server.
    explicit PulseClient(std::string server, std::string clientName);
    ~PulseClient();
    PulseClient(const PulseClient&) = delete;
    PulseClient& operator=(const PulseClient&) = delete;

    // False when no server answered within the bound.
    bool connect(Limit limit);
    void disconnect();
    bool connected() const;
    // The server's address as libpulse reached it; empty when not connected.
    std::string serverAddress() const;

    pa_context* context() const { return context_; }

    // Runs the loop once: waits at most `wait` for the server, a timer or
    // wakeup(), and dispatches what came.
    void iterate(Limit wait);
    // Ends a wait in iterate() early; from any thread.
    void wakeup();
    // Iterates until done() or the bound; false on the bound or when the
    // connection failed meanwhile.
    bool iterateUntil(const std::function<bool()>& done, Limit limit);

    // Every event of the mask from now on; the handler runs inside iterate().
    bool subscribe(pa_subscription_mask_t mask, EventHandler handler);

    // The requests: nullopt or false when not answered (the connection is
    // then dropped) or refused.
    std::optional<std::string> defaultSink();
    std::optional<std::vector<SinkInfo>> sinks();
    std::optional<std::vector<SinkInputInfo>> sinkInputs();
    bool setDefaultSink(const std::string& name);
    bool moveSinkInput(uint32_t input, uint32_t sink);
    std::optional<uint32_t> loadModule(const std::string& name, const std::string& arguments);
    bool unloadModule(uint32_t module);

    // How long one request may wait for its answer.
    static constexpr Limit kRequestLimit{2000};

private:
    bool finish(pa_operation* operation);
    bool finishWithSuccess(pa_operation* operation, const int& success);

    std::string server_;
    std::string clientName_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    EventHandler handler_;
};

} // namespace lumacast::platform::pulse

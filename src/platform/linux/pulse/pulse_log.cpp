#include "platform/linux/pulse/pulse_log.h"

#include <mutex>
#include <utility>

namespace lumacast::platform::pulse {
namespace {

struct Sink {
    std::mutex mutex;
    std::function<void(int, const std::string&)> log;
};

// Never destroyed: a thread of the layer may still log while the program
// exits.
Sink& TheSink()
{
    static Sink* sink = new Sink;
    return *sink;
}

} // namespace

void Log(int level, const std::string& text)
{
    Sink& sink = TheSink();
    // Held while writing, so that nothing is written after the log was
    // taken away.
    std::lock_guard<std::mutex> lock(sink.mutex);
    if (sink.log)
        sink.log(level, text);
}

void SetLog(std::function<void(int level, const std::string& text)> log)
{
    Sink& sink = TheSink();
    std::lock_guard<std::mutex> lock(sink.mutex);
    sink.log = std::move(log);
}

} // namespace lumacast::platform::pulse

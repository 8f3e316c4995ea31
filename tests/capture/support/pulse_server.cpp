#include "capture/support/pulse_server.h"

#include <thread>

namespace capture_test {

PulseServer::PulseServer()
{
    if (!ToolAvailable("pulseaudio") || !ToolAvailable("pactl")) {
        whyNot_ = "pulseaudio/pactl not installed (packages pulseaudio, pulseaudio-utils)";
        return;
    }
    const std::string socket = dir_.file("pa");
    const std::string address = "unix:" + socket;
    Process::Options options;
    // Its state stays in the temporary directory; no X11, no session bus.
    options.env = {{"HOME", dir_.path()},
                   {"XDG_RUNTIME_DIR", dir_.path()},
                   {"PULSE_RUNTIME_PATH", dir_.path()},
                   {"XDG_CONFIG_HOME", dir_.path()},
                   {"DISPLAY", ""},
                   {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
    options.stdoutPath = dir_.file("pulseaudio.log");
    process_ = Process::Start({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                               "--disallow-exit", "--use-pid-file=false", "--log-target=stderr",
                               "-L", "module-null-sink sink_name=null",
                               "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket},
                              options);
    if (!process_) {
        whyNot_ = "pulseaudio could not be started";
        return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (RunTool({"pactl", "info"}, std::chrono::seconds(5), {{"PULSE_SERVER", address}}).exitCode == 0) {
            server_ = address;
            return;
        }
        if (!process_->running())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    whyNot_ = "pulseaudio did not come up: " + ReadFile(dir_.file("pulseaudio.log"));
    process_.reset();
}

PulseServer::~PulseServer() { process_.reset(); }

} // namespace capture_test

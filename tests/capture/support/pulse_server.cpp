#include "capture/support/pulse_server.h"

#include "support/files.h"
#include "support/readiness.h"

namespace capture_test {

using namespace testsupport;

PulseServer::PulseServer()
{
    if (!toolAvailable("pulseaudio") || !toolAvailable("pactl")) {
        whyNot_ = "pulseaudio/pactl not installed (packages pulseaudio, pulseaudio-utils)";
        return;
    }
    const std::string socket = dir_.file("pa");
    const std::string address = "unix:" + socket;
    PeerOptions options;
    // Its state stays in the scratch folder; no X11, no session bus.
    options.env = {{"HOME", dir_.path()},
                   {"XDG_RUNTIME_DIR", dir_.path()},
                   {"PULSE_RUNTIME_PATH", dir_.path()},
                   {"XDG_CONFIG_HOME", dir_.path()},
                   {"DISPLAY", ""},
                   {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
    options.logPath = dir_.file("pulseaudio.log");
    process_ = std::make_unique<PeerProcess>(
        std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                                 "--use-pid-file=false", "--log-target=stderr", "-L",
                                 "module-null-sink sink_name=null", "-L",
                                 "module-native-protocol-unix auth-anonymous=1 socket=" + socket},
        options);
    if (!process_->started()) {
        whyNot_ = "pulseaudio could not be started: " + process_->error();
        return;
    }
    // Up once a client gets its answer from it (the socket alone is not enough).
    const bool up = waitUntil([&] {
        return waitForFile(socket, std::chrono::milliseconds(0)) &&
               runTool({"pactl", "info"}, std::chrono::seconds(5), {{"PULSE_SERVER", address}}).exitCode == 0;
    }, std::chrono::seconds(15), process_.get());
    if (up) {
        server_ = address;
        return;
    }
    whyNot_ = "pulseaudio did not come up: " + readFile(dir_.file("pulseaudio.log"));
    process_.reset();
}

PulseServer::~PulseServer() { process_.reset(); }

} // namespace capture_test

/*
 * Runs one pulseaudio process configured wholly from its command line and waits until pactl gets
 * an answer through its socket. The constructor checks the tools and calls start(), which tests
 * can call again after kill(). Socket path and sink list are the same on every start, so clients
 * find the server where it was. server_ is filled only on success, and whyNot_ takes the reason
 * otherwise.
 */
#include "capture/support/pulse_server.h"

#include "support/files.h"
#include "support/readiness.h"

#include <csignal>
#include <unistd.h>

namespace capture_test {

using namespace testsupport;

PulseServer::PulseServer(std::vector<std::string> sinks) : SoundServer("pulse"), sinks_(std::move(sinks))
{
    if (!toolAvailable("pulseaudio") || !toolAvailable("pactl")) {
        whyNot_ = "pulseaudio/pactl not installed (packages pulseaudio, pulseaudio-utils)";
        return;
    }
    start();
}

bool PulseServer::start()
{
    // The old process has to be gone before its socket is unlinked and the path is used again.
    server_.clear();
    process_.reset();
    const std::string socket = dir_.file("pa");
    ::unlink(socket.c_str());
    const std::string address = "unix:" + socket;
    // The count goes up before use, so the first log is pulseaudio1.log and a restart does not
    // write over it.
    const std::string log = dir_.file("pulseaudio" + std::to_string(++starts_) + ".log");
    PeerOptions options;
    // Its state stays in the scratch folder; no X11, no session bus.
    options.env = {{"HOME", dir_.path()},
                   {"XDG_RUNTIME_DIR", dir_.path()},
                   {"PULSE_RUNTIME_PATH", dir_.path()},
                   {"XDG_CONFIG_HOME", dir_.path()},
                   {"DISPLAY", ""},
                   {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
    options.logPath = log;
    std::vector<std::string> argv{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                                  "--use-pid-file=false", "--log-target=stderr"};
    // With -n no default script is loaded, so these modules are all the server has. The sinks come
    // before the protocol module, so that they exist by the time a client can connect.
    for (const std::string& sink : sinks_)
        argv.insert(argv.end(), {"-L", "module-null-sink sink_name=" + sink});
    argv.insert(argv.end(), {"-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket});
    process_ = std::make_unique<PeerProcess>(argv, options);
    if (!process_->started()) {
        whyNot_ = "pulseaudio could not be started: " + process_->error();
        return false;
    }
    // Up once a client gets its answer from it (the socket alone is not enough).
    const bool up = waitUntil([&] {
        return waitForFile(socket, std::chrono::milliseconds(0)) &&
               runTool({"pactl", "info"}, std::chrono::seconds(5), {{"PULSE_SERVER", address}}).exitCode == 0;
    }, std::chrono::seconds(15), process_.get());
    if (up) {
        server_ = address;
        return true;
    }
    // The log is read into the message while stopping the process is still to come; afterwards
    // process_ is empty, as it is before a first start.
    whyNot_ = "pulseaudio did not come up: " + readFile(log);
    process_.reset();
    return false;
}

void PulseServer::kill()
{
    // process_ is empty after a failed start or an earlier kill(), and then there is nothing to
    // signal. server_ keeps its address.
    if (process_)
        process_->sendSignal(SIGKILL);
    process_.reset();
}

PulseServer::~PulseServer() { process_.reset(); }

} // namespace capture_test

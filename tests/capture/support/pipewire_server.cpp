/*
 * Brings up a chain of child processes (session bus, PipeWire, session manager, PulseAudio
 * service) and reports success only after pactl has confirmed the null sinks. The constructor
 * checks the tools and calls start(), which runs the steps in dependency order and gives up at the
 * first that fails. Every launch adds to processes_, which stopAll() empties from the back. The
 * base class's server_ is cleared when a start begins and filled as its last step, so it tells
 * whether the latest start succeeded. A failed start leaves its reason in whyNot_ and no process
 * behind.
 */
#include "capture/support/pipewire_server.h"

#include "support/files.h"
#include "support/readiness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace capture_test {

using namespace testsupport;

PipeWireServer::PipeWireServer(std::vector<std::string> sinks) : SoundServer("pipewire"), sinks_(std::move(sinks))
{
    for (const char* tool : {"pipewire", "wireplumber", "pipewire-pulse", "dbus-daemon", "pactl"})
        if (!toolAvailable(tool)) {
            whyNot_ = std::string(tool) + " not installed (packages pipewire-pulse, wireplumber, dbus-daemon, "
                                          "pulseaudio-utils)";
            return;
        }
    start();
}

PipeWireServer::~PipeWireServer() { stopAll(false); }

std::map<std::string, std::string> PipeWireServer::environment() const
{
    // Its state and sockets stay in the scratch folder; no X11.
    return {{"HOME", dir_.path()},
            {"XDG_RUNTIME_DIR", dir_.path()},
            {"XDG_CONFIG_HOME", dir_.file("config")},
            {"XDG_STATE_HOME", dir_.file("state")},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir_.file("bus")},
            {"PULSE_SERVER", ""},
            {"DISPLAY", ""}};
}

// Pops from the back, so clients of a daemon go before the daemon itself, and the bus goes last.
// With kill set, each process gets SIGKILL before its PeerProcess is destroyed, which leaves it no
// chance to say goodbye to its clients.
void PipeWireServer::stopAll(bool kill)
{
    while (!processes_.empty()) {
        if (kill)
            processes_.back()->sendSignal(SIGKILL);
        processes_.pop_back();
    }
}

void PipeWireServer::kill() { stopAll(true); }

bool PipeWireServer::start()
{
    server_.clear();
    stopAll(false);
    // Counts every attempt, failed ones too, so each gets logs of its own: the second start writes
    // dbus2.log, pipewire2.log and so on.
    ++starts_;
    ::chmod(dir_.path().c_str(), 0700);
    // A killed daemon leaves its socket files behind. The waits below take the appearance of a
    // socket as a sign of life, so an old one would let them pass before the new daemon listens.
    for (const char* stale : {"bus", "pipewire-0", "pipewire-0.lock", "pipewire-0-manager", "pipewire-0-manager.lock",
                              "pulse/native", "pulse/pid"})
        ::unlink(dir_.file(stale).c_str());
    // Returns a plain pointer for the waits; processes_ keeps the ownership, so the pointer is
    // valid until stopAll().
    const auto launch = [&](const std::vector<std::string>& argv, const std::string& name) {
        PeerOptions options;
        options.env = environment();
        options.logPath = dir_.file(name + std::to_string(starts_) + ".log");
        processes_.push_back(std::make_unique<PeerProcess>(argv, options));
        return processes_.back().get();
    };
    // The message is built by the caller, log text included, before the processes are stopped.
    // Returning false lets start() end with a single statement.
    const auto fail = [&](const std::string& why) {
        whyNot_ = why;
        stopAll(false);
        return false;
    };
    PeerProcess* bus = launch({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                               "--address=unix:path=" + dir_.file("bus")},
                              "dbus");
    if (!waitForFile(dir_.file("bus"), std::chrono::seconds(15), bus))
        return fail("dbus-daemon did not come up: " + readFile(dir_.file("dbus" + std::to_string(starts_) + ".log")));
    PeerProcess* pipewire = launch({"pipewire"}, "pipewire");
    if (!waitForFile(dir_.file("pipewire-0"), std::chrono::seconds(15), pipewire))
        return fail("pipewire did not come up: " + readFile(dir_.file("pipewire" + std::to_string(starts_) + ".log")));
    launch({"wireplumber"}, "wireplumber");
    PeerProcess* pulse = launch({"pipewire-pulse"}, "pipewire-pulse");
    const std::string address = "unix:" + dir_.file("pulse/native");
    const std::map<std::string, std::string> env{{"PULSE_SERVER", address}};
    // The zero wait makes the file test a single look per round, leaving the repetition to
    // waitUntil. pactl is run only once the socket exists, and its answer shows that the service
    // behind the socket works.
    const bool up = waitUntil([&] {
        return waitForFile(dir_.file("pulse/native"), std::chrono::milliseconds(0)) &&
               runTool({"pactl", "info"}, std::chrono::seconds(5), env).exitCode == 0;
    }, std::chrono::seconds(30), pulse);
    if (!up)
        return fail("pipewire-pulse did not come up: " +
                    readFile(dir_.file("pipewire-pulse" + std::to_string(starts_) + ".log")));
    // Null sinks live in the server process, so every start has to load them again.
    for (const std::string& sink : sinks_)
        if (runTool({"pactl", "load-module", "module-null-sink", "sink_name=" + sink}, std::chrono::seconds(10), env)
                .exitCode != 0)
            return fail("pipewire-pulse made no null sink " + sink);
    // Loading a module and seeing its sink listed are separate steps, so the list is polled until
    // all names are in it. The tabs on both sides match a whole column: "null" is not found in a
    // line for "null2".
    const bool made = waitUntil([&] {
        const RunResult sinks = runTool({"pactl", "list", "short", "sinks"}, std::chrono::seconds(5), env);
        size_t found = 0;
        for (const std::string& sink : sinks_)
            if (sinks.out.find("\t" + sink + "\t") != std::string::npos)
                ++found;
        return found == sinks_.size();
    }, std::chrono::seconds(30));
    // front() needs at least one sink name.
    if (!made || runTool({"pactl", "set-default-sink", sinks_.front()}, std::chrono::seconds(5), env).exitCode != 0)
        return fail("pipewire-pulse's sinks did not come up");
    // The default is the session manager's to carry out. (Started again, the
    // server may meet a client of the test at once, which may choose another
    // default: nothing more is waited for then.)
    if (starts_ == 1 && !waitUntil([&] {
            return runTool({"pactl", "get-default-sink"}, std::chrono::seconds(5), env).out == sinks_.front() + "\n";
        }, std::chrono::seconds(30)))
        return fail("pipewire-pulse did not make " + sinks_.front() + " the default sink");
    // Set last, so running() stays false through every earlier return. kill() leaves it alone,
    // which keeps the address usable for a client that waits for the server's return.
    server_ = address;
    return true;
}

} // namespace capture_test

#pragma once
// What the benchmarks of the real program share: a network namespace of
// the benchmark's own (only its loopback, so that the receivers can take
// their own ports and discovery never leaves the machine), child processes
// whose output is read line by line on the benchmark's clock, a private
// Xvfb, and a scratch home for each program.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace programkit {

using Clock = std::chrono::steady_clock;

// Moves this process into a network namespace of its own with loopback up;
// false (with *why) when that is not allowed (not root).
bool ownNetwork(std::string* why);

std::string makeScratch(const std::string& label);
void removeTree(const std::string& path);

// A child process. Its standard output and error go to a file (so that a
// child is never held up by a reader that looks elsewhere), which text()
// follows.
class Child {
public:
    Child() = default;
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::string& logPath, int passFd = -1);
    ~Child();
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Reads what came so far (up to waitMs for the first bytes).
    void pump(int waitMs);
    // Waits until the output after `from` holds `marker`; the position after
    // the marker's line in *at. False at the end of the output or the limit.
    bool waitFor(const std::string& marker, std::size_t from, std::chrono::milliseconds limit,
                 std::size_t* at = nullptr);
    const std::string& text() const { return text_; }
    std::size_t size() const { return text_.size(); }
    // Writes a line to the child's standard input (when it has one).
    bool writeLine(const std::string& line);
    // SIGTERM, then SIGKILL after the grace; reaps it. The exit status.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(20));
    // Waits for the child to end by itself (SIGKILL past the limit).
    int reap(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    int output_ = -1;  // the log file, read from where the last read ended
    int input_ = -1;
    std::string text_;
};

// An Xvfb of the benchmark's own (it picks a free display).
class Display {
public:
    explicit Display(const std::string& screen = "1280x800x24");
    ~Display();
    const std::string& name() const { return name_; }
    bool ready() const { return !name_.empty(); }

private:
    Child server_;
    std::string name_;
};

// The environment of a program run in a home of its own under the scratch
// folder, on the display.
std::map<std::string, std::string> programEnvironment(const std::string& home, const std::string& display);

// Milliseconds of a duration.
double ms(Clock::duration d);
// The median of the values (0 for none).
double median(std::vector<double> values);

}  // namespace programkit

#pragma once
// Outside programs the tests drive: started by the test, stopped by PID.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace capture_test {

struct RunResult {
    int exitCode = -1;  // -1 when it could not run or was killed
    std::string out;
    std::string err;
};

// Runs a program to its end (at most `timeout`), collecting its output.
RunResult RunTool(const std::vector<std::string>& argv,
              std::chrono::milliseconds timeout = std::chrono::seconds(60),
              const std::map<std::string, std::string>& env = {});

// True when `name` is an executable on PATH.
bool ToolAvailable(const std::string& name);

class Process {
public:
    struct Options {
        std::map<std::string, std::string> env;  // added to ours
        std::string stdoutPath;                  // empty: /dev/null
        int passFd = -1;                         // handed to the child as fd 3
    };
    static std::unique_ptr<Process> Start(const std::vector<std::string>& argv, const Options& options);
    ~Process();  // stops it

    pid_t pid() const { return pid_; }
    bool running();
    // SIGTERM, then SIGKILL after a grace period; reaps the child.
    void Stop();
    // Waits for a natural end; the exit code, or -1.
    int Wait(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
};

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const void* data, size_t size);

} // namespace capture_test

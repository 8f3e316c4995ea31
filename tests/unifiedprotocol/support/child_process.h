#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace uptest {

// A program the test starts itself (fork/exec) and ends by its PID.
class ChildProcess {
public:
    // stdout and stderr go to the given files ("" keeps /dev/null).
    // With keepStdinOpen the program reads from a pipe that stays open until
    // it is stopped (servers that end at the end of their input need it).
    ChildProcess(const std::vector<std::string>& argv, const std::string& stdoutPath = "",
                 const std::string& stderrPath = "", bool keepStdinOpen = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Waits up to the limit for the program to end; true when it ended.
    bool waitForExit(std::chrono::milliseconds limit);
    int exitStatus() const { return status_; }
    void stop();

private:
    pid_t pid_ = -1;
    int stdinPipe_ = -1;
    int status_ = -1;
    bool reaped_ = false;
};

// Runs a shell command to its end; true when it exited with 0.
bool runCommand(const std::string& command);
// Runs a shell command and returns what it wrote to standard output.
std::string commandOutput(const std::string& command);
std::string toHex(const std::string& bytes);

// A fresh folder under the temp dir, removed with its content at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

}  // namespace uptest

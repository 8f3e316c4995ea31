#pragma once

#include "support/peer_process.h"
#include "support/scratch_dir.h"

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace uptest {

// A program the test starts itself and ends by its PID (a peer of the test
// support: stopped with its group, and a crash or a sanitizer report at its
// end fails the test).
class ChildProcess {
public:
    // stdout and stderr go to the given files ("" keeps /dev/null).
    // With keepStdinOpen the program reads from a pipe that stays open until
    // it is stopped (servers that end at the end of their input need it).
    // cleanExitCodes: the codes it may end with when stopped.
    ChildProcess(const std::vector<std::string>& argv, const std::string& stdoutPath = "",
                 const std::string& stderrPath = "", bool keepStdinOpen = false,
                 const std::set<int>& cleanExitCodes = {0});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return process_->pid(); }
    // Waits up to the limit for the program to end; true when it ended.
    bool waitForExit(std::chrono::milliseconds limit);
    // Its exit code (128 + signal after a signal), -1 while it runs.
    int exitCode() const { return exitCode_; }
    void stop();

private:
    std::unique_ptr<testsupport::PeerProcess> process_;
    int exitCode_ = -1;
};

// Runs a shell command to its end; true when it exited with 0.
bool runCommand(const std::string& command);
// Runs a shell command and returns what it wrote to standard output.
std::string commandOutput(const std::string& command);
std::string toHex(const std::string& bytes);

// A fresh folder under the temp dir, removed with its content at the end
// (a scratch folder of the test support: LUMACAST_KEEP_SCRATCH keeps it).
class TempDir {
public:
    TempDir() : dir_("uptest") {}
    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    testsupport::ScratchDir dir_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

}  // namespace uptest

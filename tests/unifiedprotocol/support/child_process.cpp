/*
 * Starts and stops helper programs for tests and offers small shell and file helpers. ChildProcess
 * hands the work to a PeerProcess: the constructor starts it or throws, waitForExit() and stop()
 * record the exit code, and the destructor stops it. Both shell helpers pass the command through
 * the same check before running it.
 */
#include "unifiedprotocol/support/child_process.h"

#include "support/programs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace uptest {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& stdoutPath,
                           const std::string& stderrPath, bool keepStdinOpen, const std::set<int>& cleanExitCodes)
{
    testsupport::PeerOptions options;
    options.logPath = stdoutPath;
    options.errorLogPath = stderrPath;
    options.stdinPipe = keepStdinOpen;
    options.cleanExitCodes = cleanExitCodes;
    process_ = std::make_unique<testsupport::PeerProcess>(argv, options);
    if (!process_->started())
        throw std::runtime_error("cannot start " + (argv.empty() ? std::string() : argv[0]) + ": " +
                                 process_->error());
}

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::waitForExit(std::chrono::milliseconds limit)
{
    const int code = process_->wait(limit);
    // The still-running marker is not stored, so exitCode_ keeps its earlier value and the caller
    // may wait again.
    if (code == testsupport::PeerProcess::kStillRunning)
        return false;
    exitCode_ = code;
    return true;
}

void ChildProcess::stop()
{
    exitCode_ = process_->stop();
}

bool runCommand(const std::string& command)
{
    testsupport::checkShellCommandListed(command);
    // A zero status means that the shell ran and exited with 0; a signal or a shell that could not
    // start also counts as failure.
    return std::system(command.c_str()) == 0;
}

std::string commandOutput(const std::string& command)
{
    testsupport::checkShellCommandListed(command);
    std::string out;
    FILE* f = popen(command.c_str(), "r");
    if (!f)
        return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    pclose(f);
    return out;
}

std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned bytes keep the shift from sign-extending: 0xe5 gives index 14 and then 5, so "e5".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened yields an empty string, just like an empty file.
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace uptest

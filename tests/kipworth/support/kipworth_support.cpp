/*
 * Sets up the surroundings the log tool's tests run in: private user folders, a certificate
 * authority, FTP servers, an X display, a recording xdg-open and a sender program. Helpers that
 * start a server do so in the constructor and wait until it is ready. If that fails they keep the
 * reason in whyNot_ and do not throw, so a test must look at the port or display first. Changes to
 * the environment made here apply to the whole test process.
 */
#include "kipworth/support/kipworth_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kipworth_test {

using namespace testsupport;
using namespace std::chrono_literals;

UserFolders::UserFolders(const ScratchDir& dir)
    : home(dir.file("home")), config(dir.file("home/.config")), cache(dir.file("home/.cache")),
      runtime(dir.file("runtime"))
{
    // The order counts: mkdir makes no parents, so home comes before .config and .cache. Mode 0700
    // matters for the runtime folder, which lumacast does not accept when others may enter it.
    for (const std::string& folder : {home, config, cache, runtime})
        ::mkdir(folder.c_str(), 0700);
}

std::map<std::string, std::string> UserFolders::env() const
{
    return {{"HOME", home}, {"XDG_CONFIG_HOME", config}, {"XDG_CACHE_HOME", cache}, {"XDG_RUNTIME_DIR", runtime}};
}

// Overwrites the variables of this process and does not restore them. Processes started later
// inherit them, and each test applies its own folders anew.
void UserFolders::apply() const
{
    for (const auto& [name, value] : env())
        ::setenv(name.c_str(), value.c_str(), 1);
}

// The values are written as they are, one key=value a line under [LogUpload], without any
// escaping. The config folder must exist already. A Velto folder that is there is kept.
void writeUploadSettings(const UserFolders& user, const std::map<std::string, std::string>& values, mode_t mode)
{
    ::mkdir((user.config + "/Velto").c_str(), 0700);
    std::string text = "[LogUpload]\n";
    for (const auto& [key, value] : values)
        text += key + "=" + value + "\n";
    const std::string path = user.uploadSettings();
    // The mode is set after writing, by chmod, so the umask does not alter it and a mode without
    // write permission does not hinder the writing.
    writeFile(path, text);
    ::chmod(path.c_str(), mode);
}

// Makes an authority and a server certificate signed by it, valid for two days. The caller must
// pass an error pointer, which is written to on failure. The paths are set in any case.
bool TestCa::make(const std::string& folder, const std::string& name, std::string* error)
{
    caFile = folder + "/" + name + "-ca.pem";
    certFile = folder + "/" + name + "-server.pem";
    keyFile = folder + "/" + name + "-server.key";
    const std::string caKey = folder + "/" + name + "-ca.key";
    const std::string request = folder + "/" + name + "-server.csr";
    const std::string extensions = folder + "/" + name + "-server.ext";
    writeFile(extensions, "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // Each step needs files of the one before: the authority's key and certificate, then the
    // server's key and request, then the signature that joins them. -nodes leaves the keys without
    // a passphrase, so nothing waits for input.
    const std::vector<std::vector<std::string>> steps = {
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2",
         "-subj", "/CN=Kipworth test CA " + name, "-keyout", caKey, "-out", caFile},
        {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj", "/CN=localhost",
         "-keyout", keyFile, "-out", request},
        {"openssl", "x509", "-req", "-in", request, "-CA", caFile, "-CAkey", caKey, "-CAcreateserial", "-days", "2",
         "-extfile", extensions, "-out", certFile},
    };
    for (const auto& step : steps) {
        std::string output;
        if (runCommand(step, &output) != 0) {
            *error = "openssl failed: " + output;
            return false;
        }
    }
    return true;
}

// A plain FTP server. Port 0 lets the system choose a free one, so tests can run side by side;
// start() learns the number from the server's log.
FtpServer::FtpServer(const std::string& folder, const std::string& user, const std::string& password,
                     const std::string& netns)
{
    root_ = folder + "/ftp-root";
    ::mkdir(root_.c_str(), 0755);
    start({"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", "0", "-w", "-D", "-d", root_, "-u", user,
           "-P", password},
          netns);
}

FtpServer::FtpServer(const std::string& folder, const std::string& user, const std::string& password,
                     const TestCa& ca, const std::string& netns)
{
    root_ = folder + "/ftps-root";
    ::mkdir(root_.c_str(), 0755);
    start({"/usr/bin/python3", LUMACAST_SOURCE_DIR "/tests/kipworth/ftps_server.py", "--root", root_, "--user", user,
           "--password", password, "--cert", ca.certFile, "--key", ca.keyFile},
          netns);
}

// Unencrypted as well, but run by the tests' own script, which gets keep as its --truncate-to
// value. It runs in the current network namespace.
FtpServer::FtpServer(const std::string& folder, const std::string& user, const std::string& password, long keep)
{
    root_ = folder + "/lossy-root";
    ::mkdir(root_.c_str(), 0755);
    start({"/usr/bin/python3", LUMACAST_SOURCE_DIR "/tests/kipworth/ftps_server.py", "--plain", "--truncate-to",
           std::to_string(keep), "--root", root_, "--user", user, "--password", password},
          {});
}

// Starts the server and returns once its port accepts connections. Each early return leaves the
// reason in whyNot_.
void FtpServer::start(std::vector<std::string> argv, const std::string& netns)
{
    if (::access("/usr/bin/python3", X_OK) != 0 ||
        runCommand({"/usr/bin/python3", "-c", "import pyftpdlib"}) != 0) {
        whyNot_ = "pyftpdlib is not installed (package python3-pyftpdlib)";
        return;
    }
    // Beside the served folder and not in it, so the log does not turn up among the uploaded
    // files.
    logPath_ = root_ + ".log";
    PeerOptions options;
    options.logPath = logPath_;
    if (!netns.empty())
        argv.insert(argv.begin(), {"ip", "netns", "exec", netns});
    process_ = std::make_unique<PeerProcess>(argv, options);
    if (!process_->started()) {
        whyNot_ = process_->error();
        return;
    }
    // "starting FTP server on ..." or, with TLS, "starting FTP+SSL server on ...".
    const std::string marker = " server on 127.0.0.1:";
    if (!waitForLine(logPath_, marker, 30s, process_.get())) {
        whyNot_ = "the FTP server did not start: " + readFile(logPath_);
        return;
    }
    const std::string text = readFile(logPath_);
    const size_t at = text.find(marker);
    // atoi stops at the first character that is no digit: after the marker, "40123, pid=7" gives
    // 40123.
    if (at != std::string::npos)
        port_ = std::atoi(text.c_str() + at + marker.size());
    // Looked for from inside its namespace.
    std::unique_ptr<NetnsEntry> inside;
    // Declared outside the if, so the entry lasts through the port check below and ends with this
    // function.
    if (!netns.empty())
        inside = std::make_unique<NetnsEntry>(netns);
    // The log line alone does not prove that connections are taken. On failure the port is set
    // back to 0, so a number read from the log is not mistaken for a working server.
    if (port_ <= 0 || !waitForTcpPort(static_cast<uint16_t>(port_), 10s, process_.get())) {
        whyNot_ = "the FTP server does not listen";
        port_ = 0;
    }
}

FtpServer::~FtpServer() = default;

std::string FtpServer::log() const
{
    return readFile(logPath_);
}

void FtpServer::stop()
{
    if (process_)
        process_->stop();
}

// The script appends one argument a line and closes each call with "--". A call with one link is
// recorded as the link and then "--". "$@" in quotes keeps an argument with spaces in one piece.
RecordingXdgOpen::RecordingXdgOpen(const ScratchDir& dir) : bin_(dir.file("bin")), calls_(dir.file("xdg-open.calls"))
{
    ::mkdir(bin_.c_str(), 0755);
    const std::string script = bin_ + "/xdg-open";
    writeFile(script, "#!/bin/sh\n{ printf '%s\\n' \"$@\"; echo --; } >> '" + calls_ + "'\n");
    ::chmod(script.c_str(), 0755);
}

// Our folder comes first, so this xdg-open is found before an installed one, while sh and the
// other tools remain reachable.
std::string RecordingXdgOpen::path() const
{
    const char* path = std::getenv("PATH");
    return bin_ + ":" + (path ? path : "/usr/bin:/bin");
}

// A call counts only when its closing "--" has been read. Lines after the last one belong to a
// call still being written and are left out.
std::vector<std::vector<std::string>> RecordingXdgOpen::recorded() const
{
    std::vector<std::vector<std::string>> calls;
    std::vector<std::string> current;
    for (const std::string& line : readLines(calls_)) {
        if (line == "--") {
            calls.push_back(current);
            current.clear();
        } else {
            current.push_back(line);
        }
    }
    return calls;
}

Xvfb::Xvfb()
{
    if (!toolAvailable("Xvfb")) {
        whyNot_ = "Xvfb is not installed (package xvfb)";
        return;
    }
    int fds[2];
    // O_CLOEXEC keeps both ends out of other programs started meanwhile. Xvfb gets the write end
    // through passFd.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        whyNot_ = "pipe failed";
        return;
    }
    PeerOptions options;
    options.passFd = fds[1];
    // -displayfd: Xvfb picks a free display number and tells it on fd 3.
    process_ = std::make_unique<PeerProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                                 "-noreset"},
        options);
    ::close(fds[1]);
    // Our write end is closed before the read, so if Xvfb dies the pipe ends and the read returns
    // early instead of waiting the full 30 seconds.
    const std::string number = process_->started() ? readLine(fds[0], 30s) : "";
    ::close(fds[0]);
    if (number.empty()) {
        // The error has to be fetched before reset() destroys the process object.
        whyNot_ = "Xvfb did not report a display: " + process_->error();
        process_.reset();
        return;
    }
    display_ = ":" + number;
}

Xvfb::~Xvfb() = default;

std::string copyProgram(const std::string& program, const std::string& folder)
{
    std::filesystem::create_directories(folder);
    const std::string copy = folder + "/lumacast";
    // A second name of the same file runs as a program of that path: no
    // copy of a sanitized lumacast's few hundred megabytes where the
    // folders share a file system.
    std::error_code error;
    // create_hard_link fails if the name exists, so an older copy goes first. Its error does not
    // matter, since the next call clears it.
    std::filesystem::remove(copy, error);
    std::filesystem::create_hard_link(program, copy, error);
    // Links cannot cross file systems, so a copy is made then. This copy_file has no error
    // argument and throws if it fails too.
    if (error) {
        std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
        ::chmod(copy.c_str(), 0755);
    }
    return copy;
}

// A script that fails gives an empty text, so a comparison with the expected output fails rather
// than seeing partial output.
std::string runPython(const std::string& script, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const RunResult result = runTool(argv);
    return result.exitCode == 0 ? result.out : std::string();
}

// zipinfo -1 prints one entry name a line. code may be null; if given, it tells an archive that
// could not be read from one without entries, as both may yield an empty list.
std::vector<std::string> zipEntries(const std::string& archive, int* code)
{
    const RunResult result = runTool({"zipinfo", "-1", archive});
    if (code)
        *code = result.exitCode;
    std::vector<std::string> names;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            names.push_back(line);
    return names;
}

}  // namespace kipworth_test

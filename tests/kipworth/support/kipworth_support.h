#pragma once
// What the log tool's tests share: a private set of user folders, the upload
// settings file, FTP servers (pyftpdlib, plain and with TLS), a test CA, a
// recording xdg-open and a private Xvfb.
#include "support/support.h"

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kipworth_test {

// HOME and the XDG folders of a user of its own, inside a scratch folder.
struct UserFolders {
    explicit UserFolders(const testsupport::ScratchDir& dir);
    std::string home, config, cache, runtime;

    // The variables for a child process.
    std::map<std::string, std::string> env() const;
    // Sets them in this process (before anything reads them).
    void apply() const;

    std::string localAppData() const { return cache + "/Velto"; }
    std::string logFolder() const { return cache + "/Velto/lumacast/log"; }
    std::string senderSettings() const { return config + "/Velto/lumacast.conf"; }
    std::string uploadSettings() const { return config + "/Velto/secrets.conf"; }
};

// Writes [LogUpload] with the given keys into the user's secrets.conf.
void writeUploadSettings(const UserFolders& user, const std::map<std::string, std::string>& values,
                         mode_t mode = 0600);

// A CA and a server certificate for 127.0.0.1 and localhost signed by it,
// made with openssl in folder.
struct TestCa {
    bool make(const std::string& folder, const std::string& name, std::string* error);
    std::string caFile, certFile, keyFile;
};

// pyftpdlib on 127.0.0.1 (a free port), one account with write access,
// every command in its log; in network namespace netns when one is given.
class FtpServer {
public:
    // Plain FTP: /usr/bin/python3 -m pyftpdlib.
    FtpServer(const std::string& folder, const std::string& user, const std::string& password,
              const std::string& netns = {});
    // Explicit TLS required on control and data (tests/kipworth/ftps_server.py).
    FtpServer(const std::string& folder, const std::string& user, const std::string& password, const TestCa& ca,
              const std::string& netns = {});
    // Plain FTP that keeps only the first `keep` bytes of what it receives
    // and still reports success.
    FtpServer(const std::string& folder, const std::string& user, const std::string& password, long keep);
    ~FtpServer();

    bool started() const { return port_ > 0; }
    const std::string& whyNot() const { return whyNot_; }
    int port() const { return port_; }
    const std::string& root() const { return root_; }
    std::string log() const;
    void stop();

private:
    void start(std::vector<std::string> argv, const std::string& netns);
    std::unique_ptr<testsupport::PeerProcess> process_;
    std::string root_, logPath_, whyNot_;
    int port_ = 0;
};

// A folder holding an xdg-open that appends each call's arguments, one a
// line and then "--", to the file calls().
class RecordingXdgOpen {
public:
    explicit RecordingXdgOpen(const testsupport::ScratchDir& dir);
    const std::string& bin() const { return bin_; }
    const std::string& calls() const { return calls_; }
    // PATH with bin() first.
    std::string path() const;
    // The arguments of each call so far.
    std::vector<std::vector<std::string>> recorded() const;

private:
    std::string bin_, calls_;
};

// An Xvfb of its own; stopped by PID when destroyed.
class Xvfb {
public:
    Xvfb();
    ~Xvfb();
    const std::string& display() const { return display_; }
    const std::string& whyNot() const { return whyNot_; }

private:
    std::unique_ptr<testsupport::PeerProcess> process_;
    std::string display_, whyNot_;
};

// Puts an executable into folder (made as needed) under the name "lumacast"
// (a hard link, else a copy); its path. Each test runs its sender from a folder of its own,
// so that no other test's copy counts as running the same program.
std::string copyProgram(const std::string& program, const std::string& folder);

// Runs /usr/bin/python3 with a script; its standard output (empty on failure).
std::string runPython(const std::string& script, const std::vector<std::string>& arguments = {});

// The files (names) of a ZIP archive as zipinfo -1 lists them; exit code in *code.
std::vector<std::string> zipEntries(const std::string& archive, int* code = nullptr);

}  // namespace kipworth_test

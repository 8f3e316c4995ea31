#pragma once
// What the application tests share: a home of their own (every XDG folder
// and the settings path in a scratch folder), the application log as lines,
// the probe program, and the outside tools they read files back with.

#include "foundation/applog/ic_logger_model.h"
#include "foundation/applog/ic_logger_observer.h"
#include "support/support.h"

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace app_test {

// The application log, every line in order, from an observer registered
// once for the whole run.
class AppLogLines : public ICLoggerObserver {
public:
    static AppLogLines& instance();

    void mpSlotInitialize() override {}
    void mpSlotFinalize() override {}
    void mpSlotLogEvent(ICLoggerItem item) override;

    size_t mark();
    // A line written since the mark contains the text.
    bool saidSince(size_t mark, const std::string& text);
    std::vector<std::string> linesSince(size_t mark);
    // The lines since the mark with their levels.
    std::vector<std::pair<int, std::string>> itemsSince(size_t mark);

private:
    AppLogLines() : ICLoggerObserver(0, "app-test-log") {}
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<int> levels_;
};

// A scratch home: HOME and the XDG folders point into it for this process
// (restored afterwards), and QSettings looks there too.
//   home/            HOME
//   home/.config     XDG_CONFIG_HOME
//   home/.local/share  XDG_DATA_HOME
//   shared/          the only XDG_DATA_DIRS entry (the shared data folder is shared/Lumacast)
//   home/.cache      XDG_CACHE_HOME
//   runtime/         XDG_RUNTIME_DIR (0700)
class ScratchHome {
public:
    explicit ScratchHome(const std::string& label = "home");
    ~ScratchHome();
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    const std::string& root() const { return dir_.path(); }
    std::string home() const { return dir_.path() + "/home"; }
    std::string configFolder() const { return home() + "/.config"; }
    std::string dataFolder() const { return home() + "/.local/share/Lumacast"; }
    std::string sharedFolder() const { return dir_.path() + "/shared/Lumacast"; }
    std::string runtimeFolder() const { return dir_.path() + "/runtime"; }
    std::string file(const std::string& name) const { return dir_.file(name); }
    // The environment a child process needs to see the same folders.
    std::map<std::string, std::string> environment() const;

private:
    testsupport::ScratchDir dir_;
    std::map<std::string, std::string> saved_;
};

// The probe program (tests/app/probe).
std::string probePath();
// Runs the probe with the arguments in the home's environment (plus extra).
testsupport::RunResult runProbe(const ScratchHome& home, const std::vector<std::string>& arguments,
                                const std::map<std::string, std::string>& extra = {},
                                const std::string& program = std::string());

// /usr/bin/python3 -c script args...; its standard output.
testsupport::RunResult runPython(const std::string& script, const std::vector<std::string>& arguments = {},
                                 const std::map<std::string, std::string>& env = {});

// xmllint --xpath 'count(xpath)' file, as a number; -1 when xmllint fails.
int xmllintCount(const std::string& file, const std::string& xpath);
// xmllint --noout file succeeds.
bool xmllintParses(const std::string& file);

// The lines of text that start with prefix, without it.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix);

// The file's permission bits; -1 when it does not exist.
int fileMode(const std::string& path);

} // namespace app_test

namespace app_test {

// An Xvfb of the test's own (Xvfb picks a free display number), stopped by PID.
class XvfbServer {
public:
    // extra: more of Xvfb's options ("-extension", "GLX" for a server without OpenGL).
    explicit XvfbServer(const std::string& screen = "800x600x24", const std::vector<std::string>& extra = {});
    ~XvfbServer();
    // ":N"; empty when Xvfb cannot run (why in whyNot()).
    const std::string& display() const { return display_; }
    const std::string& whyNot() const { return whyNot_; }

private:
    std::unique_ptr<testsupport::PeerProcess> process_;
    std::string display_;
    std::string whyNot_;
};

// The second user of the tests that another user's process is turned away
// ("lumacast-relay", made when missing; needs root). False with *why when
// there is none.
bool otherUser(uid_t* uid, gid_t* gid, std::string* why);

} // namespace app_test

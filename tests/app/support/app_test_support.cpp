/*
 * Gives the start-up tests a controlled world: an in-memory record of log lines, a temporary home,
 * child programs run inside it, small readers for their output, and a virtual X server.
 * ScratchHome builds one set of environment variables and uses it twice, for the test process
 * itself and, through runProbe, for the children. Log checks take a mark first, run the action,
 * then ask what was logged since that mark. Helpers report failure by return value, or by an empty
 * display with a reason, so the caller decides whether to skip or fail.
 */
#include "app/support/app_test_support.h"

#include <QSettings>
#include <QString>

#include <cstdlib>
#include <sys/stat.h>

namespace app_test {

AppLogLines& AppLogLines::instance()
{
    // The model owns it and calls it on the writing thread.
    static AppLogLines* lines = [] {
        auto* recorder = new AppLogLines;
        ICLoggerModel::mpInstance()->mpAddObserver(recorder, false);
        return recorder;
    }();
    return *lines;
}

void AppLogLines::mpSlotLogEvent(ICLoggerItem item)
{
    // The same lock covers both pushes, so lines_ and levels_ keep equal length and index i means
    // the same log item in each.
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(item.text().toStdString());
    levels_.push_back(item.level());
}

// The mark is a count, which is also the index of the next line: with 5 lines stored it returns 5,
// and searches from 5 see only later ones.
size_t AppLogLines::mark()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.size();
}

bool AppLogLines::saidSince(size_t mark, const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = mark; i < lines_.size(); ++i)
        if (lines_[i].find(text) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> AppLogLines::linesSince(size_t mark)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Clamping keeps the start iterator within the vector, so a mark beyond the end gives an empty
    // result.
    return std::vector<std::string>(lines_.begin() + static_cast<long>(std::min(mark, lines_.size())), lines_.end());
}

std::vector<std::pair<int, std::string>> AppLogLines::itemsSince(size_t mark)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<int, std::string>> items;
    for (size_t i = mark; i < lines_.size(); ++i)
        items.emplace_back(levels_[i], lines_[i]);
    return items;
}

ScratchHome::ScratchHome(const std::string& label) : dir_(label)
{
    // Parents come before their children because mkdir creates one level at a time.
    for (const char* folder : {"/home", "/home/.config", "/home/.local", "/home/.local/share", "/home/.cache",
                               "/shared", "/runtime"})
        mkdir((dir_.path() + folder).c_str(), 0700);
    for (const auto& [name, value] : environment()) {
        const char* old = std::getenv(name.c_str());
        // The marker keeps a variable that was unset apart from one set to an empty string, so the
        // destructor can restore either state exactly.
        saved_[name] = old ? old : std::string("\x01unset");
        setenv(name.c_str(), value.c_str(), 1);
    }
    const QString config = QString::fromStdString(configFolder());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    AppLogLines::instance();
}

ScratchHome::~ScratchHome()
{
    for (const auto& [name, value] : saved_) {
        if (value == "\x01unset")
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
}

std::map<std::string, std::string> ScratchHome::environment() const
{
    return {{"HOME", home()},
            {"XDG_CONFIG_HOME", configFolder()},
            {"XDG_DATA_HOME", home() + "/.local/share"},
            {"XDG_DATA_DIRS", dir_.path() + "/shared"},
            {"XDG_CACHE_HOME", home() + "/.cache"},
            {"XDG_RUNTIME_DIR", runtimeFolder()}};
}

std::string probePath() { return std::string(LUMACAST_BINARY_DIR) + "/tests/app/app_probe"; }

testsupport::RunResult runProbe(const ScratchHome& home, const std::vector<std::string>& arguments,
                                const std::map<std::string, std::string>& extra, const std::string& program)
{
    std::vector<std::string> argv{program.empty() ? probePath() : program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto env = home.environment();
    for (const auto& [name, value] : extra)
        env[name] = value;
    // Set last, so neither the home's environment nor extra can make the probe need a display.
    env["QT_QPA_PLATFORM"] = "offscreen";
    return testsupport::runTool(argv, std::chrono::seconds(60), env);
}

testsupport::RunResult runPython(const std::string& script, const std::vector<std::string>& arguments,
                                 const std::map<std::string, std::string>& env)
{
    std::vector<std::string> argv{"/usr/bin/python3", "-c", script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testsupport::runTool(argv, std::chrono::seconds(60), env);
}

// The expression must select nodes, as it is wrapped: "//item" becomes "count(//item)". No match
// gives 0, while a failed run gives -1.
int xmllintCount(const std::string& file, const std::string& xpath)
{
    const auto result = testsupport::runTool({"xmllint", "--xpath", "count(" + xpath + ")", file});
    if (result.exitCode != 0)
        return -1;
    return std::atoi(result.out.c_str());
}

bool xmllintParses(const std::string& file)
{
    return testsupport::runTool({"xmllint", "--noout", file}).exitCode == 0;
}

// Returns what follows the prefix: "ratio 1.25\n" with prefix "ratio " gives "1.25". An
// unterminated last line counts too.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line.substr(prefix.size()));
        start = end + 1;
    }
    return lines;
}

// Uses lstat, so a symbolic link reports its own mode, not its target's. The mask keeps the set-id
// and sticky bits.
int fileMode(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

} // namespace app_test

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace app_test {

XvfbServer::XvfbServer(const std::string& screen, const std::vector<std::string>& extra)
{
    if (!testsupport::toolAvailable("Xvfb")) {
        whyNot_ = "Xvfb is not installed (package xvfb)";
        return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        whyNot_ = "pipe failed";
        return;
    }
    testsupport::PeerOptions options;
    options.passFd = fds[1];
    // -displayfd: Xvfb picks a free display number and tells it on fd 3.
    std::vector<std::string> argv{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    process_ = std::make_unique<testsupport::PeerProcess>(argv, options);
    // The parent's copy of the write end must go before reading; otherwise the pipe would stay
    // open after Xvfb exits and never reach end of file.
    close(fds[1]);
    const std::string number = process_->started() ? testsupport::readLine(fds[0], std::chrono::seconds(20)) : "";
    close(fds[0]);
    if (number.empty()) {
        // The error text is taken before reset destroys the process object holding it.
        whyNot_ = "Xvfb did not report a display: " + process_->error();
        process_.reset();
        return;
    }
    display_ = ":" + number;
}

XvfbServer::~XvfbServer() = default;

bool otherUser(uid_t* uid, gid_t* gid, std::string* why)
{
    const char* name = "lumacast-relay";
    // The second lookup accepts a failed useradd when another process created the account in the
    // meantime.
    if (!getpwnam(name) &&
        testsupport::runCommand({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name}) != 0 &&
        !getpwnam(name)) {
        *why = "useradd failed";
        return false;
    }
    const passwd* entry = getpwnam(name);
    if (!entry) {
        *why = "no user " + std::string(name);
        return false;
    }
    *uid = entry->pw_uid;
    *gid = entry->pw_gid;
    return true;
}

} // namespace app_test

#pragma once
// The outside programs started by name, and the Debian package each comes
// from: tests/support/programs.list. A fresh machine gets only what
// scripts/install-deps installs, so a tool a test starts without it being
// listed there would make that test skip (or fail) on a new machine while it
// passes here. Every start through this support (PeerProcess, runTool,
// runCommand, findProgram/toolAvailable) is checked against the list, and a
// name it lacks fails the running test, whether or not the program is
// installed; the deps test (tests/deps) checks that each listed package is
// installed by scripts/install-deps.
#include <string>
#include <vector>

namespace testsupport {

struct ListedProgram {
    std::string name;       // as started: "Xvfb", "ip", "python3"
    std::string package;    // the Debian package with it; "-": never installed by us (why in the list)
    bool checkFreshOnly = false;  // a tool of scripts/check-fresh only (its own group of packages)
};

// Sources that start programs themselves instead of through this support,
// and the names they start ("*": whatever their callers hand them, checked
// at run time as here).
struct SelfStarter {
    std::string path;  // relative to the repository's root
    std::vector<std::string> programs;
};

struct ProgramList {
    std::vector<ListedProgram> programs;
    std::vector<SelfStarter> selfStarters;
    std::vector<std::string> problems;  // lines that could not be read
    const ListedProgram* find(const std::string& name) const;
};

// Reads a list in the format of tests/support/programs.list.
ProgramList parseProgramList(const std::string& text);
// tests/support/programs.list of this source tree, read once.
const ProgramList& programList();
std::string programListPath();

// The names of the outside programs `argv` starts: its program and, through
// wrappers (ip netns exec, unshare, runuser, env, timeout, chroot, xvfb-run,
// sh -c "script"), the ones it has them start. Paths outside the system's
// folders (our own builds, scripts in scratch folders) are not outside
// programs and are left out; a system path counts by its file name.
std::vector<std::string> programsStartedBy(const std::vector<std::string>& argv);
// The commands of a shell script (the first word of each simple command,
// also inside $(...), `...` and nested sh -c), without the shell's own
// builtins and keywords and without the functions the script defines.
// A command that is a variable ("$SUDO apt-get") gives the word after it.
std::vector<std::string> shellCommands(const std::string& script);
// Names passed as arguments to the script's own functions that run their
// arguments ("step build cmake --build ..."): possibly programs.
std::vector<std::string> shellFunctionArguments(const std::string& script);

// Fails the running test (through the peer failure handler) for each outside
// program argv starts that the list does not name; once per name and process.
void checkProgramsListed(const std::vector<std::string>& argv);
// The same for a script handed to sh -c (std::system, popen).
void checkShellCommandListed(const std::string& script);

}  // namespace testsupport

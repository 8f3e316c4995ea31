// How the deps check reads what starts a program: argv with its wrappers,
// shell scripts, the list itself, apt-cache's answer; and that a start of an
// unlisted program fails the test that makes it.
#include "deps/debian.h"
#include "support/programs.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// The lists are compared exactly, so order and repeats count. A wrapper comes before what it
// starts, as ip before curl, and a program of our own build is left out while its wrapper stays:
// runuser with app_probe gives just runuser.
TEST(ProgramsStarted, ThroughWrappersAndShells)
{
    struct Case {
        const char* what;
        Names argv;
        Names programs;
    };
    // Rows with option values guard against taking a value for the program. In "timeout -s KILL 5
    // sleep 10", KILL belongs to -s and 5 is the duration, so sleep is the first word that starts
    // something. The script after sh -c is read too, which is why the unshare row goes on to mount
    // and avahi-daemon.
    const Case cases[] = {
        {"a program", {"socat", "-", "TCP:127.0.0.1:1"}, {"socat"}},
        {"a system path counts by its name", {"/usr/bin/python3", "x.py"}, {"python3"}},
        {"our own build's program", {"/tmp/build/asan/tests/app/app_probe", "x"}, {}},
        {"ip netns exec", {"ip", "netns", "exec", "lab-1", "curl", "-s", "http://x/"}, {"ip", "curl"}},
        {"ip options before netns", {"ip", "-n", "lab-1", "link", "set", "lo", "up"}, {"ip"}},
        {"runuser -u user --", {"runuser", "-u", "relay", "--", "socat", "-u", "OPEN:f", "-"}, {"runuser", "socat"}},
        {"runuser of our program", {"runuser", "-u", "relay", "--", "/home/dev/lumacast/build/app_probe", "instance"}, {"runuser"}},
        {"unshare with an option's value",
         {"unshare", "--mount", "--propagation", "private", "sh", "-c", "mount --bind \"$1\" \"$1\" && exec avahi-daemon -f x"},
         {"unshare", "sh", "mount", "avahi-daemon"}},
        {"env with settings", {"env", "-i", "A=1", "B=2", "xdotool", "key", "Return"}, {"env", "xdotool"}},
        {"timeout's duration", {"timeout", "-s", "KILL", "5", "sleep", "10"}, {"timeout", "sleep"}},
        {"chroot's folder", {"chroot", "/srv/tree", "/usr/bin/env", "-i", "bash", "-c", "cmake --version"},
         {"chroot", "env", "bash", "cmake"}},
        {"xvfb-run's server arguments", {"xvfb-run", "-a", "-s", "-screen 0 1x1x24", "/build/ui_qml_tests"}, {"xvfb-run"}},
        {"sh -c pipeline", {"sh", "-c", "printf %s 'a b' | socat - TCP:1.2.3.4:5"}, {"sh", "socat"}},
        {"sh -ec with builtins only", {"sh", "-ec", "echo a; exit 3"}, {"sh"}},
        {"a script file of ours", {"sh", "/home/dev/lumacast/tests/x.sh"}, {"sh"}},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's text
    // tells which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(testsupport::programsStartedBy(c.argv), c.programs) << c.what;
}

// The result holds programs alone: builtins such as echo, flow words and the script's own
// functions are expected to be absent, while a command inside a function's body still counts, as
// mount in f does.
TEST(ProgramsStarted, ShellScripts)
{
    struct Case {
        const char* what;
        const char* script;
        Names commands;
    };
    // A command held in a variable is skipped for the program after it, so "SUDO=sudo" and "$SUDO
    // apt-get" give apt-get without sudo. A here-document's body is read as a script of its own,
    // which adds Xvfb and xdotool to cat and chmod. The name after command -v counts although it
    // is merely looked up.
    const Case cases[] = {
        {"pipes and lists", "a=1 cut -d' ' -f1 <x | sort -u && wc -l || true; ls", {"cut", "sort", "wc", "ls"}},
        {"a command in a variable, then its program", "SUDO=sudo\n$SUDO apt-get install -y x", {"apt-get"}},
        {"substitutions", "h=$(git -C \"$r\" rev-parse HEAD)\necho \"$(head -c 5 \"$f\")\" `uname -r`",
         {"git", "head", "uname"}},
        {"arithmetic is no command", "while [ $((SECONDS - s)) -lt 3 ]; do sleep 1; done", {"sleep"}},
        {"for over a substitution", "for i in $(seq 3); do touch \"f$i\"; done", {"seq", "touch"}},
        {"case patterns are no commands",
         "case \"$a\" in\n  --list) only=true ;;\n  \"$b\"|-x) nproc ;;\n  *) exit 2 ;;\nesac\ndate",
         {"nproc", "date"}},
        {"functions are not programs", "say() { echo \"$*\"; }\nf() {\n  local x=$1\n  mount \"$@\" \"$x\"\n}\nsay hi\nf a -t proc",
         {"mount"}},
        {"an array's elements", "p=(\n  # a comment (with a quote's ')\n  cmake ninja-build\n)\nprintf '%s\\n' \"${p[@]}\"", {}},
        {"a here-document's script", "cat >run <<'EOF'\n#!/bin/bash\nXvfb :1 &\nxdotool search x\nEOF\nchmod 755 run",
         {"cat", "Xvfb", "xdotool", "chmod"}},
        {"process substitution", "while read -r a; do :; done < <(dpkg-query -W x 2>/dev/null || true)", {"dpkg-query"}},
        {"redirections are no commands", "exec 9>\"$d/lock\"\nflock -n 9 2>&1 >/dev/null", {"flock"}},
        {"command -v names a program", "if ! command -v xset >/dev/null; then exit 1; fi", {"xset"}},
        {"nested shells", "bash -c 'cd x && make -j4' && sh -c \"ninja -C \\\"$b\\\"\"", {"bash", "make", "sh", "ninja"}},
        {"wrappers inside scripts", "exec unshare --mount --propagation private --pid -- \"$0\" \"$@\"", {"unshare"}},
        {"conditions", "[[ -e x ]] && ! grep -q a f && [ -n \"$y\" ] && test -d z", {"grep"}},
        {"comments", "# rm -rf /\nls # xdotool", {"ls"}},
    };
    // Compared as sets: commands in substitutions and here-documents come first.
    for (const Case& c : cases) {
        // Sets hide repeats as well as order: a command found twice passes, a missing or extra
        // name fails.
        const Names found = testsupport::shellCommands(c.script);
        EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
                  std::set<std::string>(c.commands.begin(), c.commands.end()))
            << c.what;
    }
}

TEST(ProgramsStarted, ArgumentsOfFunctionsThatRunTheirArguments)
{
    // step and run_in run their "$@", while note just prints it. The last line therefore passes
    // possible programs to step. What step would drop with shift (build) and the name of a
    // function (run_in) are reported along with cmake, so callers must treat the result as
    // candidates.
    const char* script =
        "run_in() { chroot \"$root\" /usr/bin/env -i \"$@\"; }\n"
        "step() { local n=$1; shift; \"$@\" >\"$n.log\" 2>&1; }\n"
        "note() { echo \"$@\"; }\n"
        "step build run_in cmake --build x\n";
    const Names args = testsupport::shellFunctionArguments(script);
    // Membership alone is checked, so further words of the call, such as x, may be in the list
    // without failing the test.
    for (const char* name : {"build", "run_in", "cmake"})
        EXPECT_NE(std::find(args.begin(), args.end(), name), args.end()) << name;
    // cmake must not turn up here: it starts through step's arguments and belongs to the
    // candidates, not to the certain commands. This comparison also fixes the order, chroot before
    // env.
    EXPECT_EQ(testsupport::shellCommands(script), (Names{"chroot", "env"})) << "only possibly programs";
}

TEST(ProgramList, ReadsProgramsPackagesAndSources)
{
    const testsupport::ProgramList list = testsupport::parseProgramList(
        "# comment\n"
        "Xvfb   xvfb   # the X server\n"
        "debootstrap debootstrap check-fresh\n"
        "sudo -\n"
        "@ src/a.cpp   ping xdg-open\n"
        "@ src/b.cpp   # ours only\n"
        "bad line with too many fields\n"
        "Xvfb xvfb\n");
    // Xvfb, debootstrap and sudo make three: neither the line with too many fields nor the second
    // Xvfb adds an entry.
    ASSERT_EQ(list.programs.size(), 3u);
    EXPECT_EQ(list.find("Xvfb")->package, "xvfb");
    EXPECT_FALSE(list.find("Xvfb")->checkFreshOnly);
    EXPECT_TRUE(list.find("debootstrap")->checkFreshOnly);
    // The dash is kept as the package text, so code that uses the package has to handle it.
    EXPECT_EQ(list.find("sudo")->package, "-");
    // Lookup is by program name and minds case: xvfb is the package of Xvfb, not a program in the
    // list.
    EXPECT_EQ(list.find("xvfb"), nullptr);
    ASSERT_EQ(list.selfStarters.size(), 2u);
    EXPECT_EQ(list.selfStarters[0].programs, (Names{"ping", "xdg-open"}));
    // A source line without programs still makes an entry, with an empty list.
    EXPECT_TRUE(list.selfStarters[1].programs.empty());
    ASSERT_EQ(list.problems.size(), 2u);
    // Comment lines count too, so the number matches the line in the text.
    EXPECT_NE(list.problems[0].find("line 7"), std::string::npos) << list.problems[0];
    EXPECT_NE(list.problems[1].find("twice"), std::string::npos) << list.problems[1];
}

TEST(ProgramList, AnUnlistedProgramFailsTheTestThatStartsIt)
{
    std::vector<std::string> reports;
    // Reports are collected here in place of the handler that was set before, so that the
    // deliberate misses below do not fail this test.
    const auto previous = testsupport::setPeerFailureHandler([&](const std::string& text) { reports.push_back(text); });
    testsupport::checkProgramsListed({"ip", "netns", "exec", "x", "lumacast-unlisted-tool", "-v"});
    EXPECT_FALSE(testsupport::toolAvailable("lumacast-unlisted-other"));
    testsupport::checkShellCommandListed("sleep 1 | lumacast-unlisted-third");
    testsupport::checkProgramsListed({"sleep", "1"});  // listed
    testsupport::checkProgramsListed({"ip", "netns", "exec", "x", "lumacast-unlisted-tool"});  // told once
    // Restored before the ASSERT below, which would leave the test early on failure. The handler
    // holds a reference to the local reports and must not stay set once that is gone.
    testsupport::setPeerFailureHandler(previous);
    // Five calls give three reports: listed names such as ip and sleep give none, and the repeated
    // tool is not reported again.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NE(reports[0].find("\"lumacast-unlisted-tool\""), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("programs.list"), std::string::npos) << reports[0];
    EXPECT_NE(reports[1].find("\"lumacast-unlisted-other\""), std::string::npos) << reports[1];
    EXPECT_NE(reports[2].find("\"lumacast-unlisted-third\""), std::string::npos) << reports[2];
}

TEST(AptClosure, FirstAlternativesVirtualsAndPreDepends)
{
    // A package name starts at the margin with its dependencies indented below it. The bar in "
    // |Depends" joins that line to the next as alternatives, and names indented further are
    // providers of the name above.
    const std::string output =
        "app\n"
        " |Depends: libfirst\n"
        "  Depends: libsecond\n"
        "  Depends: <virtual-thing>\n"
        "    provider-a\n"
        "    provider-b\n"
        "  PreDepends: early\n"
        "  Depends: make\n"
        "    make-guile\n"
        "libfirst\n"
        "  Depends: libc6\n"
        "libsecond\n"
        "  Depends: unreached\n"
        "provider-a\n"
        "provider-b\n"
        "early\n"
        "make\n"
        "make-guile\n"
        "  Depends: guile\n"
        "libc6\n"
        "other\n"
        "  Depends: never\n"
        "<virtual-thing>\n";
    // The first alternative wins, so libsecond and its dependency unreached stay out. The virtual
    // name is replaced by both of its providers. make has an entry of its own, so its provider
    // make-guile is not taken and guile is not reached. Nothing leads from app to other.
    EXPECT_EQ(deps::closureOf(output, {"app"}),
              (std::set<std::string>{"app", "libfirst", "libc6", "provider-a", "provider-b", "early", "make"}));
}

}  // namespace

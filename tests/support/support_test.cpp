// The test support keeps the machine clean: peers end with their group and
// with the test process, folders go with their owner, waits are bounded.
#include "support/support.h"
#include "support/owner_tag.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <thread>

namespace {

using namespace testsupport;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// True while the process exists and is not a zombie.
bool alive(pid_t pid)
{
    // The name in parentheses may itself hold spaces or ')', so the last ')' counts; the state
    // letter stands two places on. In "12 (sh) S 1" the ')' is at 6 and the 'S' at 8. Text without
    // a ')' counts as not alive.
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

// Used for processes this test did not start itself and so cannot reap. One that has died but
// still waits for its parent counts as gone.
bool goneWithin(pid_t pid, std::chrono::milliseconds limit)
{
    return waitUntil([&] { return !alive(pid); }, limit);
}

// An environment variable set (or, with nullptr, unset) while it lives.
class EnvOverride {
public:
    // Changes the environment of the whole process, so peers started meanwhile may see it too.
    // Overrides nest: each puts back what it found, in reverse order of declaration.
    EnvOverride(const char* name, const char* value) : name_(name)
    {
        // Copied into a string at once, because the setenv below may invalidate the pointer getenv
        // gave.
        if (const char* old = std::getenv(name))
            old_ = old, hadOld_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvOverride()
    {
        // The flag tells a variable that was set but empty from one that was not set; the empty
        // old_ alone could not.
        if (hadOld_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

// $TMPDIR pointed elsewhere while it lives.
class TmpdirOverride : public EnvOverride {
public:
    explicit TmpdirOverride(const std::string& path) : EnvOverride("TMPDIR", path.c_str()) {}
};

// The failures of checked peers, collected instead of failing the test.
class CollectedPeerFailures {
public:
    // Declare it before the peers it watches: a peer is also checked in its destructor, and that
    // report must still arrive here.
    CollectedPeerFailures()
    {
        // The handler holds this object's address, so the object has to stay where it is until its
        // destructor puts the previous handler back.
        previous_ = setPeerFailureHandler([this](const std::string& text) { texts.push_back(text); });
    }
    ~CollectedPeerFailures() { setPeerFailureHandler(previous_); }
    std::vector<std::string> texts;

private:
    PeerFailureHandler previous_;
};

TEST(PeerProcess, StopEndsWhatThePeerForked)
{
    ScratchDir dir("support");
    // The shell writes the PID of its background sleep and then waits, so the group holds two
    // processes when it is stopped.
    PeerProcess peer({"sh", "-c", "sleep 600 & echo $! > " + dir.file("child") + "; wait"});
    ASSERT_TRUE(peer.started()) << peer.error();
    // Waits for content, not for the file: the shell's redirection creates it empty before echo
    // writes the number.
    ASSERT_TRUE(waitUntil([&] { return !readFile(dir.file("child")).empty(); }, 10s, &peer));
    const pid_t child = std::stoi(readFile(dir.file("child")));
    EXPECT_TRUE(peer.running());
    // An end by signal is given as 128 plus its number, as shells do: 128 + 15 = 143 here.
    EXPECT_EQ(peer.stop(), 128 + SIGTERM);
    EXPECT_FALSE(peer.running());
    // The sleep is the shell's child, so stop() has no exit code for it; /proc shows whether the
    // signal to the group reached it.
    EXPECT_TRUE(goneWithin(child, 5s));
}

TEST(PeerProcess, ExitCodesAndBoundedWaits)
{
    PeerProcess quick({"sh", "-c", "exit 7"});
    EXPECT_EQ(quick.wait(10s), 7);
    EXPECT_EQ(quick.stop(), 7) << "stopping an ended peer keeps its code";

    PeerProcess slow({"sleep", "600"});
    const auto before = Clock::now();
    // A wait that runs out leaves the peer running, and slow's destructor ends it.
    EXPECT_EQ(slow.wait(50ms), PeerProcess::kStillRunning);
    EXPECT_LT(Clock::now() - before, 5s);

    // A peer that ignores SIGTERM is killed after the grace period.
    PeerOptions unchecked;
    // The forced kill below is what this case is after, so it must not count as a bad end.
    unchecked.checkEnd = false;
    PeerProcess stubborn({"sh", "-c", "trap '' TERM; while :; do sleep 1; done"}, unchecked);
    // Signal n is bit n - 1 of the mask, so SIGTERM (15) is bit 14, 0x4000. Until the shell has
    // set its trap, SIGTERM would simply end it and the grace period would go untested.
    ASSERT_TRUE(waitUntil([&] { return readFile("/proc/" + std::to_string(stubborn.pid()) + "/status")
                                           .find("SigIgn:\t0000000000004000") != std::string::npos; },
                          10s));
    EXPECT_EQ(stubborn.stop(200ms), 128 + SIGKILL);
}

// A peer the test stops must have ended as it should: a crash, an exit code
// it was not allowed, a hang at its end or a sanitizer report in its logs
// fails the test instead of staying in a log nobody reads.
TEST(PeerProcess, AnEndTheTestDidNotAskForIsReported)
{
    ScratchDir dir("support");
    const std::string ignoreTerm = "trap '' TERM; echo up; while :; do sleep 1; done";
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        std::string problem;  // empty: a clean end
        std::set<int> cleanExitCodes{0};
        std::chrono::milliseconds grace = 10s;
    };
    // A problem is a part of the expected failure text. Cases that leave out the last members get
    // the defaults: only exit code 0 allowed, and 10 s of grace.
    const std::vector<Case> cases = {
        {"ended by our SIGTERM", {"sleep", "600"}, ""},
        {"handles SIGTERM and exits 0", {"sh", "-c", "trap 'exit 0' TERM; echo up; while :; do sleep 1; done"}, ""},
        {"exits with a code of its own", {"sh", "-c", "exit 3"}, "exited with 3"},
        {"an allowed code", {"sh", "-c", "exit 3"}, "", {0, 3}},
        {"crashes", {"sh", "-c", "kill -SEGV $$"}, "ended by signal 11"},
        {"hangs at its end", {"sh", "-c", ignoreTerm}, "still running 300 ms after SIGTERM (killed)", {0}, 300ms},
        {"a sanitizer report", {"sh", "-c", "echo '==7==ERROR: AddressSanitizer: heap-use-after-free'; echo '#0 f'"},
         "a sanitizer report in"},
        {"a runtime error", {"sh", "-c", "echo 'x.cpp:3:9: runtime error: signed integer overflow' >&2"},
         "a sanitizer report in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollectedPeerFailures failures;
        PeerOptions options;
        options.logPath = dir.file(std::string(c.name) + ".log");
        options.cleanExitCodes = c.cleanExitCodes;
        {
            PeerProcess peer(c.argv, options);
            ASSERT_TRUE(peer.started()) << peer.error();
            // Scripts that print "up" do so after setting their trap, so once the line is there
            // SIGTERM meets the trap. Stopping earlier would end the shell by the signal's default
            // action.
            if (c.argv[0] == "sh" && c.argv[2].find("echo up") != std::string::npos) {
                ASSERT_TRUE(waitForLine(options.logPath, "up", 10s, &peer));
            } else if (c.argv[0] == "sh") {
                // These scripts end by themselves. They must be done before stop(), or its SIGTERM
                // could take the place of the exit code or the crash under test. The peer is not
                // passed to the wait, since its end is the condition.
                ASSERT_TRUE(waitUntil([&] { return !peer.running(); }, 10s));
            }
            // Only the hanging case shortens the grace, to 300 ms, and that number appears in the
            // text it expects.
            peer.stop(c.grace);
            EXPECT_EQ(peer.endProblem().empty(), c.problem.empty()) << peer.endProblem();
        }
        // Looked at after the peer's block has closed, so that a report from its destructor would
        // be counted too.
        if (c.problem.empty()) {
            EXPECT_TRUE(failures.texts.empty()) << failures.texts.front();
        } else {
            // Exactly one: stop() and the destructor after it must not both report the same end.
            ASSERT_EQ(failures.texts.size(), 1u);
            EXPECT_NE(failures.texts[0].find(c.problem), std::string::npos) << failures.texts[0];
            EXPECT_NE(failures.texts[0].find(options.logPath), std::string::npos) << "names the log";
        }
    }
}

TEST(PeerProcess, SignalsTheTestSentAndAnAskedForEndAreClean)
{
    ScratchDir dir("support");
    CollectedPeerFailures failures;
    PeerProcess killed({"sleep", "600"});
    // Sent through the peer and not with kill(), so that the peer knows the signal was the test's
    // own and does not call the end a crash.
    killed.sendSignal(SIGKILL);
    EXPECT_EQ(killed.stop(), 128 + SIGKILL);

    PeerOptions options;
    options.stdinPipe = true;
    options.logPath = dir.file("cat.log");
    options.errorLogPath = dir.file("cat.err");
    PeerProcess reader({"sh", "-c", "cat; echo err >&2"}, options);
    ASSERT_TRUE(reader.writeStdin("out\n"));
    // cat reads until end of input, so the shell gets to its echo, and to its exit, only once the
    // pipe is closed.
    reader.closeStdin();
    EXPECT_EQ(reader.finish(10s), 0);
    // With errorLogPath set, the two streams go to separate files.
    EXPECT_EQ(readFile(dir.file("cat.log")), "out\n");
    EXPECT_EQ(readFile(dir.file("cat.err")), "err\n");
    EXPECT_TRUE(failures.texts.empty()) << failures.texts.front();
}

// A real sanitizer report: the probe halts itself under the sanitizer it
// was built with, and its end and report are both seen.
TEST(PeerProcess, ASanitizedPeerThatHaltedIsReportedWithItsReport)
{
    ScratchDir dir("support");
    CollectedPeerFailures failures;
    PeerOptions options;
    // The probe's own scratch folder then lies inside dir and goes with it. The sanitizer options
    // make ThreadSanitizer stop at its first race instead of running on, and turn off the leak
    // check.
    options.env = {{"TMPDIR", dir.path()},
                   {"TSAN_OPTIONS", "halt_on_error=1:report_signal_unsafe=0"},
                   {"ASAN_OPTIONS", "detect_leaks=0"}};
    options.logPath = dir.file("probe.log");
    PeerProcess probe({LUMACAST_BINARY_DIR "/tests/support/support_probe", "halt"}, options);
    ASSERT_TRUE(probe.started()) << probe.error();
    const int code = probe.finish(60s);
    // The probe leaves with 3 when nothing halted it within its 5 s.
    if (code == 3)
        GTEST_SKIP() << "built without a sanitizer";
    // The exit code and the report in the log come together as one failure, not two.
    ASSERT_EQ(failures.texts.size(), 1u);
    EXPECT_NE(failures.texts[0].find("a sanitizer report in " + options.logPath), std::string::npos)
        << failures.texts[0];
    EXPECT_NE(failures.texts[0].find("Sanitizer"), std::string::npos) << failures.texts[0];
}

TEST(PeerProcess, AProgramThatCannotRunIsNotStarted)
{
    PeerProcess missing({"lumacast-no-such-program"});
    EXPECT_FALSE(missing.started());
    EXPECT_NE(missing.error().find("not on PATH"), std::string::npos) << missing.error();
    EXPECT_FALSE(missing.running());
    EXPECT_FALSE(toolAvailable("lumacast-no-such-program"));
    EXPECT_TRUE(toolAvailable("sh"));
}

TEST(PeerProcess, HoldsNoneOfTheTestsDescriptors)
{
    ScratchDir dir("support");
    // A socket made without close-on-exec, as some libraries do.
    const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    // Numbers 0 to 2 are the peer's own standard streams and would be in its list anyway, so only
    // a higher number can show an inherited descriptor.
    ASSERT_GE(socketFd, 3);
    PeerOptions options;
    options.logPath = dir.file("fds.log");
    // $$ is the shell's PID, also when ls reads it, so the list shows what the peer itself holds.
    PeerProcess peer({"sh", "-c", "ls /proc/$$/fd"}, options);
    EXPECT_EQ(peer.wait(10s), 0);
    // Kept open until the peer has ended; closed earlier, it could be missing from the list for
    // that reason alone.
    close(socketFd);
    std::istringstream listed(readFile(dir.file("fds.log")));
    for (std::string fd; listed >> fd;)
        EXPECT_NE(fd, std::to_string(socketFd));
}

TEST(PeerProcess, EnvironmentAndStdinPipe)
{
    ScratchDir dir("support");
    PeerOptions options;
    options.env = {{"LUMACAST_PROBE", "seen"}};
    options.logPath = dir.file("out.log");
    options.stdinPipe = true;
    // One line of output shows both ways in: the first word comes from the environment, the second
    // from stdin.
    PeerProcess peer({"sh", "-c", "read line; echo \"$LUMACAST_PROBE $line\""}, options);
    ASSERT_GE(peer.stdinFd(), 0);
    ASSERT_TRUE(peer.writeStdin("hello\n"));
    // The reader has to be gone before the second write, which would otherwise just fill the pipe
    // and succeed.
    EXPECT_EQ(peer.wait(10s), 0);
    EXPECT_EQ(readFile(dir.file("out.log")), "seen hello\n");
    // The program has ended and its end of the pipe is closed: the write
    // fails, and the broken pipe does not end this process.
    EXPECT_FALSE(peer.writeStdin("again\n"));
}

// A test process killed outright (a ctest time-out, ^C, a crash) runs no
// destructors: its peers go with it, and the next test run sweeps its folder.
TEST(CutShort, PeersDieWithTheTestProcessAndItsFolderIsSwept)
{
    ScratchDir root("support");
    PeerOptions options;
    // An empty value counts as not set, so the probe makes a folder that can be swept even when
    // this run keeps its own.
    options.env = {{"TMPDIR", root.path()}, {"LUMACAST_KEEP_SCRATCH", ""}};
    options.logPath = root.file("probe.log");
    PeerProcess probe({LUMACAST_BINARY_DIR "/tests/support/support_probe"}, options);
    ASSERT_TRUE(probe.started()) << probe.error();
    // The space stands between the folder and the PID, so seeing it means the probe has its folder
    // and has started its peer.
    ASSERT_TRUE(waitForLine(root.file("probe.log"), " ", 20s, &probe));
    std::string folder;
    pid_t peer = -1;
    std::istringstream(readFile(root.file("probe.log"))) >> folder >> peer;
    ASSERT_EQ(folder.rfind(root.path() + "/lumacast.", 0), 0u) << folder;
    ASSERT_TRUE(alive(peer));

    // SIGKILL cannot be caught, so neither destructors nor clean-up handlers run in the probe.
    // What ends its peer has to come from outside it.
    kill(probe.pid(), SIGKILL);
    // The sweep below takes a folder only when its owner is gone, so the probe's end is awaited
    // first.
    EXPECT_EQ(probe.wait(10s), 128 + SIGKILL);
    EXPECT_TRUE(goneWithin(peer, 10s)) << "the peer outlived its test process";
    EXPECT_TRUE(fs::exists(folder));
    // One folder only: probe.log lies in root too, but lacks the prefix.
    EXPECT_EQ(sweepStaleScratch(root.path()), 1);
    EXPECT_FALSE(fs::exists(folder));
}

// A sanitizer halting the test (a race under TSan, an overflow under ASan)
// skips the destructors too; the peer and the folder go at once.
TEST(CutShort, ASanitizerHaltCleansUp)
{
    ScratchDir root("support");
    PeerOptions options;
    options.env = {{"TMPDIR", root.path()},
                   {"LUMACAST_KEEP_SCRATCH", ""},
                   {"TSAN_OPTIONS", "halt_on_error=1:report_signal_unsafe=0"},
                   {"ASAN_OPTIONS", "detect_leaks=0"}};
    options.logPath = root.file("probe.log");
    PeerProcess probe({LUMACAST_BINARY_DIR "/tests/support/support_probe", "halt"}, options);
    ASSERT_TRUE(probe.started()) << probe.error();
    // The probe's nonzero end is expected here; what counts is what it leaves behind.
    const int code = probe.wait(60s);
    if (code == 3)
        GTEST_SKIP() << "built without a sanitizer";
    EXPECT_NE(code, 0);
    std::string folder;
    pid_t peer = -1;
    // The probe flushes this line before it halts, so the folder and PID are the first words of
    // the log, ahead of any sanitizer report.
    std::istringstream(readFile(root.file("probe.log"))) >> folder >> peer;
    // Also catches a log that could not be parsed, which leaves peer at -1 or 0.
    ASSERT_GT(peer, 0) << readFile(root.file("probe.log"));
    EXPECT_TRUE(goneWithin(peer, 10s));
    // No sweep runs in this test, so only the halting process can have removed it.
    EXPECT_FALSE(fs::exists(folder)) << "removed before the process ended";
}

TEST(ScratchDir, LivesUnderTmpdirAndGoesWithItsContent)
{
    ScratchDir outer("support");
    std::string inner;
    {
        // Has to come before dir: the constructor decides on keeping once, and a kept folder would
        // have another prefix and outlive the block.
        EnvOverride notKept("LUMACAST_KEEP_SCRATCH", nullptr);
        TmpdirOverride tmpdir(outer.path());
        ScratchDir dir("support");
        inner = dir.path();
        // rfind with position 0 matches only at the start, so this is a prefix check; the random
        // end of the name is left open.
        EXPECT_EQ(inner.rfind(outer.path() + "/lumacast." + ownerTag() + ".support.", 0), 0u) << inner;
        ASSERT_TRUE(writeFile(dir.file("a"), "x"));
        // Nested folders show that the removal is recursive.
        fs::create_directories(dir.file("b/c"));
    }
    EXPECT_FALSE(fs::exists(inner));
}

TEST(ScratchDir, TheSweepTakesOnlyTheFoldersOfDeadOwners)
{
    ScratchDir root("support");
    const std::string pid = std::to_string(getpid());
    const std::vector<std::pair<std::string, bool>> cases = {
        {"lumacast." + ownerTag() + ".mine.000001", true},          // running: stays
        {"lumacast.999999999-12.gone.000002", false},               // no such process
        {"lumacast." + pid + "-1.reused.000003", false},            // the PID now names another process
        {"lumacast.malformed", true},                               // no owner tag: left alone
        {"lumacast-kept.999999999-12.kept.000005", true},           // kept for a look: never swept
        {"unrelated." + pid + "-1.x.000004", true},                 // not ours
    };
    for (const auto& [name, stays] : cases)
        fs::create_directories(root.file(name) + "/inside");
    // The two are "gone" and "reused". In "lumacast.999999999-12.gone.000002" the tag runs from 9
    // up to the '.' at 21, giving "999999999-12". "lumacast.malformed" has no second '.', so it is
    // passed over before any owner is looked up.
    EXPECT_EQ(sweepStaleScratch(root.path()), 2);
    for (const auto& [name, stays] : cases)
        EXPECT_EQ(fs::exists(root.file(name)), stays) << name;
    EXPECT_TRUE(ownerAlive(ownerTag()));
    // Text that is not a number, a dash and a number names no running owner.
    EXPECT_FALSE(ownerAlive("1x-2"));
    EXPECT_FALSE(ownerAlive(""));
}

// LUMACAST_KEEP_SCRATCH=1: the folder stays after its owner ended, and no
// other test process of the run sweeps it (even when its owner was killed).
TEST(ScratchDir, AKeptFolderOutlivesItsOwnerAndEverySweep)
{
    // Made before the overrides, so root itself follows the setting of the run and not the one
    // under test.
    ScratchDir root("support");
    std::string kept;
    {
        TmpdirOverride tmpdir(root.path());
        EnvOverride keep("LUMACAST_KEEP_SCRATCH", "1");
        ScratchDir dir("support");
        kept = dir.path();
        EXPECT_EQ(kept.rfind(root.path() + "/lumacast-kept." + ownerTag() + ".support.", 0), 0u) << kept;
        ASSERT_TRUE(writeFile(dir.file("peer.log"), "x"));
    }
    // dir has been destroyed by now, yet its content is still there.
    EXPECT_TRUE(fs::exists(kept + "/peer.log"));

    PeerOptions options;
    options.env = {{"TMPDIR", root.path()}, {"LUMACAST_KEEP_SCRATCH", "1"}};
    options.logPath = root.file("probe.log");
    PeerProcess probe({LUMACAST_BINARY_DIR "/tests/support/support_probe"}, options);
    ASSERT_TRUE(probe.started()) << probe.error();
    ASSERT_TRUE(waitForLine(root.file("probe.log"), " ", 20s, &probe));
    std::string folder;
    std::istringstream(readFile(root.file("probe.log"))) >> folder;
    probe.sendSignal(SIGKILL);
    EXPECT_EQ(probe.stop(), 128 + SIGKILL);
    // Both kept folders have owners that matter little here: one is still running, the other was
    // killed, and the prefix rules out both before the owner is asked about.
    EXPECT_EQ(sweepStaleScratch(root.path()), 0);
    EXPECT_TRUE(fs::exists(folder)) << folder;
    // When the whole run keeps its folders, root stays as well, so these two are removed by hand.
    fs::remove_all(kept);
    fs::remove_all(folder);
}

TEST(Readiness, AUnixSocketIsConnectedOnceItsOwnerListens)
{
    ScratchDir dir("support");
    const std::string path = dir.file("s");
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // address starts zeroed and the last byte is never written, so the path is always terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Bound (the file exists) but not yet listening: a connect is refused.
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // With no time left it still tries twice and gives up, closing its refused sockets.
    EXPECT_EQ(connectUnixSocket(path, 0ms), -1);
    std::thread late([&] {
        std::this_thread::sleep_for(100ms);
        // From here the kernel completes connects into the backlog by itself, so no accept is
        // needed for the client to succeed.
        listen(server, 1);
    });
    const int fd = connectUnixSocket(path, 10s);
    // Joined before any check and before server is closed: the thread still uses that descriptor,
    // and leaving the test with it unjoined would end the process.
    late.join();
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        close(fd);
    close(server);
}

TEST(Readiness, WaitsEndEarlyWhenThePeerHasEnded)
{
    ScratchDir dir("support");
    PeerOptions options;
    options.logPath = dir.file("log");
    PeerProcess peer({"sh", "-c", "echo starting"}, options);
    const auto before = Clock::now();
    EXPECT_FALSE(waitForLine(dir.file("log"), "ready", 60s, &peer));
    // The peer has ended by now, so this gives up after two refused connects.
    EXPECT_FALSE(waitForTcpPort(1, 60s, &peer));
    // Far below the 60 s either wait could take, so passing means the peer's end cut them short
    // and not the bound.
    EXPECT_LT(Clock::now() - before, 20s);
    // Without a peer and without time, a line that is already there is still found; part of it is
    // enough.
    EXPECT_TRUE(waitForLine(dir.file("log"), "start", 0ms));

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // 3 bytes for "12" and its LF, 7 for "partial". The second read gets those 7 but no LF, and
    // since fds[1] stays open it ends by time-out, not by end of input.
    ASSERT_EQ(write(fds[1], "12\npartial", 10), 10);
    EXPECT_EQ(readLine(fds[0], 1s), "12");
    EXPECT_EQ(readLine(fds[0], 50ms), "") << "no end of line within the bound";
    close(fds[0]);
    close(fds[1]);
}

TEST(RunTool, CollectsOutputAndKillsWhatRunsTooLong)
{
    const RunResult r = runTool({"sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");

    const auto before = Clock::now();
    const RunResult slow = runTool({"sh", "-c", "echo begun; sleep 600"}, 300ms);
    // A tool that was cut off has no exit code, so it gives -1, but what it printed until then is
    // kept.
    EXPECT_TRUE(slow.timedOut);
    EXPECT_EQ(slow.exitCode, -1);
    EXPECT_EQ(slow.out, "begun\n");
    EXPECT_LT(Clock::now() - before, 10s);

    // A helper left behind holding the output does not hold the caller.
    const auto start = Clock::now();
    // The sleep inherits the shell's output and keeps it open for 600 s. Waiting for end of output
    // would run into the 60 s limit; the shell's own exit has to be enough.
    const RunResult left = runTool({"sh", "-c", "sleep 600 & echo done"}, 60s);
    EXPECT_EQ(left.exitCode, 0);
    EXPECT_EQ(left.out, "done\n");
    EXPECT_LT(Clock::now() - start, 20s);

    std::string output;
    // Unlike runTool, both streams land in the one string, in the order written.
    EXPECT_EQ(runCommand({"sh", "-c", "echo a; echo b >&2"}, &output), 0);
    EXPECT_EQ(output, "a\nb\n");
}

TEST(NetnsLab, NamesCarryTheOwnerAndStaleOnesAreSwept)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "network namespaces need root";
    // Linux PIDs stay far below 999999999, so this owner cannot be running.
    const std::string stale = "lmc.999999999-12.0c";
    ASSERT_EQ(runCommand({"ip", "netns", "add", stale}), 0);
    sweepStaleNamespaces();  // (a test process starting meanwhile may sweep it first)
    // Checks the name and not a count, since another test process may have done the removal.
    EXPECT_FALSE(fs::exists("/run/netns/" + stale));

    std::string client;
    pid_t sleeper = -1;
    // Declared outside the block, so it is still there when the lab removes its own folder inside
    // it.
    ScratchDir tmpdir("support");
    {
        TmpdirOverride override(tmpdir.path());
        EnvOverride notKept("LUMACAST_KEEP_SCRATCH", nullptr);
        NetnsLab lab(1);
        ASSERT_EQ(lab.skipReason(), "");
        // Copied, because the name is needed after the lab has gone.
        client = lab.client();
        EXPECT_EQ(client.rfind("lmc." + ownerTag() + ".", 0), 0u) << client;
        EXPECT_TRUE(fs::exists("/run/netns/" + lab.receiver(1)));
        EXPECT_EQ(lab.dir().rfind(tmpdir.path() + "/lumacast.", 0), 0u) << "its folder honours TMPDIR";
        // A peer inside sees the receiver's address through the veth pair.
        PeerProcess& peer = lab.spawn(lab.client(), {"sh", "-c", "ip -4 route get " + NetnsLab::receiverAddress(1) +
                                                                   "; exec sleep 600"},
                                      "peer.log");
        // The route's output names the interface it leaves by, so this line shows that the address
        // is reached over the veth pair.
        EXPECT_TRUE(waitForLine(lab.dir() + "/peer.log", "dev " + NetnsLab::clientInterface(1), 10s, &peer))
            << readFile(lab.dir() + "/peer.log");
        // The shell execs sleep, so this PID is the sleep itself and not a shell in front of it.
        sleeper = peer.pid();
    }
    EXPECT_FALSE(fs::exists("/run/netns/" + client));
    EXPECT_FALSE(alive(sleeper)) << "stopped with the lab";
}

}  // namespace

// The single-instance relay between real processes (the probe plays the
// program): forwarding a second start's command, ending the first, taking
// over after a crash, malformed records sent with socat, and other users.

#include "app/command_line_parser.h"
#include "app/ipc_for_command_line.h"
#include "app/single_instance.h"
#include "app/support/app_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace app_test;
using namespace std::chrono_literals;
using testsupport::PeerOptions;
using testsupport::PeerProcess;
using testsupport::readFile;
using testsupport::waitForLine;
using testsupport::waitUntil;

// A first instance of the probe, its output in a log file.
struct FirstInstance {
    // Held by reference, so the ScratchHome must outlive this struct; the tests declare it first
    // for that reason.
    const ScratchHome& home;
    std::string log;
    std::unique_ptr<PeerProcess> process;

    FirstInstance(const ScratchHome& h, const std::string& name, const std::vector<std::string>& arguments = {},
                  const std::vector<std::string>& prefix = {})
        : home(h), log(h.file(name + ".log"))
    {
        PeerOptions options;
        options.env = home.environment();
        options.env["QT_QPA_PLATFORM"] = "offscreen";
        options.env["PROBE_RUNTIME_FOLDER"] = home.runtimeFolder();
        options.logPath = log;
        // The prefix goes ahead of the probe's path, so the probe can be started through a
        // wrapping command.
        std::vector<std::string> argv = prefix;
        argv.push_back(probePath());
        argv.push_back("instance");
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        process = std::make_unique<PeerProcess>(argv, options);
    }
    // True once the probe has logged its "listening " line. Tests wait for this before they touch
    // the socket, since a record sent sooner would find nobody there.
    bool listening() { return process->started() && waitForLine(log, "listening ", 30s, process.get()); }
    bool said(const std::string& line, std::chrono::milliseconds limit = 20s)
    {
        return waitForLine(log, line, limit, process.get());
    }
    // Returns what follows "call " on each such line, in log order. It reads the log as it stands,
    // so wait with said() for the last expected call before comparing the whole list.
    std::vector<std::string> calls() { return linesStartingWith(readFile(log), "call "); }
};

// Runs the probe in the same "instance" mode as FirstInstance and with the same runtime folder.
// What makes it the second is that the folder's mark is already held. It returns once that process
// has ended, with its exit code and output.
testsupport::RunResult secondStart(const ScratchHome& home, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{"instance"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProbe(home, argv, {{"PROBE_RUNTIME_FOLDER", home.runtimeFolder()}});
}

std::string socketPath(const ScratchHome& home) { return home.runtimeFolder() + "/LumacastIPC"; }

// socat sends the file's bytes to the relay and closes.
int sendWithSocat(const std::string& file, const std::string& socket, const std::vector<std::string>& prefix = {})
{
    // With -u socat copies one way, from the file to the socket. The prefix lets the same command
    // run as another user, and the result is the command's exit status, 0 on success.
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {"socat", "-u", "OPEN:" + file, "UNIX-CONNECT:" + socket});
    return testsupport::runCommand(argv, nullptr, 20s);
}

// Builds the bytes of a well-formed record with the program's own parser, so the tests need not
// spell out the layout. The record is 1160 bytes long, and the tests cut, extend and overwrite it
// on that assumption.
QByteArray recordOf(const std::vector<std::string>& arguments)
{
    // The parser takes a main()-style array, so a program name fills slot 0. The other pointers
    // borrow from the caller's strings, which stay alive through the call.
    std::vector<const char*> argv{"lumacast"};
    for (const std::string& a : arguments)
        argv.push_back(a.c_str());
    CCommandLineParser parser;
    // A result of 0 from the first pass leads to a second one with the last flag set; the record
    // is then taken from the same parser object.
    if (parser.Parse(argv.data(), static_cast<int>(argv.size()), false) == 0)
        parser.Parse(argv.data(), static_cast<int>(argv.size()), true);
    CCommandLineParser::SParserData record;
    parser.GetParserData(&record);
    return CCommandLineParser::toBytes(record);
}

TEST(Relay, SecondStartForwardsItsCommandAndEndsAtOnce)
{
    ScratchHome home;
    FirstInstance first(home, "first");
    ASSERT_TRUE(first.listening()) << readFile(first.log);
    EXPECT_EQ(fileMode(socketPath(home)), 0600);

    const auto second = secondStart(home, {"-F", "-IP", "127.0.0.5"});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    // linesStartingWith strips the prefix, so a line that is exactly "sent" comes back as one
    // empty string. An empty list would mean that nothing was sent.
    EXPECT_EQ(linesStartingWith(second.out, "sent"), std::vector<std::string>{""});
    const auto elapsed = linesStartingWith(second.out, "second elapsed-ms ");
    // Must be an ASSERT, because the next check indexes the first element.
    ASSERT_EQ(elapsed.size(), 1u);
    EXPECT_LT(std::stoi(elapsed[0]), 1000) << "the second start ends within a second of its start";

    // startMirroring is the last call expected from -F, so once it is logged the ones before it
    // are there too and the exact comparison below cannot run too early.
    ASSERT_TRUE(first.said("call startMirroring 127.0.0.5")) << readFile(first.log);
    EXPECT_EQ(first.calls(), (std::vector<std::string>{"setUserName probe-user", "loginByIP 127.0.0.5 code-length 0",
                                                       "setLayoutType 512", "startMirroring 127.0.0.5"}));

    // Pause and resume through two more starts; without arguments nothing is sent.
    EXPECT_EQ(secondStart(home, {"-P"}).exitCode, 0);
    ASSERT_TRUE(first.said("call pauseMirroring 127.0.0.5"));
    EXPECT_EQ(secondStart(home, {"-p"}).exitCode, 0);
    ASSERT_TRUE(first.said("call resumeMirroring 127.0.0.5"));
    // Exit code 0 alone would not tell this case from a forwarded one, so the missing "sent" line
    // is checked as well.
    const auto nothing = secondStart(home, {});
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_TRUE(linesStartingWith(nothing.out, "sent").empty());

    // -X ends the first instance with exit code 0.
    EXPECT_EQ(secondStart(home, {"-X"}).exitCode, 0);
    // Waiting for the exit first means the log is complete when the calls are read.
    EXPECT_EQ(first.process->wait(20s), 0) << readFile(first.log);
    const auto calls = first.calls();
    // Guards the size() - 2 index below, which would wrap around on an unsigned size with fewer
    // than two calls.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "logoutAll");
    EXPECT_EQ(calls.back(), "quit 0");
}

TEST(Relay, TheFirstInstanceCarriesOutItsOwnCommandLine)
{
    ScratchHome home;
    FirstInstance first(home, "own", {"-L", "-IP", "10.1.2.3", "-N", "eve"});
    ASSERT_TRUE(first.listening());
    ASSERT_TRUE(first.said("call loginByIP 10.1.2.3"));
    // The name given by -N replaces the default probe-user, and -L stops after the login: no
    // layout or mirroring call follows, as it does with -F.
    EXPECT_EQ(first.calls(), (std::vector<std::string>{"setUserName eve", "loginByIP 10.1.2.3 code-length 0"}));
}

TEST(Relay, AKilledFirstInstanceIsTakenOverByTheNextStart)
{
    ScratchHome home;
    {
        FirstInstance crashed(home, "crashed");
        ASSERT_TRUE(crashed.listening());
        // SIGKILL cannot be caught, so the probe gets no chance to remove its files. The wait then
        // reports 128 plus the signal number, 137 here.
        ASSERT_EQ(kill(crashed.process->pid(), SIGKILL), 0);
        EXPECT_EQ(crashed.process->wait(20s), 128 + SIGKILL);
    }
    // Its lock and its socket are still there.
    EXPECT_NE(fileMode(socketPath(home)), -1);
    // fileMode gives -1 for a path that does not exist, so any other value means the file was left
    // behind.
    EXPECT_NE(fileMode(home.runtimeFolder() + "/Lumacast_Orlund.lock"), -1);

    FirstInstance next(home, "next");
    // Binding a Unix socket to a path that already exists fails, so reaching "listening" shows
    // that the leftover socket did not stop the new instance.
    ASSERT_TRUE(next.listening()) << readFile(next.log);
    EXPECT_EQ(secondStart(home, {"-L", "-IP", "10.0.0.8"}).exitCode, 0);
    EXPECT_TRUE(next.said("call loginByIP 10.0.0.8"));
}

TEST(Relay, ASecondStartWithNobodyListeningEndsQuietly)
{
    ScratchHome home;
    // This process holds the mark, as a first instance that is still starting.
    SingleInstanceGuard holder(QString::fromStdString(home.runtimeFolder()));
    ASSERT_TRUE(holder.isFirstInstance());
    // The mark is refused even to a second guard within the same process, so it is not merely a
    // check between processes.
    SingleInstanceGuard another(QString::fromStdString(home.runtimeFolder()));
    EXPECT_FALSE(another.isFirstInstance());
    // The mark is held but no socket is served, so the command has nowhere to go. The start must
    // still end with 0 and report "not sent" instead of becoming an instance itself.
    const auto second = secondStart(home, {"-F", "-IP", "127.0.0.5"});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(linesStartingWith(second.out, "not sent"), std::vector<std::string>{""});
}

TEST(Relay, MalformedRecordsAreRefusedAndTheRelayKeepsWorking)
{
    if (!testsupport::toolAvailable("socat"))
        GTEST_SKIP() << "socat is not installed";
    ScratchHome home;
    FirstInstance first(home, "malformed");
    ASSERT_TRUE(first.listening());
    const QByteArray good = recordOf({"-L", "-IP", "10.7.7.7"});
    // Wrong lengths around the valid 1160 bytes: nothing, a fragment, one byte short, one byte
    // over, and 4096 bytes that begin with a complete good record.
    std::vector<std::pair<std::string, QByteArray>> payloads = {
        {"0 bytes", QByteArray()},
        {"10 bytes", good.left(10)},
        {"1159 bytes", good.left(1159)},
        {"1161 bytes", good + 'x'},
        {"4096 bytes", good + QByteArray(4096 - 1160, 'x')},
    };
    // Offset and size of each text field. They lie back to back: 4 + 512 = 516, + 32 = 548, + 64 =
    // 612, + 32 = 644, + 512 = 1156, which leaves four bytes at the end of the 1160.
    for (const auto& [name, offset, size] : {std::tuple<const char*, int, int>{"unterminated FirstArgument", 4, 512},
                                             {"unterminated IP", 516, 32},
                                             {"unterminated Username", 548, 64},
                                             {"unterminated LoginCode", 612, 32},
                                             {"unterminated Filepath", 644, 512}}) {
        // Starts from a fresh copy each time, so one field is broken per payload. Replacing it
        // with as many bytes keeps the length at 1160, so the refusal must come from the missing
        // terminator and not from the size.
        QByteArray record = good;
        record.replace(offset, size, QByteArray(size, 'A'));
        payloads.emplace_back(name, record);
    }
    int refused = 0;
    for (const auto& [name, bytes] : payloads) {
        SCOPED_TRACE(name);
        const std::string file = home.file("payload.bin");
        ASSERT_TRUE(testsupport::writeFile(file, bytes.constData(), static_cast<size_t>(bytes.size())));
        EXPECT_EQ(sendWithSocat(file, socketPath(home)), 0);
        // The log must hold as many "refused " lines as payloads sent so far: one after the first,
        // ten after the last. Waiting here also keeps each payload's refusal from being mistaken
        // for the next one's.
        ++refused;
        EXPECT_TRUE(waitUntil(
            [&] { return linesStartingWith(readFile(first.log), "refused ").size() == static_cast<size_t>(refused); },
            20s, first.process.get()))
            << readFile(first.log);
    }
    // Refusing is not enough: none of the ten may have been logged as a record or led to a call.
    EXPECT_TRUE(linesStartingWith(readFile(first.log), "record").empty());
    EXPECT_TRUE(first.calls().empty());

    // A well-formed record still gets through.
    const std::string file = home.file("good.bin");
    ASSERT_TRUE(testsupport::writeFile(file, good.constData(), static_cast<size_t>(good.size())));
    EXPECT_EQ(sendWithSocat(file, socketPath(home)), 0);
    EXPECT_TRUE(first.said("call loginByIP 10.7.7.7"));
    EXPECT_TRUE(first.process->running());
}

TEST(Relay, SeveralConnectionsAtOnceAreEachReadWhole)
{
    ScratchHome home;
    FirstInstance first(home, "several");
    ASSERT_TRUE(first.listening());
    // A client that connects and then says nothing holds up no one, and is
    // turned away after the read bound.
    const std::string path = socketPath(home);
    // Opened before the others and left idle until the end, so they have to be served while it is
    // still pending.
    const int silent = testsupport::connectUnixSocket(path, 10s);
    ASSERT_GE(silent, 0);
    // Three clients connect before any of them writes; then each writes its
    // record in two pieces.
    std::vector<int> sockets;
    for (int i = 0; i < 3; ++i) {
        const int fd = testsupport::connectUnixSocket(path, 10s);
        ASSERT_GE(fd, 0);
        sockets.push_back(fd);
    }
    std::vector<std::string> records;
    for (int i = 0; i < 3; ++i) {
        const QByteArray record = recordOf({"-L", "-IP", "10.0.0." + std::to_string(i + 1)});
        records.emplace_back(record.constData(), static_cast<size_t>(record.size()));
    }
    // 600 bytes end inside the Username field (548 to 611), so after this loop all three
    // connections hold an incomplete record at the same time.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(write(sockets[i], records[i].data(), 600), 600);
    for (int i = 0; i < 3; ++i) {
        // The remaining 1160 - 600 = 560 bytes. The close that follows marks the end of the record
        // for the relay.
        ASSERT_EQ(write(sockets[i], records[i].data() + 600, records[i].size() - 600), 560);
        close(sockets[i]);
    }
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(first.said("call loginByIP 10.0.0." + std::to_string(i)));
    // Has to come before the wait below, because turning the silent client away logs a line with
    // the same "refused " prefix.
    EXPECT_TRUE(linesStartingWith(readFile(first.log), "refused ").empty());
    // The relay's own read bound plus 20 seconds of slack, so the limit follows the constant if it
    // changes.
    EXPECT_TRUE(first.said("refused the sender kept the connection open",
                           std::chrono::milliseconds(IPCForCommandLine::kReadTimeoutMs) + 20s));
    // Closed only after the refusal is seen; an earlier close would end the connection from this
    // side and the read bound would not be tested.
    close(silent);
}

TEST(Relay, AnotherUserCannotReachIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make and switch to a second user (useradd, runuser)";
    if (!testsupport::toolAvailable("socat") || !testsupport::toolAvailable("runuser"))
        GTEST_SKIP() << "socat or runuser is not installed";
    uid_t uid;
    gid_t gid;
    std::string why;
    // The runuser commands below name the account lumacast-relay, so uid and gid have to be that
    // account's.
    if (!otherUser(&uid, &gid, &why))
        GTEST_SKIP() << why;

    ScratchHome home;
    // The scratch folders must be reachable for the other user's processes.
    chmod(home.root().c_str(), 0755);
    const std::string record = home.file("record.bin");
    const QByteArray bytes = recordOf({"-L", "-IP", "10.9.9.9"});
    ASSERT_TRUE(testsupport::writeFile(record, bytes.constData(), static_cast<size_t>(bytes.size())));
    // Readable for everyone, so that socat's failure under the other user comes from the socket
    // and not from opening the record.
    chmod(record.c_str(), 0644);

    // Root's first instance: the other user does not get through the folder
    // and socket permissions.
    {
        FirstInstance first(home, "root-first");
        ASSERT_TRUE(first.listening());
        EXPECT_NE(sendWithSocat(record, socketPath(home), {"runuser", "-u", "lumacast-relay", "--"}), 0);
        EXPECT_EQ(secondStart(home, {"-X"}).exitCode, 0);
        EXPECT_EQ(first.process->wait(20s), 0);
        EXPECT_TRUE(first.calls() == (std::vector<std::string>{"logoutAll", "quit 0"})) << readFile(first.log);
    }

    // The other user's first instance in its own runtime folder: root passes
    // any permission, and is still turned away by the credential check.
    ASSERT_EQ(chown(home.runtimeFolder().c_str(), uid, gid), 0);
    // These were left by root's instance. They are removed so that the other user's instance
    // creates its own instead of meeting files owned by root.
    for (const char* stale : {"/LumacastIPC", "/Lumacast_Orlund.lock"})
        unlink((home.runtimeFolder() + stale).c_str());
    const std::string log = home.file("other-first.log");
    // Set up by hand instead of through FirstInstance, because HOME is replaced and the log must
    // change owner before the process starts.
    PeerOptions options;
    options.env = home.environment();
    options.env["QT_QPA_PLATFORM"] = "offscreen";
    options.env["PROBE_RUNTIME_FOLDER"] = home.runtimeFolder();
    options.env["HOME"] = "/nonexistent";
    options.logPath = log;
    // The log file is the other user's to write.
    testsupport::writeFile(log, "");
    chown(log.c_str(), uid, gid);
    PeerProcess other({"runuser", "-u", "lumacast-relay", "--", probePath(), "instance"}, options);
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(waitForLine(log, "listening ", 30s, &other)) << readFile(log);
    // socat's own result tells nothing here: the instance may turn the
    // connection away before socat has written all of the record.
    (void)sendWithSocat(record, socketPath(home));
    EXPECT_TRUE(waitForLine(log, "refused connection of another user", 20s, &other)) << readFile(log);
    // The refusal must come before the record is acted on, so the well-formed login has to leave
    // no call.
    EXPECT_TRUE(linesStartingWith(readFile(log), "call ").empty());
}

} // namespace

// The command-line parser, the record's bytes and the carrying out of
// commands, as tables.

#include "app/command_dispatcher.h"
#include "app/command_line_parser.h"
#include "app/support/app_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Record = CCommandLineParser::SParserData;
using app_test::AppLogLines;

// What one simulated start leaves behind. The record is value-initialised, so the comparisons with
// empty fields and with a zero record also hold when GetParserData returns false and fills nothing
// in.
struct Parsed {
    int code = 0;
    bool parsed = false;
    Record record{};
};

// As the start-up does it: the option form, then the START/CLOSE form when
// the first found no command.
Parsed parseLikeStartUp(const std::vector<std::string>& arguments)
{
    // The program path takes index 0, as in a real argv, so {"-L", "-N"} gives a count of 3. The
    // pointers borrow from the caller's strings, which outlive both parses.
    std::vector<const char*> argv{"/usr/bin/lumacast"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    CCommandLineParser parser;
    Parsed result;
    // Both passes use the same parser object, and the last argument selects the form. The second
    // pass runs only when the first returned 0, so its code replaces nothing but a 0. For an empty
    // argument list both passes return 0.
    result.code = parser.Parse(argv.data(), static_cast<int>(argv.size()), false);
    if (result.code == 0)
        result.code = parser.Parse(argv.data(), static_cast<int>(argv.size()), true);
    // Read after the last pass, because it reports what the parser holds by then: false for "-Z",
    // which neither form knows.
    result.parsed = parser.GetParserData(&result.record);
    return result;
}

// The record's texts are arrays of fixed size. strnlen stops at the terminator or at the array's
// end, so a field without a terminator gives a string of full length instead of a read past it.
std::string field(const char* bytes, size_t size) { return std::string(bytes, strnlen(bytes, size)); }

// One row: the arguments after the program path and what both passes must make of them. An empty
// string means that the field must stay empty, not that it goes unchecked.
struct ParseCase {
    std::vector<std::string> arguments;
    int code;
    bool parsed;
    std::string ip, username, loginCode, filepath, first;
    // A sum of bits, one for each option switch. -H adds 1, -UOIP 8 and -WS 16, so "-S -WS -H"
    // gives 17, while -AUDIO and -ALL supply the remaining 6 of 31.
    uint32_t options;
};

// The option form's rules for values. -Q from 1 to 4 adds to -F's base code 2, so "-Q 3" gives 5;
// 0, 7, -1 and a number too large to hold leave 2. " +4x" counts as 4, because a leading blank, a
// sign and trailing letters are tolerated. Repeats differ by option: the first -Q wins, the last
// -IP wins, and -N and -C append, so "alice" and "bob" give "alicebob". After -N the next argument
// is the value even when it looks like an option, as "-IP" does.
TEST(CommandLine, ParseCases)
{
    // START and CLOSE take their values by position: first argument, address, login code, file;
    // what follows is ignored. START shares code 2 with a plain -F, and CLOSE shares 257 with -X.
    // An unknown command such as -Z keeps nothing, not even a well-formed -IP after it.
    const ParseCase cases[] = {
        {{"-f", "-ip", "10.0.0.5", "-q", "3"}, 5, true, "10.0.0.5", "", "", "", "", 0},
        {{"-F", "-Q", "7"}, 2, true, "", "", "", "", "", 0},
        {{"-F", "-Q", "0"}, 2, true, "", "", "", "", "", 0},
        {{"-F", "-Q", "1"}, 3, true, "", "", "", "", "", 0},
        {{"-F", "-Q", "2"}, 4, true, "", "", "", "", "", 0},
        {{"-F", "-Q", "4"}, 6, true, "", "", "", "", "", 0},
        {{"-F", "-Q", " +4x"}, 6, true, "", "", "", "", "", 0},
        {{"-F", "-Q", "-1"}, 2, true, "", "", "", "", "", 0},
        {{"-F", "-Q", "99999999999999999999"}, 2, true, "", "", "", "", "", 0},
        {{"-F", "-Q", "1", "-Q", "2"}, 3, true, "", "", "", "", "", 0},
        {{"-L", "-Q", "3"}, 1, true, "", "", "", "", "", 0},
        {{"-L", "-Q", "-IP", "1.2.3.4"}, 1, true, "1.2.3.4", "", "", "", "", 0},
        {{"-L", "-N", "alice", "-N", "bob"}, 1, true, "", "alicebob", "", "", "", 0},
        {{"-L", "-IP", "1.1.1.1", "-IP", "2.2.2.2"}, 1, true, "2.2.2.2", "", "", "", "", 0},
        {{"-L", "-N"}, 1, true, "", "", "", "", "", 0},
        {{"-L", "-C", "12", "-C", "34", "-IP", "10.1.1.1"}, 1, true, "10.1.1.1", "", "1234", "", "", 0},
        {{"-L", "-N", "-IP"}, 1, true, "", "-IP", "", "", "", 0},
        {{"-L", "stray", "-UNKNOWN", "-FILE", "/tmp/x.txt"}, 1, true, "", "", "", "/tmp/x.txt", "", 0},
        {{"start", "1", "10.0.0.5", "1234", "c:\\x.txt"}, 2, true, "10.0.0.5", "", "1234", "c:\\x.txt", "1", 0},
        {{"START", "1"}, 2, true, "", "", "", "", "1", 0},
        {{"Close"}, 257, true, "", "", "", "", "", 0},
        {{"CLOSE", "a", "b", "c", "d", "e", "f"}, 257, true, "b", "", "c", "d", "a", 0},
        {{"-Z"}, 0, false, "", "", "", "", "", 0},
        {{"-Z", "-IP", "1.2.3.4"}, 0, false, "", "", "", "", "", 0},
        {{}, 0, false, "", "", "", "", "", 0},
        {{"-S", "-WS", "-H"}, 256, true, "", "", "", "", "", 17},
        {{"-s", "-uoip", "-audio", "-all", "-ws", "-h"}, 256, true, "", "", "", "", "", 31},
        {{"-X"}, 257, true, "", "", "", "", "", 0},
        {{"-O"}, 258, true, "", "", "", "", "", 0},
        {{"-P"}, 8, true, "", "", "", "", "", 0},
        {{"-V"}, 7, true, "", "", "", "", "", 0},
    };
    for (const ParseCase& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments)
            line += a + " ";
        // The trace shows the arguments as they would be typed, since the rows have no names of
        // their own.
        SCOPED_TRACE(line);
        const Parsed p = parseLikeStartUp(c.arguments);
        EXPECT_EQ(p.code, c.code);
        EXPECT_EQ(p.parsed, c.parsed);
        // Checked for refused rows as well: their code is 0, so the record's command type must be
        // 0 too.
        EXPECT_EQ(p.record.commandType, static_cast<uint32_t>(c.code));
        EXPECT_EQ(field(p.record.IP, sizeof p.record.IP), c.ip);
        EXPECT_EQ(field(p.record.Username, sizeof p.record.Username), c.username);
        EXPECT_EQ(field(p.record.LoginCode, sizeof p.record.LoginCode), c.loginCode);
        EXPECT_EQ(field(p.record.Filepath, sizeof p.record.Filepath), c.filepath);
        EXPECT_EQ(field(p.record.FirstArgument, sizeof p.record.FirstArgument), c.first);
        EXPECT_EQ(p.record.FunctionOption, c.options);
    }
}

// A last -N has no value to take. The command is still kept, as the table above shows with code 1
// and an empty name, so the log is the one place where the missing name can be noticed.
TEST(CommandLine, MissingUserNameIsLogged)
{
    // The log is shared by the tests of this process. The mark limits the search to lines written
    // from here on, so an earlier parse of the same kind can't satisfy the check.
    const size_t mark = AppLogLines::instance().mark();
    parseLikeStartUp({"-L", "-N"});
    EXPECT_TRUE(AppLogLines::instance().saidSince(mark, "invalid:lack of user name."));
    EXPECT_TRUE(AppLogLines::instance().saidSince(mark, "CCommandLineParser::Parse uiArgc:3"));
}

struct LengthCase {
    const char* what;
    std::vector<std::string> arguments;  // "#N" stands for a value of N letters
    // Stands for three outcomes at once: the parser has a record, the code is not 0, and no line
    // about a dropped command was logged.
    bool kept;
};

// A text must leave room for its terminator, so a field of 32 bytes takes 31 letters, one of 64
// takes 63 and one of 512 takes 511. For the appending options the total counts: 40 and 23 letters
// fit the user name, 40 and 24 don't. One value too long drops the whole command instead of being
// cut. A value no field receives isn't measured, so 9000 letters after -UNKNOWN do no harm.
TEST(CommandLine, ValuesThatDoNotFitTheirFieldDropTheCommand)
{
    const LengthCase cases[] = {
        {"address of 31 bytes", {"-L", "-IP", "#31"}, true},
        {"address of 32 bytes", {"-L", "-IP", "#32"}, false},
        {"user name of 63 bytes", {"-L", "-N", "#63"}, true},
        {"user name of 64 bytes", {"-L", "-N", "#64"}, false},
        {"two user names of 63 together", {"-L", "-N", "#40", "-N", "#23"}, true},
        {"two user names of 64 together", {"-L", "-N", "#40", "-N", "#24"}, false},
        {"login code of 31 bytes", {"-L", "-C", "#31"}, true},
        {"login codes of 32 together", {"-L", "-C", "#16", "-C", "#16"}, false},
        {"file of 511 bytes", {"-F", "-FILE", "#511"}, true},
        {"file of 512 bytes", {"-F", "-FILE", "#512"}, false},
        {"START first argument of 512 bytes", {"START", "#512"}, false},
        {"START address of 32 bytes", {"START", "1", "#32"}, false},
        {"START login code of 31 bytes", {"START", "1", "1.2.3.4", "#31"}, true},
        {"START file of 4096 bytes", {"START", "1", "1.2.3.4", "1", "#4096"}, false},
        {"a long value of an option nobody reads", {"-X", "-UNKNOWN", "#9000"}, true},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments;
        // "#31" becomes 31 times the letter a; other arguments pass unchanged. The part after #
        // must be a number, or stoul throws.
        for (const std::string& a : c.arguments)
            arguments.push_back(a[0] == '#' ? std::string(std::stoul(a.substr(1)), 'a') : a);
        const size_t mark = AppLogLines::instance().mark();
        const Parsed p = parseLikeStartUp(arguments);
        EXPECT_EQ(p.parsed, c.kept);
        // A drop in the option form returns 0, so the START/CLOSE form then runs over the same
        // arguments. It must find no command there either, or the dropped one would come back
        // under another code.
        EXPECT_EQ(p.code != 0, c.kept);
        EXPECT_EQ(AppLogLines::instance().saidSince(mark, "the command is dropped"), !c.kept);
        if (!c.kept) {
            // Comparing the whole record also catches fields filled before the value that was too
            // long, such as the "1" that precedes START's address of 32 letters.
            const Record zero{};
            EXPECT_EQ(std::memcmp(&p.record, &zero, sizeof zero), 0) << "a dropped command leaves a clear record";
        }
    }
}

// The record's layout as bytes, which a forwarded command depends on. The parts follow each other
// without gaps: 4 + 512 + 32 + 64 + 32 + 512 + 4 = 1160. Moving or resizing a field shifts the
// offsets of those behind it.
TEST(CommandRecord, BytesAtTheirOffsets)
{
    const Parsed p = parseLikeStartUp({"-F", "-Q", "2", "-IP", "10.0.0.5", "-N", "ann", "-C", "99", "-FILE",
                                       "/f", "-UOIP", "-H"});
    ASSERT_TRUE(p.parsed);
    const QByteArray bytes = CCommandLineParser::toBytes(p.record);
    ASSERT_EQ(bytes.size(), 1160);
    // -F with -Q 2 is code 4, written low byte first. The length is given because the literal
    // contains zero bytes, at which a plain C string would end.
    EXPECT_EQ(bytes.mid(0, 4), QByteArray("\x04\x00\x00\x00", 4));
    // The option form has no first argument, so its 512 bytes must be zero rather than left over.
    EXPECT_EQ(bytes.mid(4, 512), QByteArray(512, '\0'));
    EXPECT_EQ(bytes.mid(516, 9), QByteArray("10.0.0.5\0", 9));
    EXPECT_EQ(bytes.mid(548, 4), QByteArray("ann\0", 4));
    EXPECT_EQ(bytes.mid(612, 3), QByteArray("99\0", 3));
    EXPECT_EQ(bytes.mid(644, 3), QByteArray("/f\0", 3));
    EXPECT_EQ(bytes.mid(1156, 4), QByteArray("\x09\x00\x00\x00", 4));

    const Parsed s = parseLikeStartUp({"CLOSE", "first"});
    const QByteArray close = CCommandLineParser::toBytes(s.record);
    // 257 is 0x0101, so the two low bytes are both 1. This would also show a code cut down to one
    // byte.
    EXPECT_EQ(close.mid(0, 4), QByteArray("\x01\x01\x00\x00", 4));
    EXPECT_EQ(close.mid(4, 6), QByteArray("first\0", 6));

    // The way back must restore each byte, including the zeros behind the terminators, since the
    // comparison covers the whole record.
    Record back;
    ASSERT_TRUE(CCommandLineParser::fromBytes(bytes, &back));
    EXPECT_EQ(std::memcmp(&back, &p.record, sizeof back), 0);
}

// fromBytes accepts exactly 1160 bytes in which each text field holds a terminator. On refusal it
// returns false, gives a reason and clears the caller's record.
TEST(CommandRecord, AnythingButOneWellFormedRecordIsRefused)
{
    const QByteArray good = CCommandLineParser::toBytes(parseLikeStartUp({"-L", "-IP", "1.2.3.4"}).record);
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // One byte too few and one too many mark the limit from both sides. The 4096 bytes begin with
    // a complete good record, so bytes after it must not simply be ignored.
    std::vector<Case> cases = {
        {"0 bytes", QByteArray()},
        {"10 bytes", good.left(10)},
        {"1159 bytes", good.left(1159)},
        {"1161 bytes", good + '\0'},
        {"4096 bytes", good + QByteArray(4096 - 1160, 'x')},
    };
    const struct {
        const char* name;
        int offset, size;
    } fields[] = {{"FirstArgument", 4, 512}, {"IP", 516, 32}, {"Username", 548, 64}, {"LoginCode", 612, 32},
                  {"Filepath", 644, 512}};
    for (const auto& f : fields) {
        // Each row starts from a fresh copy of the good bytes, so a single field lacks its
        // terminator and the refusal can't come from another one.
        QByteArray unterminated = good;
        unterminated.replace(f.offset, f.size, QByteArray(f.size, 'A'));
        cases.push_back({f.name, unterminated});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record record;
        // Filled with a pattern other than zero, so the comparison below proves that fromBytes
        // cleared the record and didn't just leave it alone.
        std::memset(&record, 0x55, sizeof record);
        QString why;
        EXPECT_FALSE(CCommandLineParser::fromBytes(c.bytes, &record, &why));
        EXPECT_FALSE(why.isEmpty());
        const Record zero{};
        EXPECT_EQ(std::memcmp(&record, &zero, sizeof zero), 0);
    }
    // A field filled to its last byte but one is fine.
    QByteArray full = good;
    // Only 31 of the address's 32 bytes are replaced. The byte at offset 547 keeps the zero it has
    // in the good record and ends the text.
    full.replace(516, 31, QByteArray(31, '9'));
    Record record;
    EXPECT_TRUE(CCommandLineParser::fromBytes(full, &record));
    EXPECT_EQ(CCommandLineParser::fieldText(record.IP), QByteArray(31, '9'));
}

// A controller that records the operations a command reaches.
class RecordingExecutor : public CommandExecutor {
public:
    // Answers to the dispatcher's questions about the current state. A test sets them before it
    // runs a command; the operations below don't change them, so a login recorded here doesn't
    // make its receiver the current one.
    QString current;
    int sharing = 401, state = kStreamStop;
    std::vector<std::string> calls;

    QString currentReceiverIp() override { return current; }
    int sharingType() override { return sharing; }
    int streamState() override { return state; }
    // A recognisable name, so that "stored-user" among the calls shows that the command brought no
    // user name and the stored one was used.
    QString getUserName() override { return QStringLiteral("stored-user"); }
    void setUserName(const QString& n) override { add("setUserName " + n); }
    // An empty login code leaves the blank at the end, which is why some expected rows finish with
    // one.
    void loginByIP(const QString& ip, const QString& code) override { add("loginByIP " + ip + " " + code); }
    void setLayoutType(int layout) override { add("setLayoutType " + QString::number(layout)); }
    void startMirroring(const QString& ip) override { add("startMirroring " + ip); }
    void pauseMirroring(const QString& ip) override { add("pauseMirroring " + ip); }
    void resumeMirroring(const QString& ip) override { add("resumeMirroring " + ip); }
    void stopMirroring(const QString& ip) override { add("stopMirroring " + ip); }
    void logout(const QString& ip) override { add("logout " + ip); }
    void logoutAll() override { add("logoutAll"); }
    void quit(int code) override { add("quit " + QString::number(code)); }

private:
    // The operations share one list, so a comparison checks their order as well as their
    // arguments.
    void add(const QString& call) { calls.push_back(call.toStdString()); }
};

struct DispatchCase {
    const char* what;
    std::vector<std::string> arguments;
    const char* current;  // current receiver's address, "" for none
    int sharing, state;
    // The complete list of expected calls, in order. An empty list means that the command must do
    // nothing in that state.
    std::vector<std::string> calls;
};

// -L logs in even at the current receiver, while -F logs in only when its address differs from the
// current one, and falls back to the current receiver when it has no address. -F then mirrors only
// if nothing is shared yet. Its layout is the -Q value, so code 5 gives 3, and 512 without one. -P
// switches between pause and resume while mirroring, -S needs a stream that isn't stopped, and -X
// works without a receiver.
TEST(CommandDispatch, EachCommandInEachState)
{
    const int none = 401, mirror = 402, image = 403, start = 501, pause = 502, stop = 503;
    const DispatchCase cases[] = {
        {"-L logs in with the stored user name", {"-L", "-IP", "10.0.0.1", "-C", "4321"}, "", none, stop,
         {"setUserName stored-user", "loginByIP 10.0.0.1 4321"}},
        {"-L with a name", {"-L", "-IP", "10.0.0.1", "-N", "ann"}, "10.0.0.1", mirror, start,
         {"setUserName ann", "loginByIP 10.0.0.1 "}},
        {"-F to a new receiver logs in and mirrors full screen", {"-F", "-IP", "10.0.0.2"}, "", none, stop,
         {"setUserName stored-user", "loginByIP 10.0.0.2 ", "setLayoutType 512", "startMirroring 10.0.0.2"}},
        {"-F -Q 3 to another receiver than the current", {"-F", "-Q", "3", "-IP", "10.0.0.2"}, "10.0.0.1", none, stop,
         {"setUserName stored-user", "loginByIP 10.0.0.2 ", "setLayoutType 3", "startMirroring 10.0.0.2"}},
        {"-F to the current receiver does not log in again", {"-F", "-IP", "10.0.0.1"}, "10.0.0.1", none, stop,
         {"setLayoutType 512", "startMirroring 10.0.0.1"}},
        {"-F while mirroring changes nothing", {"-F", "-IP", "10.0.0.1"}, "10.0.0.1", mirror, start, {}},
        {"-F while an image is shown", {"-F", "-Q", "1", "-IP", "10.0.0.1"}, "10.0.0.1", image, start, {}},
        {"-F without an address and receiver", {"-F"}, "", none, stop, {}},
        {"-F without an address mirrors to the current receiver", {"-F", "-Q", "4"}, "10.0.0.1", none, stop,
         {"setLayoutType 4", "startMirroring 10.0.0.1"}},
        {"START mirrors full screen", {"START", "1", "10.0.0.3", "77"}, "", none, stop,
         {"setUserName stored-user", "loginByIP 10.0.0.3 77", "setLayoutType 512", "startMirroring 10.0.0.3"}},
        {"-V does nothing", {"-V", "-IP", "10.0.0.1"}, "10.0.0.1", mirror, start, {}},
        {"-P pauses", {"-P"}, "10.0.0.1", mirror, start, {"pauseMirroring 10.0.0.1"}},
        {"-P resumes", {"-P"}, "10.0.0.1", mirror, pause, {"resumeMirroring 10.0.0.1"}},
        {"-P without a receiver", {"-P"}, "", mirror, start, {}},
        {"-P while not mirroring", {"-P"}, "10.0.0.1", image, start, {}},
        {"-S stops", {"-S"}, "10.0.0.1", mirror, pause, {"stopMirroring 10.0.0.1"}},
        {"-S with nothing running", {"-S"}, "10.0.0.1", mirror, stop, {}},
        {"-S without a receiver", {"-S"}, "", mirror, start, {}},
        {"-X logs out of all and quits", {"-X"}, "10.0.0.1", mirror, start, {"logoutAll", "quit 0"}},
        {"CLOSE does the same", {"close"}, "", none, stop, {"logoutAll", "quit 0"}},
        {"-O logs out of the current receiver", {"-O"}, "10.0.0.1", none, stop, {"logout 10.0.0.1"}},
        {"-O without a receiver", {"-O"}, "", none, stop, {}},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new executor for each row, so calls and state don't carry over.
        RecordingExecutor executor;
        executor.current = QString::fromUtf8(c.current);
        executor.sharing = c.sharing;
        executor.state = c.state;
        const Parsed p = parseLikeStartUp(c.arguments);
        // Through the relay's bytes, as a forwarded command arrives.
        EXPECT_TRUE(executeRelayedCommand(CCommandLineParser::toBytes(p.record), executor));
        // The relay returned true even for rows with no calls: its result says that the bytes were
        // a valid record, not that the command changed anything.
        EXPECT_EQ(executor.calls, c.calls);
    }
}

// The login code has to reach the executor but not the log, which does carry the address and the
// user name of the same command.
TEST(CommandDispatch, TheLoginCodeStaysOutOfTheLogAndOtherCodesDoNothing)
{
    RecordingExecutor executor;
    const size_t mark = AppLogLines::instance().mark();
    const Parsed p = parseLikeStartUp({"-L", "-IP", "10.0.0.1", "-C", "secret-8642", "-N", "dan"});
    executeCommandRecord(p.record, executor);
    bool logged = false;
    // One of the lines must be the dispatcher's own line about this command. Without it, a log
    // that stayed empty would pass as well.
    for (const std::string& line : AppLogLines::instance().linesSince(mark)) {
        EXPECT_EQ(line.find("secret-8642"), std::string::npos) << line;
        logged = logged || line.find("Controller::onRecvCommandLine commandType:1 IP:10.0.0.1 Username:dan") !=
                               std::string::npos;
    }
    EXPECT_TRUE(logged);

    Record other{};
    // A code that no row of the parse table yields, so the dispatcher must let it pass without a
    // call.
    other.commandType = 9;
    RecordingExecutor idle;
    executeCommandRecord(other, idle);
    EXPECT_TRUE(idle.calls.empty());
    // One byte short of a record: the relay returns false and the executor isn't touched.
    EXPECT_FALSE(executeRelayedCommand(QByteArray(1159, '\0'), idle));
    EXPECT_TRUE(idle.calls.empty());
}

} // namespace

#pragma once
// The command line as one fixed-size record, which is also what a second
// start sends to the running program over the relay (byte for byte, on the
// same machine). Two grammars:
//   option form      <program> -L|-P|-V|-F|-S|-X|-O [-N name] [-C code] [-Q n]
//                              [-IP address] [-FILE path] [-UOIP] [-AUDIO] [-H] [-ALL] [-WS]
//   START/CLOSE form <program> START|CLOSE [first [address [code [path]]]]
// Text fields hold the argument's bytes as the program received them, ended
// by a zero byte inside the field. A value that does not fit its field
// (with its zero byte) drops the whole command, with a message.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

class CCommandLineParser {
public:
    struct SParserData {
        uint32_t commandType;
        char FirstArgument[512];
        char IP[32];
        char Username[64];
        char LoginCode[32];
        char Filepath[512];
        uint32_t FunctionOption;
    };

    enum CommandType : uint32_t {
        kNone = 0,
        kLogin = 1,             // -L
        kMirrorFullScreen = 2,  // -F, -F -Q 0, START
        kMirrorTopLeft = 3,     // -F -Q 1
        kMirrorTopRight = 4,    // -F -Q 2
        kMirrorBottomLeft = 5,  // -F -Q 3
        kMirrorBottomRight = 6, // -F -Q 4
        kNothing = 7,           // -V
        kPauseResume = 8,       // -P
        kStop = 256,            // -S
        kQuit = 257,            // -X, CLOSE
        kLogoutCurrent = 258,   // -O
    };

    enum FunctionOptionFlag : uint32_t {
        kOptionH = 1,
        kOptionAudio = 2,
        kOptionAll = 4,
        kOptionUoip = 8,
        kOptionWs = 16,
    };

    static constexpr size_t kRecordSize = 1160;

    CCommandLineParser();

    // Parses argv (argv[0], the program, is never looked at) in the option
    // form or, with startCloseForm, in the START/CLOSE form. Returns the
    // command code stored, 0 when there is none. The record is cleared first.
    int Parse(const char* const* argv, int argc, bool startCloseForm);
    // Copies the record out; returns whether a parse succeeded.
    bool GetParserData(SParserData* out) const;

    // The record as the 1160 bytes the relay carries.
    static QByteArray toBytes(const SParserData& data);
    // Reads one relayed record: exactly kRecordSize bytes, each text field
    // ended by a zero byte inside it. False (with *why) for anything else;
    // *out is then all zero.
    static bool fromBytes(const QByteArray& bytes, SParserData* out, QString* why = nullptr);
    // A text field's bytes up to its zero byte (never past the field).
    template <size_t N>
    static QByteArray fieldText(const char (&field)[N])
    {
        size_t length = 0;
        while (length < N && field[length] != '\0')
            ++length;
        return QByteArray(field, static_cast<int>(length));
    }

private:
    int parseStartClose(const char* const* argv, int argc);
    int parseOptions(const char* const* argv, int argc);

    bool parsed_ = false;
    SParserData data_;
};

static_assert(sizeof(CCommandLineParser::SParserData) == 1160, "the relayed record is 1160 bytes");
static_assert(offsetof(CCommandLineParser::SParserData, commandType) == 0, "record layout");
static_assert(offsetof(CCommandLineParser::SParserData, FirstArgument) == 4, "record layout");
static_assert(offsetof(CCommandLineParser::SParserData, IP) == 516, "record layout");
static_assert(offsetof(CCommandLineParser::SParserData, Username) == 548, "record layout");
static_assert(offsetof(CCommandLineParser::SParserData, LoginCode) == 612, "record layout");
static_assert(offsetof(CCommandLineParser::SParserData, Filepath) == 644, "record layout");
static_assert(offsetof(CCommandLineParser::SParserData, FunctionOption) == 1156, "record layout");

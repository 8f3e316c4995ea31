/*
 * Turns the program's arguments into a fixed-size command record, and that record into bytes and
 * back for the relay. Parse clears the record, lets one of two argument forms fill it, and clears
 * it again if a value was too long, so a half-filled record is never kept. GetParserData hands out
 * a copy and tells whether the last Parse succeeded. The text fields stay zero-terminated
 * throughout, and fromBytes insists on this for bytes that come from elsewhere.
 */
#include "app/command_line_parser.h"

#include "app/app_log.h"

#include <QtEndian>
#include <QDebug>

#include <climits>
#include <cstring>

using app_detail::AppLog;

namespace {

// Folds only the ASCII letters, so the result does not depend on the locale. Both pointers must be
// non-null.
bool equalsIgnoringCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
        if (x == '\0')
            return true;
    }
}

// A decimal number as the C library's atoi reads it (leading blanks, a sign,
// digits up to the first other character), held within int.
long readNumber(const char* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long value = 0;
    // Once the value has reached INT_MAX, further digits are passed over without being added. With
    // a 64-bit long, a long run of digits therefore cannot wrap round to 1 to 4 and pick a
    // quarter.
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value < INT_MAX)
            value = value * 10 + (*text - '0');
    return negative ? -value : value;
}

// Copies `value` with its zero byte into the field; the rest of the field is
// zero. False, with the field untouched, when it does not fit.
template <size_t N>
bool replaceField(char (&field)[N], const char* value)
{
    // The zero byte needs room too: a field of 8 bytes takes at most 7 characters.
    const size_t length = std::strlen(value);
    if (length >= N)
        return false;
    // Clears what a longer earlier value left behind, since toBytes sends the whole field and not
    // just its text.
    std::memset(field, 0, N);
    std::memcpy(field, value, length);
    return true;
}

// Adds `value` behind the text already in the field, so "-N Ann -N Lee" gives "AnnLee". With 5 of
// 8 bytes used, 2 more characters fit beside the zero byte and 3 are refused, leaving the field as
// it was.
template <size_t N>
bool appendField(char (&field)[N], const char* value)
{
    const size_t used = strnlen(field, N);
    const size_t length = std::strlen(value);
    if (used >= N || length >= N - used)
        return false;
    std::memcpy(field + used, value, length + 1);
    return true;
}

// The search stops at the end of the field, so it can be used on bytes that may hold no zero at
// all.
template <size_t N>
bool terminated(const char (&field)[N])
{
    return std::memchr(field, '\0', N) != nullptr;
}

// Names the option and its limit but not the value, which may be a login code.
void reportTooLong(const char* what, size_t fieldSize)
{
    const QString text = QStringLiteral("CCommandLineParser::Parse: the value of %1 is longer than %2 bytes; the command is dropped")
                             .arg(QLatin1String(what))
                             .arg(fieldSize - 1);
    AppLog(3) << text;
    qWarning().noquote() << text;
}

} // namespace

CCommandLineParser::CCommandLineParser() { std::memset(&data_, 0, sizeof data_); }

// Returns the command code, or 0 when there is nothing to parse, the START/CLOSE word is unknown
// or a value is too long. The flag from GetParserData tells whether a record was made.
int CCommandLineParser::Parse(const char* const* argv, int argc, bool startCloseForm)
{
    AppLog() << "CCommandLineParser::Parse" << " uiArgc:" << argc;
    parsed_ = false;
    std::memset(&data_, 0, sizeof data_);
    if (argc < 2 || !argv || !argv[1])
        return 0;
    const int code = startCloseForm ? parseStartClose(argv, argc) : parseOptions(argv, argc);
    // A negative code means a value did not fit. Fields filled before it are wiped, so the command
    // is dropped as a whole.
    if (code < 0) {
        std::memset(&data_, 0, sizeof data_);
        parsed_ = false;
        return 0;
    }
    return code;
}

// Values go by position: argv[2] is the first argument, argv[3] the address, argv[4] the login
// code and argv[5] the file path. Missing ones stay empty and later ones are ignored. CLOSE takes
// the same values as START.
int CCommandLineParser::parseStartClose(const char* const* argv, int argc)
{
    uint32_t code;
    if (equalsIgnoringCase(argv[1], "START"))
        code = kMirrorFullScreen;
    else if (equalsIgnoringCase(argv[1], "CLOSE"))
        code = kQuit;
    else
        return 0;
    struct Target {
        char* field;
        size_t size;
        const char* name;
    };
    const Target targets[] = {{data_.FirstArgument, sizeof data_.FirstArgument, "the first argument"},
                              {data_.IP, sizeof data_.IP, "the address"},
                              {data_.LoginCode, sizeof data_.LoginCode, "the login code"},
                              {data_.Filepath, sizeof data_.Filepath, "the file path"}};
    for (int i = 0; i < 4 && 2 + i < argc; ++i) {
        // A null argument counts as empty, so the ones after it keep their positions.
        const char* value = argv[2 + i] ? argv[2 + i] : "";
        const size_t length = std::strlen(value);
        if (length >= targets[i].size) {
            reportTooLong(targets[i].name, targets[i].size);
            return -1;
        }
        std::memcpy(targets[i].field, value, length + 1);
    }
    data_.commandType = code;
    parsed_ = true;
    return static_cast<int>(code);
}

// Only argv[1] can name the command. An unknown word there gives kNone, yet the options from
// argv[2] on are still read and the parse counts as successful.
int CCommandLineParser::parseOptions(const char* const* argv, int argc)
{
    static const struct {
        const char* word;
        uint32_t code;
    } commands[] = {{"-L", kLogin}, {"-P", kPauseResume}, {"-V", kNothing}, {"-F", kMirrorFullScreen},
                    {"-S", kStop},  {"-X", kQuit},        {"-O", kLogoutCurrent}};
    uint32_t code = kNone;
    for (const auto& command : commands)
        if (equalsIgnoringCase(argv[1], command.word)) {
            code = command.code;
            break;
        }

    int i = 2;
    while (i < argc) {
        const char* option = argv[i];
        if (!option || option[0] != '-') {
            ++i;
            continue;
        }
        // Whatever follows an option is its value, even with a leading dash: "-N -C 1234" makes
        // the name "-C", and "1234" is then passed over as a stray word.
        const bool hasValue = i + 1 < argc && argv[i + 1];
        const char* value = hasValue ? argv[i + 1] : nullptr;
        if (equalsIgnoringCase(option, "-N")) {
            if (!hasValue) {
                AppLog() << "invalid:lack of user name.";
                ++i;
                continue;
            }
            if (!appendField(data_.Username, value)) {
                reportTooLong("-N", sizeof data_.Username);
                return -1;
            }
            i += 2;
        } else if (equalsIgnoringCase(option, "-C")) {
            if (!hasValue) {
                ++i;
                continue;
            }
            if (!appendField(data_.LoginCode, value)) {
                reportTooLong("-C", sizeof data_.LoginCode);
                return -1;
            }
            i += 2;
        } else if (equalsIgnoringCase(option, "-Q")) {
            // Only a full-screen command takes a quarter; otherwise the
            // option goes alone and its value is looked at as an argument.
            if (code != kMirrorFullScreen || !hasValue) {
                // Steps over the option alone, so in "-L -Q -AUDIO" the -AUDIO still counts.
                ++i;
                continue;
            }
            // A quarter replaces the full-screen code, so a later -Q no longer applies: "-F -Q 2
            // -Q 3" stays top right. A number outside 1 to 4 keeps full screen and leaves a later
            // -Q free to choose.
            switch (readNumber(value)) {
            case 1: code = kMirrorTopLeft; break;
            case 2: code = kMirrorTopRight; break;
            case 3: code = kMirrorBottomLeft; break;
            case 4: code = kMirrorBottomRight; break;
            default: code = kMirrorFullScreen; break;
            }
            i += 2;
        } else if (equalsIgnoringCase(option, "-IP")) {
            if (!hasValue) {
                ++i;
                continue;
            }
            // Unlike -N and -C, a repeated -IP or -FILE replaces the earlier value.
            if (!replaceField(data_.IP, value)) {
                reportTooLong("-IP", sizeof data_.IP);
                return -1;
            }
            i += 2;
        } else if (equalsIgnoringCase(option, "-FILE")) {
            if (!hasValue) {
                ++i;
                continue;
            }
            if (!replaceField(data_.Filepath, value)) {
                reportTooLong("-FILE", sizeof data_.Filepath);
                return -1;
            }
            i += 2;
        } else {
            // These options take no value and add up, so their order and repetition do not matter.
            // Unknown options are skipped without a message.
            if (equalsIgnoringCase(option, "-UOIP"))
                data_.FunctionOption |= kOptionUoip;
            else if (equalsIgnoringCase(option, "-AUDIO"))
                data_.FunctionOption |= kOptionAudio;
            else if (equalsIgnoringCase(option, "-H"))
                data_.FunctionOption |= kOptionH;
            else if (equalsIgnoringCase(option, "-ALL"))
                data_.FunctionOption |= kOptionAll;
            else if (equalsIgnoringCase(option, "-WS"))
                data_.FunctionOption |= kOptionWs;
            ++i;
        }
    }
    // Stored only now, because -Q may have changed the code on the way.
    data_.commandType = code;
    parsed_ = true;
    return static_cast<int>(code);
}

bool CCommandLineParser::GetParserData(SParserData* out) const
{
    // The copy is made whatever the result; after a Parse that failed it is all zero.
    std::memcpy(out, &data_, sizeof data_);
    return parsed_;
}

QByteArray CCommandLineParser::toBytes(const SParserData& data)
{
    // Only the two numbers are put in a fixed byte order. The rest goes out as it lies in memory,
    // so both sides must share the same record layout.
    SParserData wire = data;
    wire.commandType = qToLittleEndian(data.commandType);
    wire.FunctionOption = qToLittleEndian(data.FunctionOption);
    return QByteArray(reinterpret_cast<const char*>(&wire), sizeof wire);
}

bool CCommandLineParser::fromBytes(const QByteArray& bytes, SParserData* out, QString* why)
{
    std::memset(out, 0, sizeof *out);
    // Clears the output again, because a refusal after the copy would otherwise leave the caller
    // with unchecked data.
    auto refuse = [&](const QString& reason) {
        std::memset(out, 0, sizeof *out);
        if (why)
            *why = reason;
        return false;
    };
    // Longer input is refused as well as shorter. This must come before the copy, which reads a
    // full record whatever the size of `bytes`.
    if (static_cast<size_t>(bytes.size()) != kRecordSize)
        return refuse(QStringLiteral("%1 bytes instead of %2").arg(bytes.size()).arg(kRecordSize));
    std::memcpy(out, bytes.constData(), sizeof *out);
    out->commandType = qFromLittleEndian(out->commandType);
    out->FunctionOption = qFromLittleEndian(out->FunctionOption);
    // Without a zero byte inside its field, a text read as a C string would run on into whatever
    // follows it.
    if (!terminated(out->FirstArgument))
        return refuse(QStringLiteral("FirstArgument is not ended inside its field"));
    if (!terminated(out->IP))
        return refuse(QStringLiteral("IP is not ended inside its field"));
    if (!terminated(out->Username))
        return refuse(QStringLiteral("Username is not ended inside its field"));
    if (!terminated(out->LoginCode))
        return refuse(QStringLiteral("LoginCode is not ended inside its field"));
    if (!terminated(out->Filepath))
        return refuse(QStringLiteral("Filepath is not ended inside its field"));
    return true;
}

// The command record a second start relays, and the command line it is made
// from: whatever the bytes, a record is read whole or refused, a parsed
// command line always gives a record that is read back as it was written,
// and carrying a record out touches nothing outside it.

#include "app/command_dispatcher.h"
#include "app/command_line_parser.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class QuietExecutor : public CommandExecutor {
public:
    QString currentReceiverIp() override { return QStringLiteral("10.0.0.1"); }
    int sharingType() override { return kScreenMirror; }
    int streamState() override { return kStreamPause; }
    QString getUserName() override { return QStringLiteral("user"); }
    void setUserName(const QString&) override {}
    void loginByIP(const QString&, const QString&) override {}
    void setLayoutType(int) override {}
    void startMirroring(const QString&) override {}
    void pauseMirroring(const QString&) override {}
    void resumeMirroring(const QString&) override {}
    void stopMirroring(const QString&) override {}
    void logout(const QString&) override {}
    void logoutAll() override {}
    void quit(int) override {}
};

// The parser names every command it drops in the log and as a Qt warning:
// one line per input would drown libFuzzer's own output and slow it down.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}
[[maybe_unused]] const bool quiet = (qInstallMessageHandler(dropMessage), true);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QuietExecutor executor;
    CCommandLineParser::SParserData record;
    if (CCommandLineParser::fromBytes(bytes, &record)) {
        if (CCommandLineParser::toBytes(record) != bytes)
            std::abort();
        executeCommandRecord(record, executor);
    } else if (size == CCommandLineParser::kRecordSize && executeRelayedCommand(bytes, executor)) {
        std::abort();
    }

    // The same bytes as a command line: arguments split at zero bytes.
    std::vector<std::string> arguments{"lumacast"};
    std::string current;
    for (size_t i = 0; i < size && arguments.size() < 24; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    arguments.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    for (bool startClose : {false, true}) {
        CCommandLineParser parser;
        const int code = parser.Parse(argv.data(), static_cast<int>(argv.size()), startClose);
        CCommandLineParser::SParserData parsed;
        const bool ok = parser.GetParserData(&parsed);
        if (static_cast<uint32_t>(code) != parsed.commandType || (code != 0 && !ok))
            std::abort();
        CCommandLineParser::SParserData back;
        if (!CCommandLineParser::fromBytes(CCommandLineParser::toBytes(parsed), &back) ||
            std::memcmp(&back, &parsed, sizeof back) != 0)
            std::abort();
    }
    return 0;
}

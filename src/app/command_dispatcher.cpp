/*
 * Carries out one command record through a CommandExecutor. A relayed command is first decoded
 * from its bytes and then takes the same path as a local one. Nothing is remembered here between
 * commands: the current receiver, sharing type and stream state are asked of the executor when a
 * command needs them, and a command that does not fit that state is dropped silently.
 */
#include "app/command_dispatcher.h"

#include "app/app_log.h"

using app_detail::AppLog;

namespace {

QString text(const QByteArray& bytes) { return QString::fromLocal8Bit(bytes); }

// Layout of each mirroring command (the engine's LayoutType values).
int layoutOf(uint32_t command)
{
    // Full screen has no case of its own and gets the default, 512.
    switch (command) {
    case CCommandLineParser::kMirrorTopLeft: return 1;
    case CCommandLineParser::kMirrorTopRight: return 2;
    case CCommandLineParser::kMirrorBottomLeft: return 3;
    case CCommandLineParser::kMirrorBottomRight: return 4;
    default: return 512;
    }
}

void logIn(const CCommandLineParser::SParserData& record, CommandExecutor& executor)
{
    // loginByIP takes no name, so the name has to be set before it is called. A record without one
    // uses the name the executor already has.
    QString name = text(CCommandLineParser::fieldText(record.Username));
    if (name.isEmpty())
        name = executor.getUserName();
    executor.setUserName(name);
    executor.loginByIP(text(CCommandLineParser::fieldText(record.IP)),
                       text(CCommandLineParser::fieldText(record.LoginCode)));
}

} // namespace

void executeCommandRecord(const CCommandLineParser::SParserData& record, CommandExecutor& executor)
{
    // The login code stays out of the log.
    AppLog() << "Controller::onRecvCommandLine" << " commandType:" << record.commandType
             << " IP:" << CCommandLineParser::fieldText(record.IP)
             << " Username:" << CCommandLineParser::fieldText(record.Username)
             << " Filepath:" << CCommandLineParser::fieldText(record.Filepath)
             << " FunctionOption:" << record.FunctionOption;

    switch (record.commandType) {
    case CCommandLineParser::kLogin:
        logIn(record, executor);
        break;
    case CCommandLineParser::kMirrorFullScreen:
    case CCommandLineParser::kMirrorTopLeft:
    case CCommandLineParser::kMirrorTopRight:
    case CCommandLineParser::kMirrorBottomLeft:
    case CCommandLineParser::kMirrorBottomRight: {
        // Taken before any log-in, so the comparison below is with the receiver that was current
        // when the command came.
        const QString current = executor.currentReceiverIp();
        QString ip = text(CCommandLineParser::fieldText(record.IP));
        if (ip.isEmpty()) {
            // No address: the command is for the current receiver, if any.
            if (current.isEmpty())
                break;
            ip = current;
        } else if (current.isEmpty() || current.compare(ip, Qt::CaseInsensitive) != 0) {
            // Only a receiver other than the current one needs a log-in; for the same address the
            // command goes straight on to mirroring.
            logIn(record, executor);
        }
        // Both tests must pass. A paused mirror is therefore neither restarted nor given a new
        // layout, and a started stream of another sharing type is left running. The state is read
        // after the log-in, which may have changed it.
        if (executor.sharingType() != CommandExecutor::kScreenMirror &&
            executor.streamState() != CommandExecutor::kStreamStart) {
            executor.setLayoutType(layoutOf(record.commandType));
            executor.startMirroring(ip);
        }
        break;
    }
    case CCommandLineParser::kPauseResume: {
        const QString current = executor.currentReceiverIp();
        if (current.isEmpty() || executor.sharingType() != CommandExecutor::kScreenMirror)
            break;
        // Read once, so that both tests judge the same state; a stopped stream matches neither.
        const int state = executor.streamState();
        if (state == CommandExecutor::kStreamStart)
            executor.pauseMirroring(current);
        else if (state == CommandExecutor::kStreamPause)
            executor.resumeMirroring(current);
        break;
    }
    case CCommandLineParser::kStop: {
        const QString current = executor.currentReceiverIp();
        // Anything but a stopped stream qualifies, so a paused mirror can be stopped without
        // resuming it.
        if (!current.isEmpty() && executor.sharingType() == CommandExecutor::kScreenMirror &&
            executor.streamState() != CommandExecutor::kStreamStop)
            executor.stopMirroring(current);
        break;
    }
    case CCommandLineParser::kQuit:
        executor.logoutAll();
        executor.quit(0);
        break;
    case CCommandLineParser::kLogoutCurrent: {
        const QString current = executor.currentReceiverIp();
        if (!current.isEmpty())
            executor.logout(current);
        break;
    }
    // fromBytes does not check the command number, so a relayed record can bring any value here;
    // an unknown one does nothing.
    default:
        break;
    }
}

bool executeRelayedCommand(const QByteArray& bytes, CommandExecutor& executor)
{
    AppLog() << "Controller::onRecvDataFromIPC";
    CCommandLineParser::SParserData record;
    QString why;
    if (!CCommandLineParser::fromBytes(bytes, &record, &why)) {
        AppLog(3) << "Relayed command refused: " << why;
        return false;
    }
    // The result tells only that the record was well formed, not that its command had any effect.
    executeCommandRecord(record, executor);
    return true;
}

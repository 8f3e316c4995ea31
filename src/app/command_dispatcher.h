#pragma once
// Carrying out a command record (Controller::onRecvCommandLine): the same
// for the program's own command line and for one a second start relayed.
// What the commands act on is the controller's: its current receiver (the
// device of the latest login result), the engine's client information and
// the controller's receiver operations, reached through CommandExecutor.

#include "app/command_line_parser.h"

#include <QByteArray>
#include <QString>

class CommandExecutor {
public:
    // Values of the engine's ClientInfo the commands look at.
    static constexpr int kScreenMirror = 402;  // SharingType SCREEN_MIRROR
    static constexpr int kStreamStart = 501;   // StreamState STREAM_START
    static constexpr int kStreamPause = 502;   // StreamState STREAM_PAUSE
    static constexpr int kStreamStop = 503;    // StreamState STREAM_STOP

    virtual ~CommandExecutor() = default;

    // The current receiver's address; empty when there is none.
    virtual QString currentReceiverIp() = 0;
    // The engine's client information.
    virtual int sharingType() = 0;
    virtual int streamState() = 0;

    virtual QString getUserName() = 0;                  // the controller's (stored or the engine's)
    virtual void setUserName(const QString& name) = 0;  // the engine's
    // The engine's log-in by address; returns when the engine does.
    virtual void loginByIP(const QString& ip, const QString& loginCode) = 0;
    virtual void setLayoutType(int layoutType) = 0;
    virtual void startMirroring(const QString& ip) = 0;
    virtual void pauseMirroring(const QString& ip) = 0;
    virtual void resumeMirroring(const QString& ip) = 0;
    virtual void stopMirroring(const QString& ip) = 0;
    virtual void logout(const QString& ip) = 0;
    virtual void logoutAll() = 0;
    // Leaves the event loop with the exit code.
    virtual void quit(int exitCode) = 0;
};

// Controller::onRecvCommandLine.
void executeCommandRecord(const CCommandLineParser::SParserData& record, CommandExecutor& executor);
// Controller::onRecvDataFromIPC: a relayed record, refused (false, with a
// log line) unless it is exactly one well-formed record.
bool executeRelayedCommand(const QByteArray& bytes, CommandExecutor& executor);

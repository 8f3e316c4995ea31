#pragma once
// The sender as a child of the tool. It stays our child until it is reaped,
// so its process id cannot be handed to another process while we hold it:
// "Stop Logging" ends exactly the process the tool started and nothing else.
// Nothing here waits; the tool's 3 s poll calls poll().
//
// The child is not tied to the tool's life: closing the tool leaves the
// sender running, as starting it through the shell did.
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace logtool {

class SenderProcess {
public:
    SenderProcess() = default;
    ~SenderProcess() = default;
    SenderProcess(const SenderProcess&) = delete;
    SenderProcess& operator=(const SenderProcess&) = delete;

    // Starts program (an absolute path) with arguments, in the current
    // folder, with our environment and none of our descriptors beyond 0-2.
    // False with the reason in error() when it could not run (then no
    // child exists). A running earlier child is forgotten, not ended.
    bool start(const QString& program, const QStringList& arguments);
    const QString& error() const { return error_; }

    // Reaps the child when it has ended. True while it still runs.
    bool poll();
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // How the last child ended: its exit code, or 128 + signal; -1 before.
    int exitCode() const { return exitCode_; }

    // SIGTERM (or SIGKILL with force) to the child; false when no child of
    // ours runs. Never touches any other process.
    bool end(bool force);

private:
    pid_t pid_ = -1;
    int exitCode_ = -1;
    QString error_;
};

// Process ids of this user's processes that run the program file at
// programPath (compared after resolving links, case included). A process
// whose program file has since been replaced (" (deleted)") still counts. A
// program of the same name elsewhere is another program.
QList<qint64> processesRunning(const QString& programPath);

// The running lumacast: the process that holds lumacast's single-instance
// mark (the lock "Lumacast_Orlund.lock" in the user's runtime folder,
// $XDG_RUNTIME_DIR or /tmp/lumacast-runtime-<uid>), when it is a process of
// this user whose program file is named programName, wherever it lies. A
// "lumacast Logger" started while it runs hands over to it and ends. 0 when
// none runs.
qint64 senderInstance(const QString& programName);

// Whether the last argument of process pid holds text (case included), as
// lumacast decides whether it logs ("Logger").
bool lastArgumentHas(qint64 pid, const QByteArray& text);

}  // namespace logtool

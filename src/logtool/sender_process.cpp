/*
 * Starts and ends one child process and finds other running copies of a program through /proc.
 * SenderProcess holds the child's id from start() until poll() reaps it, and end() polls first so
 * that a signal goes only to a child not yet reaped. The free functions keep no state:
 * processesRunning matches by program file, senderInstance by a lock file, and lastArgumentHas
 * reads the command line of an id they returned. A process may vanish between two reads, so a
 * failed read counts as not found.
 */
#include "logtool/sender_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace logtool {

bool SenderProcess::start(const QString& program, const QStringList& arguments)
{
    error_.clear();
    pid_ = -1;
    if (!QFileInfo(program).isAbsolute()) {
        error_ = QStringLiteral("%1 is not an absolute path").arg(program);
        return false;
    }
    std::vector<std::string> strings;
    strings.push_back(QFile::encodeName(program).toStdString());
    for (const QString& argument : arguments)
        strings.push_back(argument.toLocal8Bit().toStdString());
    // The pointers are taken only after strings is complete, since a push_back that reallocates
    // would leave earlier ones dangling.
    std::vector<char*> argv;
    for (std::string& text : strings)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Our X connection and any other descriptor stay with us.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A signal mask and ignored signals survive exec. The child starts with nothing blocked and
    // with SIGPIPE and SIGCHLD at their defaults, whatever the tool has set.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int result = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so strerror takes result and not errno.
    if (result != 0) {
        error_ = QStringLiteral("%1 could not be started: %2").arg(program, QString::fromLocal8Bit(std::strerror(result)));
        return false;
    }
    pid_ = pid;
    exitCode_ = -1;
    return true;
}

bool SenderProcess::poll()
{
    // Needed beyond saving a call: waitpid(-1) would reap any child of the tool, such as the pactl
    // of the system report.
    if (pid_ <= 0)
        return false;
    int status = 0;
    const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
    if (reaped == 0)
        return true;
    // A child ended by SIGTERM (15) gives 143, one killed by SIGKILL (9) gives 137.
    if (reaped == pid_)
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    // ECHILD: someone else reaped it; it is gone either way.
    pid_ = -1;
    return false;
}

bool SenderProcess::end(bool force)
{
    // Only an unreaped child of ours: its id cannot belong to anyone else.
    if (!poll())
        return false;
    // True means that the signal was sent, not that the child has ended; poll() still has to reap
    // it.
    return ::kill(pid_, force ? SIGKILL : SIGTERM) == 0;
}

QList<qint64> processesRunning(const QString& programPath)
{
    QList<qint64> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    const uid_t me = ::geteuid();
    // /proc/<pid>/exe shows the resolved path, so links in programPath are resolved too. A file
    // that is gone has no canonical path, and its cleaned path is compared instead.
    const QString canonical = QFileInfo(programPath).canonicalFilePath();
    const QByteArray wanted = QFile::encodeName(canonical.isEmpty() ? QDir::cleanPath(programPath) : canonical);
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Skips entries that are not plain numbers, such as "self" or "meminfo".
        if (pid <= 0 || *end != '\0')
            continue;
        const std::string base = std::string("/proc/") + entry->d_name;
        struct stat info {};
        if (::stat(base.c_str(), &info) != 0 || info.st_uid != me)
            continue;
        char target[PATH_MAX];
        const ssize_t length = ::readlink((base + "/exe").c_str(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        // readlink adds no terminating zero, so the length decides where the path ends.
        QByteArray path(target, static_cast<int>(length));
        if (path.endsWith(" (deleted)"))
            path.chop(10);
        if (path == wanted)
            found.append(pid);
    }
    ::closedir(proc);
    return found;
}

namespace {

// lstat makes a symbolic link fail, even one to a good folder. Mode 0700 passes, 0750 does not.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

// The program file of a process of this user; empty for another user's.
QByteArray programOf(qint64 pid)
{
    const std::string base = "/proc/" + std::to_string(pid);
    struct stat info {};
    if (::stat(base.c_str(), &info) != 0 || info.st_uid != ::geteuid())
        return {};
    char target[PATH_MAX];
    const ssize_t length = ::readlink((base + "/exe").c_str(), target, sizeof target - 1);
    if (length <= 0)
        return {};
    QByteArray path(target, static_cast<int>(length));
    if (path.endsWith(" (deleted)"))
        path.chop(10);
    return path;
}

}  // namespace

qint64 senderInstance(const QString& programName)
{
    // Where lumacast puts its mark: the same choice, made the same way.
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    QByteArray folder = "/tmp/lumacast-runtime-" + QByteArray::number(static_cast<qulonglong>(::geteuid()));
    if (!xdg.isEmpty() && xdg.startsWith('/') && isPrivateFolder(xdg))
        folder = xdg;
    else if (!isPrivateFolder(folder))
        return 0;
    QLockFile lock(QFile::decodeName(folder) + QStringLiteral("/Lumacast_Orlund.lock"));
    qint64 pid = 0;
    QString host, application;
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0)
        return 0;
    // The lock file may outlive its process and the id may be in use again, so the process must
    // exist, be this user's and run a program of the right name.
    const QByteArray program = programOf(pid);
    if (program.isEmpty() || QFileInfo(QFile::decodeName(program)).fileName() != programName)
        return 0;
    return pid;
}

bool lastArgumentHas(qint64 pid, const QByteArray& text)
{
    if (programOf(pid).isEmpty())
        return false;
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray arguments = file.read(1 << 20);
    // Each argument ends with a zero byte. Without this the split would give an empty last
    // argument.
    if (arguments.endsWith('\0'))
        arguments.chop(1);
    const QList<QByteArray> list = arguments.split('\0');
    // The program's own name does not count: "lumacast", "Logger" matches "Logger", while a lone
    // "lumacast" has no argument to check.
    return list.size() > 1 && list.last().contains(text);
}

}  // namespace logtool

/*
 * Opens a document with the desktop's own handler: the path is turned into a percent-encoded file
 * URL and handed to a spawned xdg-open. The caller does not wait for it; a detached thread does.
 */
#include "platform/desktop_shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

extern char** environ;

namespace lumacast::platform {

std::string FileUrlFromPath(const std::string& path)
{
    std::string absolute = path;
    if (absolute.empty() || absolute.front() != '/') {
        std::string cwd(4096, '\0');
        if (getcwd(cwd.data(), cwd.size()))
            absolute = std::string(cwd.c_str()) + "/" + absolute;
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Bytes are read as unsigned so that c >> 4 stays within 0 to 15 for UTF-8 bytes above 0x7F. A
    // space, 0x20, becomes "%20".
    for (unsigned char c : absolute) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                           c == '~' || c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

bool OpenDocument(const std::string& path)
{
    // A URL cannot be mistaken for an option of xdg-open, whatever the name.
    std::string url = FileUrlFromPath(path);
    char program[] = "xdg-open";
    char* argv[] = {program, url.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    // xdg-open may wait for the handler as long as the document stays open.
    std::thread([pid] {
        // Waiting for the child here reaps it; without this it would stay a zombie while this
        // process runs.
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    // True means that xdg-open was started; its exit status is not reported.
    return true;
}

} // namespace lumacast::platform

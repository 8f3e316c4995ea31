#include "support/owner_tag.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

// Field 22 of /proc/<pid>/stat, in clock ticks since boot; empty when the
// process does not exist. The command name (field 2) may hold spaces and
// parentheses, so fields are counted from its closing parenthesis.
std::string startTime(const std::string& pid)
{
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22)
            return field;
    }
    return {};
}

}  // namespace

const std::string& ownerTag()
{
    static const std::string tag = [] {
        const std::string pid = std::to_string(getpid());
        return pid + "-" + startTime(pid);
    }();
    return tag;
}

bool ownerAlive(const std::string& tag)
{
    const size_t dash = tag.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == tag.size())
        return false;
    const std::string pid = tag.substr(0, dash);
    if (pid.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return startTime(pid) == tag.substr(dash + 1);
}

}  // namespace testsupport

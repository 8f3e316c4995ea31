/*
 * Takes the product name from the first PRETTY_NAME line, looking in /etc/os-release before
 * /usr/lib/os-release. A file that cannot be opened yields no lines, and without a match the name
 * stays "Linux".
 */
#include "platform/os_version.h"

#include <fstream>

namespace lumacast::platform {

OsVersion CurrentOsVersion()
{
    OsVersion version;
    version.productName = "Linux";
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("PRETTY_NAME=", 0) != 0)
                continue;
            std::string value = line.substr(12);
            // The length check keeps size() - 2 from wrapping on a lone quote.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
                value = value.substr(1, value.size() - 2);
            version.productName = value;
            return version;
        }
    }
    return version;
}

} // namespace lumacast::platform

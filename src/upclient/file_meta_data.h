#pragma once
// A file a base unit announced to the session: the running number the
// session gave it, its title and its description.
#include <cstdint>
#include <string>

namespace Lumacast2 {

struct FileMetaData {
    int32_t id = 0;
    std::string name;
    int32_t reserved = 0; // always 0
    std::string description;
};

} // namespace Lumacast2

#pragma once
// Records of the resource module, shared by its client role (which uploads
// resources in segments) and its server role (which reassembles them).
#include "unifiedprotocol/engine/error_params.h"
#include "unifiedprotocol/engine/mime_type.h"

#include <cstdint>
#include <set>
#include <string>

namespace unifiedprotocol {

struct ResourceDescription {
    std::string resourceID;
    std::string description;
    std::string mimeType;
};

// The limits the server role announces; zero or empty until announced.
struct ResourceBufferingParameters {
    uint32_t maxSizeTotal = 0;
    uint32_t maxSizeSegment = 0;
    std::set<MimeType> supportedMimeTypes;
};

// One resource being uploaded or received. In the buffered form the record
// owns an array allocation holding the whole resource; in the streamed form
// (client) or the delivered form (server) it has no buffer.
struct Resource {
    Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;
    ~Resource()
    {
        if (ownsBuffer)
            delete[] buffer;
    }

    std::string resourceID;
    std::string description;
    std::string mimeType;
    uint8_t* buffer = nullptr;
    uint32_t totalSize = 0;
    void* context = nullptr;
    uint32_t remaining = 0;
    uint32_t nrOfSegments = 0;
    uint32_t segment = 0;
    bool ownsBuffer = false;
};

struct AddResourceReply : ErrorParams {
    std::string resourceID;
};

} // namespace unifiedprotocol

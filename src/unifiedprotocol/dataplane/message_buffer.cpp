/*
 * Grows a buffer on demand and moves the kept bytes across; earlier pointers into it die when it
 * grows.
 */
#include "unifiedprotocol/dataplane/message_buffer.h"

#include <algorithm>
#include <cstring>

namespace unifiedprotocoldataplane {

uint8_t* MessageBuffer::reserve(size_t size, size_t keep)
{
    if (size <= capacity_)
        return bytes_.get();
    // From 4096, a request for 5000 gives 8192, unless the limit is lower.
    const size_t capacity = std::min(limit_, std::max({size, 2 * capacity_, kInitialCapacity}));
    // Not value-initialised: only bytes just written are ever read back.
    std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
    if (keep > 0)
        std::memcpy(grown.get(), bytes_.get(), std::min(keep, capacity_));
    bytes_ = std::move(grown);
    capacity_ = capacity;
    return bytes_.get();
}

} // namespace unifiedprotocoldataplane

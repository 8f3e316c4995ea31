// Broadcast replies of both generations: any datagram gives a record or nothing.
#include "discovery/lumacast_v1_reply.h"
#include "discovery/lumacast_v2_reply.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (auto record = devicediscovery::parseLumacastV1Reply(data, size)) {
        if (record->name.size() > 40 || record->discoveryType != 2)
            std::abort();
    }
    if (auto record = devicediscovery::parseLumacastV2Reply(data, size)) {
        if (record->discoveryType != 4 || record->port != 0)
            std::abort();
    }
    return 0;
}

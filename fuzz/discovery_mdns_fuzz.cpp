// mDNS responses: names, pointers, counts and lengths from the datagram are
// never trusted; any datagram gives a record or nothing.
#include "discovery/mdns_message.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<std::string> both = {devicediscovery::kLmc2ServiceType,
                                                  devicediscovery::kUpcServiceType};
    std::vector<std::string> diagnostics;
    if (auto record = devicediscovery::parseMdnsResponse(data, size, both, &diagnostics)) {
        // A label is at most 191 bytes, and a name no longer than DNS allows.
        if (record->hostName.size() > 191 || record->port < 0 || record->port > 65535)
            std::abort();
    }
    return 0;
}

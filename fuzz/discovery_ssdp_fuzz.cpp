// SSDP answers and announcements: any datagram gives a record or nothing.
#include "discovery/ssdp_message.h"

#include <cstdint>
#include <cstdlib>

// The vectors are static so that they are built once and not again for each input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<std::string> both = {devicediscovery::kBaseUnitSearchTarget,
                                                  devicediscovery::kDeviceSearchTarget};
    std::vector<std::string> warnings;
    if (auto record = devicediscovery::parseSsdpMessage(data, size, both, &warnings)) {
        // A 20-byte datagram may not yield a 21-byte host name; discovery types 2, 3 and 4 pass.
        if (record->discoveryType < 2 || record->discoveryType > 4 || record->hostName.size() > size)
            std::abort();
    }
    return 0;
}

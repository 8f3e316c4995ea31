#pragma once

#include "discovery/broadcast_discoverer.h"

namespace devicediscovery {

// Finds first-generation receivers (discovery type 2): the query "VYRS"
// broadcast on ports 1047 to 1049, answered by the 128-byte device record.
class LumacastV1Discovery : public BroadcastDiscoverer {
public:
    LumacastV1Discovery();
    ~LumacastV1Discovery() override;

private:
    void bindAt(uint32_t address) override;
    void sendQueries() override;
};

}  // namespace devicediscovery

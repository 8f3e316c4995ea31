#pragma once

#include "discovery/broadcast_discoverer.h"

namespace devicediscovery {

// Finds unified-protocol receivers (discovery type 4): the query "lmc2disq"
// broadcast to port 1047, answered by "lmc2disr" and a JSON object.
class LumacastV2Broadcast : public BroadcastDiscoverer {
public:
    LumacastV2Broadcast();
    ~LumacastV2Broadcast() override;

private:
    void bindAt(uint32_t address) override;
    void sendQueries() override;
};

}  // namespace devicediscovery

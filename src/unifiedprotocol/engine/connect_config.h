#pragma once
// What each side says of itself in protocol.connect.
#include "unifiedprotocol/engine/error_params.h"
#include "unifiedprotocol/engine/version.h"

#include <set>
#include <string>

namespace unifiedprotocol {

struct ConnectConfig {
    std::string vendor;
    std::string productRange;
    std::string productName;
    std::string productVersion;
    std::string guid;
    std::string os;
    std::string userName;
    std::set<Version> supportedProtocols;
};

// The parameters of a protocol.connect request or result.
struct ConnectParams {
    std::string sessionID;
    std::string time;
    bool useForMedia = false;
    ConnectConfig params;
};

// What the listener learns of the answer to protocol.connect.
struct ConnectReplyParams {
    ErrorParams error;
    std::string sessionID;
    std::string time;
    ConnectConfig params;
};

} // namespace unifiedprotocol

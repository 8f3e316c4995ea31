#pragma once
// The record of one pointer the receiver removed.
#include <string>

namespace unifiedprotocol {

struct PointerRemovedParams {
    std::string pointerID;       // "pointerID"
    std::string sharedsourcesID; // "sharedsourcesID"
    std::string reason = "Server removed this pointer operation."; // "reason"
};

} // namespace unifiedprotocol

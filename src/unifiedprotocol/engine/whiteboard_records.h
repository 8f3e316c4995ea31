#pragma once
// Records of the whiteboard module, read by the sender client.
#include "unifiedprotocol/engine/error_params.h"

#include <string>

namespace unifiedprotocol {

struct FileAvailableNotificationParams {
    std::string fileID;
    std::string fileTitle;
    std::string fileDescription;
};

struct FileRemovedNotificationParams {
    std::string fileID;
    std::string reason;
};

struct StartSendingFileReply {
    ErrorParams error;
    std::string resourceID;
};

} // namespace unifiedprotocol

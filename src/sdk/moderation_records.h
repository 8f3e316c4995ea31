#pragma once
// Records of moderation and of the files and displays a moderating receiver
// reports; passed by value in callbacks and queued signals.
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/sdk_types.h"

namespace Lumacast2 {

struct ModeratorInformation {
  enum : std::int32_t { TYPE_UNKNOWN = 0, TYPE_OSD = 10, TYPE_WEB = 20, TYPE_CLIENT = 30 };
  std::int32_t nType = TYPE_UNKNOWN;
  std::string strName;
};

struct ModerationClientInformation {
  std::int32_t nClientID = 0;
  std::string strClientName;
  std::int32_t OSType = 0;
  std::int32_t AppType = 0;
  std::int32_t ProtocolType = 0;
};

struct ModerationStreamStatus {
  // Projection status values the second-generation client reports for a
  // stream that appeared or ended (0 to 2 are the stream's own states).
  static constexpr std::int32_t kProjectionNewStream = 199;
  static constexpr std::int32_t kProjectionStreamEnded = 200;

  std::int32_t nGlobalStreamID = 0;
  std::int32_t nClientID = 0;
  std::string StreamName;
  std::int32_t nProjectionStatus = 0;
  std::int32_t nLayoutAction = 0;
};

// A file a base unit announced to a unified-protocol session.
struct FileMetaData {
  std::int32_t id = 0;  // running number given by the session
  std::string name;
  std::int32_t reserved = 0;  // always 0
  std::string description;
};

// One source shown on a moderated display, in pixels of that display.
struct DisplaySourceRecord {
  std::string moderationSourceID;
  std::string reserved;  // always empty
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string animationType;
  std::int32_t animationTime = 0;
};

// One display of a moderation display notification.
struct DisplayRecord {
  std::string displayID;
  std::string name;
  std::int32_t positionX = 0;
  std::int32_t positionY = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<DisplaySourceRecord> sources;
};

}  // namespace Lumacast2

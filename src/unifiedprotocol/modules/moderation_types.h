#pragma once
// Records and enumerations of the moderation module, shared by the moderator
// (client) and receiver (server) roles and their application listeners.
#include "unifiedprotocol/engine/error_params.h"
#include "unifiedprotocol/engine/mime_type.h"

#include <string>
#include <vector>

namespace unifiedprotocol {

enum class ModerationAction : int32_t {
    INVALID = 0,
    SHARE = 1,
    UNSHARE = 2,
    DISCONNECT = 3,
};

// ENABLED is 0: the receiver's wire polarity, opposite to the older receiver
// generation. DISABLED is the default wherever the state is not known.
enum class ModerationModuleState : int32_t {
    ENABLED = 0,
    DISABLED = 1,
};

std::string moderationActionToString(ModerationAction action);
ModerationAction stringToModerationAction(const std::string& text);
std::string moderationStateToString(ModerationModuleState state);
ModerationModuleState stringToModerationState(const std::string& text);

struct AddSourceToDisplayParams : ErrorParams {
    std::string moderationSourceID;
    std::string displayID;
    int32_t positionX = 0;
    int32_t positionY = 0;
    bool fullscreen = false;
};

struct RemoveSourceFromDisplayParams : ErrorParams {
    std::string moderationSourceID;
    std::string displayID;
};

struct ModerationThumbnailSourceParams : ErrorParams {
    std::string moderationSourceID;
    int32_t horResolution = 320;
    int32_t verResolution = 180;
    int32_t timeInterval = 500;
    MimeType mimeType = MIME_IMAGE_JPG;
};

struct ModerationSourceIDParams : ErrorParams {
    std::string moderationSourceID;
};

struct RegisterSourcesForThumbnailsParams : ErrorParams {
    std::vector<ModerationThumbnailSourceParams> sources;
};

struct UnregisterSourcesForThumbnailsParams : ErrorParams {
    std::vector<ModerationSourceIDParams> sources;
};

// Geometry of a source on a display is fractional; that of a display is in
// whole pixels.
struct DisplaySourceParams : ErrorParams {
    std::string moderationSourceID;
    double positionX = 0.0;
    double positionY = 0.0;
    double width = 0.0;
    double height = 0.0;
    int32_t animationTime = 500;
    std::string animationType;
};

struct DisplayObjectsParams : ErrorParams {
    std::string displayID;
    std::string name;
    int32_t positionX = 0;
    int32_t positionY = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<DisplaySourceParams> sources;
};

struct DisplayNotificationParams : ErrorParams {
    std::vector<DisplayObjectsParams> displays;
};

struct SourcesNotificationParams {
    std::string moderationSourceID;
    std::string name;
    ModerationAction action = ModerationAction::INVALID;
};

struct ModerationStateNotificationParams {
    ModerationModuleState moderationState = ModerationModuleState::DISABLED;
};

struct ModerationSendThumbnailParams {
    std::string moderationSourceID;
    uint32_t horResolution = 500;
    uint32_t verResolution = 500;
    MimeType mimeType = MIME_IMAGE_JPG;
};

struct WallpaperNotificationParams {
    std::string displayID;
    uint32_t horResolution = 1280;
    uint32_t verResolution = 720;
    MimeType mimeType = MIME_IMAGE_JPG;
};

struct StartModerationReply : ErrorParams {
    std::string moderationID;
};

} // namespace unifiedprotocol

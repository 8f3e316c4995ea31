#pragma once
// Parameter and reply records of the compositor methods. Plain values; the
// wire key of each field is named beside it.
#include "unifiedprotocol/engine/error_params.h"
#include "unifiedprotocol/engine/json_rpc_id.h"
#include "unifiedprotocol/engine/mime_type.h"
#include "unifiedprotocol/modules/compositor_types.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace unifiedprotocol {

class Module;

// One source the sender offers ("sources" of compositor.senderNotification).
struct SenderSourceParams {
    std::string id;                      // "id"
    std::string name;                    // "name"
    SourceType type = SOURCE_TYPE_SLIDE_SHOW; // "type"
    bool primary = true;                 // "primary"
    bool interactive = true;             // "interactive"
    uint32_t horResolution = 1920;       // "horResolution"
    uint32_t verResolution = 1080;       // "verResolution"
};

// One entry of "encryptionTypes"; the keys stay as received (Base64 texts).
struct EncryptionParams {
    EncryptionType encryptionType = ENCRYPTION_INVALID; // "type"
    std::string encryptionKey;                          // "encryptionKey"
    std::string authenticationKey;                      // "authenticationKey"
};

// One entry of a display's "sources".
struct ReceiverDisplaySourceParams {
    std::string sharedSourceID; // "sharedSourceID"
    std::string sourceID;       // "sourceID"
    std::string producer;       // "producer"
    int32_t positionX = 0;      // "positionX"
    int32_t positionY = 0;      // "positionY"
    uint32_t width = 0;         // "width"
    uint32_t height = 0;        // "height"
};

// One entry of "displays".
struct ReceiverDisplayParams {
    std::string displayID; // "displayID"
    std::string name;      // "name"
    int32_t positionX = 0; // "positionX"
    int32_t positionY = 0; // "positionY"
    uint32_t width = 0;    // "width"
    uint32_t height = 0;   // "height"
    std::vector<ReceiverDisplaySourceParams> sources; // "sources"
};

// What the receiver announces in compositor.receiverNotification.
struct ReceiverCapability {
    bool canPlayAudio = false;     // "canPlayAudio"
    bool canReplaceSource = false; // "canReplaceSource"
    bool canRotateSource = false;  // "canRotateSource"
    uint32_t maximumFPS = 0;       // "maximumFPS"
    uint16_t mediaPort = 6545;     // "mediaPort": the data-plane TCP port
    std::set<SourceType> sourceTypes;         // "sourceTypes"
    std::set<LayoutOption> layoutOptions;     // "layoutOptions"
    std::set<TransitionType> transitions;     // "transitions"
    std::vector<ReceiverDisplayParams> displays; // "displays"
    std::vector<EncryptionParams> encryptions;   // "encryptionTypes"
};

struct SetupSourceParams {
    std::string sourceID;       // "sourceID"
    std::string sharedSourceID; // "sharedSourceID": when set, names a shared source in place of sourceID
    uint32_t width = 0;         // "width"
    uint32_t height = 0;        // "height"
    uint32_t horPadding = 0;    // "horPadding"
    uint32_t verPadding = 0;    // "verPadding"
    EncryptionType encryptionType = ENCRYPTION_INVALID; // "encryptionType"
};

struct SetupSourceReply : ErrorParams {
    uint32_t width = 0;      // "width"
    uint32_t height = 0;     // "height"
    uint32_t horPadding = 0; // "horPadding"
    uint32_t verPadding = 0; // "verPadding"
};

struct ShareSourceParams {
    std::string sourceID;                   // "sourceID"
    LayoutOption layoutOption = LAYOUT_AUTO; // "layoutOption"
};

struct ShareSourceReply : ErrorParams {
    std::string sharedSourceID; // "sharedSourceID"
};

struct ShareSourceReplyV1_1 : ErrorParams {
    std::string sharedSourceID;                     // "sharedSourceID"
    SourceState sourceState = SOURCE_STATE_CONNECTED; // "sourceState"
};

struct ReplaceSourceParams {
    std::string sourceID;       // "sourceID": the source that takes the place
    std::string sharedSourceID; // "sharedSourceID": the slot whose place it takes
};

struct ShowResourceParams {
    std::string sourceID;                        // "sourceID"
    std::string resourceID;                      // "resourceID"
    TransitionType transition = TRANSITION_AUTO; // "transition"
};

struct RequestSetupSourceParams {
    std::string sharedSourceID; // "sharedSourceID"
};

struct RequestSourceParams {
    std::string sourceID; // "sourceID"
};

struct SourcesUnsharedParams {
    std::set<std::string> sharedSourcesID; // "sharedSourcesID"
    std::string reason;                    // "reason"
};

struct UnshareSourceParams {
    std::string sharedSourceID; // "sharedSourceID"
};

// Compositor 1.1.
struct RegisterSourceForThumbnailParams {
    std::string sourceID;              // "sourceID"
    uint32_t horResolution = 500;      // "horResolution"
    uint32_t verResolution = 500;      // "verResolution"
    uint32_t timeInterval = 500;       // "timeInterval"
    MimeType mimeType = MIME_IMAGE_JPG; // "mimeType"
};

struct UnRegisterSourceForThumbnailParams {
    std::string sourceID; // "sourceID"
};

struct ThumbnailNotificationParams {
    std::string sourceID;              // "sourceID"
    uint32_t horResolution = 500;      // "horResolution"
    uint32_t verResolution = 500;      // "verResolution"
    MimeType mimeType = MIME_IMAGE_JPG; // "mimeType"
};

struct SourceLayoutParams {
    std::string sharedSourceID;        // "sharedSourceID"
    LayoutOption layout = LAYOUT_AUTO; // "sharedLayout"
};

struct SourceStateParams {
    std::string sourceID;                             // "sourceID"
    SourceState sourceState = SOURCE_STATE_CONNECTED; // "sourceState"
};

// A request received from the peer, held by the application until it answers
// through the receiving module.
template <typename P>
struct IncomingCompositorRequest {
    P params;
    Module* module = nullptr;
    JsonRpcID id;
};

template <typename P>
struct IncomingCompositorRequestV1_1 {
    P params;
    Module* module = nullptr;
    JsonRpcID id;
};

// A held request whose answer carries a reply record R.
template <typename P, typename R>
struct IncomingCompositorRequestWithReplyParameter {
    P params;
    Module* module = nullptr;
    JsonRpcID id;
};

} // namespace unifiedprotocol

#pragma once
// The small enumerations every receiver generation shares. Each has a fixed
// 32-bit underlying type, so a value read from the wire that has no name
// here is still held unchanged (callers compare, they never switch blindly).
#include <cstdint>

namespace Lumacast2 {

// Receiver generation as the generation clients report it. 0 only ever
// appears as the facade's "detect it for me" argument.
enum ProtocolType : std::int32_t {
  PROTOCOL_TYPE_AUTO = 0,
  PROTOCOL_TYPE_LMCV1 = 10,
  PROTOCOL_TYPE_UP = 20,
  PROTOCOL_TYPE_LMCV2 = 30,
};

// Direction of a stream. A stream interface starts without one (200); the
// concrete sending or receiving stream sets 1 or 2.
enum GenderType : std::int32_t {
  GENDER_TYPE_SEND = 1,
  GENDER_TYPE_RECV = 2,
  GENDER_TYPE_NONE = 200,
};

// The layout asked for with a start or a layout change: the engine's layout
// numbers, passed through unchanged.
enum LayoutActionTypeEnum : std::int32_t {
  LAYOUT_ACTION_QUARTER_1 = 1,
  LAYOUT_ACTION_QUARTER_2 = 2,
  LAYOUT_ACTION_QUARTER_3 = 3,
  LAYOUT_ACTION_QUARTER_4 = 4,
  LAYOUT_ACTION_AUTO = 128,
  LAYOUT_ACTION_FULL_SCREEN = 512,
  LAYOUT_ACTION_ZOOM_IN = 1280,
  LAYOUT_ACTION_ZOOM_OUT = 1281,
};

// Second-generation moderation switch (note: the unified protocol's own
// moderation state counts the other way round, 0 meaning enabled).
enum ModerationState : std::int32_t {
  MODERATION_STATE_DISABLED = 0,
  MODERATION_STATE_ENABLED = 1,
};

// Video codec numbers carried by frames and stream parameters.
constexpr std::uint32_t kVideoCodecJpeg = 4;
constexpr std::uint32_t kVideoCodecH264 = 7;
// Audio codec number of raw PCM.
constexpr std::int32_t kAudioCodecPcm = 100;
// Frame type that marks a thumbnail.
constexpr std::int32_t kFrameTypeThumbnail = 10;

}  // namespace Lumacast2

#pragma once
// Enumerations of the compositor module. In memory each is a number; on the
// wire it is its fixed text. Conversions never fail: an unknown text gives the
// enumeration's default, an unknown number the empty text.
#include <cstdint>
#include <string>

namespace unifiedprotocol {

enum EncryptionType : int32_t {
    ENCRYPTION_INVALID = 0,
    ENCRYPTION_NULL = 1,
    ENCRYPTION_SALSA20 = 2,
};

enum LayoutOption : int32_t {
    LAYOUT_AUTO = 0,
    LAYOUT_FULL = 1,
    LAYOUT_QUADRANT1 = 2,
    LAYOUT_QUADRANT2 = 3,
    LAYOUT_QUADRANT3 = 4,
    LAYOUT_QUADRANT4 = 5,
};

enum SourceState : int32_t {
    SOURCE_STATE_CONNECTED = 0,
    SOURCE_STATE_VISIBLE = 1,
    SOURCE_STATE_SHARING = 2,
};

enum SourceType : int32_t {
    SOURCE_TYPE_AUDIO_VIDEO = 0,
    SOURCE_TYPE_SLIDE_SHOW = 1,
};

enum TransitionType : int32_t {
    TRANSITION_AUTO = 0,
    TRANSITION_NONE = 1,
    TRANSITION_FADE = 2,
    TRANSITION_DISSOLVE = 3,
    TRANSITION_SLIDE_LEFT = 4,
    TRANSITION_SLIDE_RIGHT = 5,
    TRANSITION_SLIDE_UP = 6,
    TRANSITION_SLIDE_DOWN = 7,
};

std::string encryptionTypeToString(EncryptionType type);
// Knows only "NULL" and "SALSA20"; everything else, "INVALID" too, is 0.
EncryptionType stringToEncryptionType(const std::string& text);
std::string layoutOptionToString(LayoutOption option);
LayoutOption stringToLayoutOption(const std::string& text);
std::string sourceStateToString(SourceState state);
SourceState stringToSourceState(const std::string& text);
std::string sourceTypeToString(SourceType type);
// Unknown texts are slide shows (1), not 0.
SourceType stringToSourceType(const std::string& text);
std::string transitionToString(TransitionType transition);
TransitionType stringToTransition(const std::string& text);

} // namespace unifiedprotocol

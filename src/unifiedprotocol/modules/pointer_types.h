#pragma once
// Records of the pointer module, shared by its client role (the sender that
// shows a pointer) and its server role (the receiver that draws it).
#include "unifiedprotocol/engine/error_params.h"
#include "unifiedprotocol/modules/pointer_removed_params.h"

#include <cstdint>
#include <string>

namespace unifiedprotocol {

enum PointerTargetType : int32_t {
    POINTER_TARGET_FULL = 0,
    POINTER_TARGET_DISPLAY = 1,
    POINTER_TARGET_SHARED_SOURCE = 2,
};

// "full", "display", "sharedSourceID"; the empty text for other values.
std::string pointerTargetTypeToString(PointerTargetType type);
// The type whose text equals the text exactly; POINTER_TARGET_FULL otherwise.
PointerTargetType stringToPointerTargetType(const std::string& text);

struct PointerTarget {
    PointerTargetType targetType = POINTER_TARGET_FULL;
    // Required for a shared source, optional otherwise.
    std::string targetID;
};

struct PointerCoordinates {
    std::string pointerID;
    int32_t x = 0;
    int32_t y = 0;
    bool visible = true;
};

// A pointer's position and, with containsCursorDescription, its shape: the
// colour component, the AND mask and the XOR mask, each as long as its size
// member. The blocks are not owned; their layout is agreed between the
// applications.
struct PointerInfo {
    bool containsCursorDescription = false;
    uint32_t handle = 0;
    bool showShadow = true;
    int32_t hotSpotX = 0;
    int32_t hotSpotY = 0;
    uint32_t sizeColorComponent = 0;
    uint32_t sizeANDComponent = 0;
    uint32_t sizeXORComponent = 0;
    const uint8_t* colorComponent = nullptr;
    const uint8_t* andComponent = nullptr;
    const uint8_t* xorComponent = nullptr;
    std::string pointerID;
    int32_t x = 0;
    int32_t y = 0;
    bool visible = true;
};

struct StartPointerReplyParams : ErrorParams {
    std::string pointerID;
};

// One started pointer and what was last said of it.
struct PointerState {
    PointerTargetType targetType = POINTER_TARGET_FULL;
    std::string targetID;
    std::string pointerID;
    int32_t x = 0;
    int32_t y = 0;
    bool visible = true;
};

} // namespace unifiedprotocol

/*
 * Converts pointer target types to their protocol texts and back through one table.
 */
#include "unifiedprotocol/modules/pointer_types.h"

namespace unifiedprotocol {

namespace {
// Indexed by enum value, so the order must follow PointerTargetType: 2 gives "sharedSourceID".
constexpr const char* kTexts[] = {"full", "display", "sharedSourceID"};
} // namespace

std::string pointerTargetTypeToString(PointerTargetType type)
{
    // Keeps a cast value such as 7 from reading past the table.
    if (type < POINTER_TARGET_FULL || type > POINTER_TARGET_SHARED_SOURCE)
        return std::string();
    return kTexts[type];
}

PointerTargetType stringToPointerTargetType(const std::string& text)
{
    for (int32_t type = POINTER_TARGET_FULL; type <= POINTER_TARGET_SHARED_SOURCE; ++type) {
        if (text == kTexts[type])
            return static_cast<PointerTargetType>(type);
    }
    return POINTER_TARGET_FULL;
}

} // namespace unifiedprotocol

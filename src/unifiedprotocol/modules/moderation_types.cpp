#include "unifiedprotocol/modules/moderation_types.h"

namespace unifiedprotocol {

// Plain constant tables: nothing to initialise, so concurrent first use is safe.
namespace {

struct ActionName {
    ModerationAction action;
    const char* text;
};

constexpr ActionName kActionNames[] = {
    {ModerationAction::INVALID, "INVALID"},
    {ModerationAction::SHARE, "SHARE"},
    {ModerationAction::UNSHARE, "UNSHARE"},
    {ModerationAction::DISCONNECT, "DISCONNECT"},
};

} // namespace

std::string moderationActionToString(ModerationAction action)
{
    for (const ActionName& entry : kActionNames) {
        if (entry.action == action)
            return entry.text;
    }
    return std::string();
}

ModerationAction stringToModerationAction(const std::string& text)
{
    // "INVALID" has no entry of its own: it falls through like any unknown text.
    if (text == "SHARE")
        return ModerationAction::SHARE;
    if (text == "UNSHARE")
        return ModerationAction::UNSHARE;
    if (text == "DISCONNECT")
        return ModerationAction::DISCONNECT;
    return ModerationAction::INVALID;
}

std::string moderationStateToString(ModerationModuleState state)
{
    switch (state) {
    case ModerationModuleState::ENABLED: return "ENABLED";
    case ModerationModuleState::DISABLED: return "DISABLED";
    }
    return std::string();
}

ModerationModuleState stringToModerationState(const std::string& text)
{
    if (text == "ENABLED")
        return ModerationModuleState::ENABLED;
    return ModerationModuleState::DISABLED;
}

} // namespace unifiedprotocol

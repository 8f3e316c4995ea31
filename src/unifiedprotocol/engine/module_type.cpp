/*
 * Translates module and role values to their wire names and back; both module lookups scan the
 * same table, which keeps the two directions consistent.
 */
#include "unifiedprotocol/engine/module_type.h"

namespace unifiedprotocol {

namespace {
struct ModuleName {
    ModuleType type;
    const char* name;
};
// A new module type needs a row here, or its name is empty and parses as MODULE_EXTENSION.
constexpr ModuleName kModuleNames[] = {
    {MODULE_PROTOCOL, "protocol"},     {MODULE_BASE, "base"},
    {MODULE_AUTHENTICATION, "authentication"}, {MODULE_COMPOSITOR, "compositor"},
    {MODULE_RESOURCE, "resource"},     {MODULE_POINTER, "pointer"},
    {MODULE_MODERATION, "moderation"}, {MODULE_WHITEBOARD, "whiteboard"},
};
} // namespace

std::string moduleTypeToString(ModuleType type)
{
    for (const auto& entry : kModuleNames)
        if (entry.type == type)
            return entry.name;
    return {};
}

ModuleType stringToModuleType(const std::string& name)
{
    // The comparison is case-sensitive: "pointer" matches, "Pointer" becomes MODULE_EXTENSION.
    for (const auto& entry : kModuleNames)
        if (name == entry.name)
            return entry.type;
    return MODULE_EXTENSION;
}

std::string roleTypeToString(RoleType role)
{
    switch (role) {
    case ROLE_CLIENT: return "client";
    case ROLE_SERVER: return "server";
    }
    return {};
}

bool stringToRoleType(const std::string& name, RoleType& role)
{
    if (name == "client") {
        role = ROLE_CLIENT;
        return true;
    }
    if (name == "server") {
        role = ROLE_SERVER;
        return true;
    }
    // The role is left untouched, so the caller must test the result first.
    return false;
}

} // namespace unifiedprotocol

#pragma once
// Module and role enumerations with their wire names.
#include <cstdint>
#include <string>

namespace unifiedprotocol {

enum ModuleType : int32_t {
    MODULE_PROTOCOL = 0,
    MODULE_BASE = 1,
    MODULE_AUTHENTICATION = 2,
    MODULE_COMPOSITOR = 3,
    MODULE_RESOURCE = 4,
    MODULE_POINTER = 5,
    MODULE_MODERATION = 6,
    MODULE_WHITEBOARD = 7,
    // Any other name: an extension module, known by its name.
    MODULE_EXTENSION = 9,
};

enum RoleType : int32_t {
    ROLE_CLIENT = 0,
    ROLE_SERVER = 1,
};

// Wire name of a module type; the empty text for 9 and unknown values.
std::string moduleTypeToString(ModuleType type);
// The type whose wire name equals the text exactly; MODULE_EXTENSION otherwise.
ModuleType stringToModuleType(const std::string& name);
// "client" or "server"; the empty text for other values.
std::string roleTypeToString(RoleType role);
// Sets role and returns true when the text is a role's wire name.
bool stringToRoleType(const std::string& name, RoleType& role);

} // namespace unifiedprotocol

#pragma once
// Makes the module object for a type, a role and a negotiated version.
#include "unifiedprotocol/engine/module_type.h"
#include "unifiedprotocol/engine/version.h"

namespace unifiedprotocol {

class Module;
class Platform;
class Protocol;

// A new module owned by the caller, or null for an unsupported combination
// (major other than 1, minor other than 0 or 1, an unknown role, protocol and
// authentication, moderation and whiteboard before 1.1). Raises nothing.
Module* createModule(ModuleType type, RoleType role, Version version, Platform* platform, Protocol* protocol);

} // namespace unifiedprotocol

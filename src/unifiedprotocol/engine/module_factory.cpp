/*
 * Chooses the concrete module class in two stages: version and role are checked first, then a
 * switch on the type picks the class. Some types have separate 1.1 classes, some share one class
 * between 1.0 and 1.1, and some exist only from 1.1.
 */
#include "unifiedprotocol/engine/module_factory.h"

#include "unifiedprotocol/engine/base_module.h"
#include "unifiedprotocol/modules/compositor_module_client.h"
#include "unifiedprotocol/modules/compositor_module_client_v1_1.h"
#include "unifiedprotocol/modules/compositor_module_server.h"
#include "unifiedprotocol/modules/compositor_module_server_v1_1.h"
#include "unifiedprotocol/modules/moderation_module_client.h"
#include "unifiedprotocol/modules/moderation_module_server.h"
#include "unifiedprotocol/modules/pointer_module_client.h"
#include "unifiedprotocol/modules/pointer_module_server.h"
#include "unifiedprotocol/modules/resource_module_client.h"
#include "unifiedprotocol/modules/resource_module_server.h"
#include "unifiedprotocol/modules/white_board_module_client.h"
#include "unifiedprotocol/modules/white_board_module_server.h"

namespace unifiedprotocol {

Module* createModule(ModuleType type, RoleType role, Version version, Platform* platform, Protocol* protocol)
{
    // Versions 1.0 and 1.1 pass; 1.2 and 2.0 yield null.
    if (version.major != 1 || version.minor > 1)
        return nullptr;
    // Needed before the role is reduced to a flag: without it an unknown role would be built as a
    // server.
    if (role != ROLE_CLIENT && role != ROLE_SERVER)
        return nullptr;
    const bool client = role == ROLE_CLIENT;
    const bool v1_1 = version.minor == 1;

    switch (type) {
    // One class serves both roles and both versions.
    case MODULE_BASE: return new BaseModule(platform, protocol);
    case MODULE_COMPOSITOR:
        if (v1_1)
            return client ? static_cast<Module*>(new CompositorModuleClientV1_1(platform, protocol))
                          : new CompositorModuleServerV1_1(platform, protocol);
        return client ? static_cast<Module*>(new CompositorModuleClient(platform, protocol))
                      : new CompositorModuleServer(platform, protocol);
    case MODULE_RESOURCE:
        return client ? static_cast<Module*>(new ResourceModuleClient(platform, protocol))
                      : new ResourceModuleServer(platform, protocol);
    case MODULE_POINTER:
        return client ? static_cast<Module*>(new PointerModuleClient(platform, protocol))
                      : new PointerModuleServer(platform, protocol);
    case MODULE_MODERATION:
        // Under 1.0 this type does not exist, so the caller gets null even with a valid role.
        if (!v1_1)
            return nullptr;
        return client ? static_cast<Module*>(new ModerationModuleClient(platform, protocol))
                      : new ModerationModuleServer(platform, protocol);
    case MODULE_WHITEBOARD:
        if (!v1_1)
            return nullptr;
        return client ? static_cast<Module*>(new WhiteBoardModuleClient(platform, protocol))
                      : new WhiteBoardModuleServer(platform, protocol);
    // Types without a case end here, among them MODULE_PROTOCOL, MODULE_AUTHENTICATION and
    // MODULE_EXTENSION.
    default: return nullptr;
    }
}

} // namespace unifiedprotocol

#pragma once
// The records of the base module: capabilities, module set-up, closing and
// show-message, and the holders of received requests.
#include "unifiedprotocol/engine/json_rpc_id.h"
#include "unifiedprotocol/engine/module_type.h"
#include "unifiedprotocol/engine/version.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace unifiedprotocol {

class BaseModule;
class ExtensionModule;

enum ShowLogLevel : int32_t {
    SHOW_LOG_INFO = 0,
    SHOW_LOG_WARNING = 1,
    SHOW_LOG_ERROR = 2,
};

struct OptionalModuleCapability {
    ModuleType type = MODULE_PROTOCOL;
    std::set<RoleType> roles;
};

struct ExtensionModuleCapability {
    std::string name;
    std::set<RoleType> roles;
    std::set<Version> versions;
};

struct CapsNotificationParams {
    std::vector<OptionalModuleCapability> optionalModules;
    std::vector<ExtensionModuleCapability> extensionModules;
    bool canShowMessages = false;
    bool canResumeSession = false;
};

struct ExtensionModuleSetup {
    std::string name;
    Version version;
    // Made by the application, which keeps owning it.
    ExtensionModule* moduleObject = nullptr;
};

struct SetupModulesParams {
    std::set<ModuleType> optionalModules;
    std::vector<ExtensionModuleSetup> extensionModules;
};

struct ShowMessageParams {
    std::string message;
    std::string title;
    ShowLogLevel level = SHOW_LOG_INFO;
};

// Modules named by type or name and by role.
struct ClosedModulesNotificationParams {
    std::map<ModuleType, std::set<RoleType>> optionalModules;
    std::map<std::string, std::set<RoleType>> extensionModules;
};

// A received base.setupModules, accepted once.
struct IncomingSetupModules {
    IncomingSetupModules(SetupModulesParams request, BaseModule* owner, JsonRpcID requestId)
        : params(std::move(request)), module(owner), id(std::move(requestId))
    {
    }
    // Accepts the request ("OK") and creates the modules in the server role.
    void sendReply();

    SetupModulesParams params;
    BaseModule* module;
    JsonRpcID id;
};

// A received base.showMessage.
struct IncomingShowMessage {
    IncomingShowMessage(ShowMessageParams request, BaseModule* owner, JsonRpcID requestId)
        : params(std::move(request)), module(owner), id(std::move(requestId))
    {
    }
    ShowMessageParams params;
    BaseModule* module;
    JsonRpcID id;
};

} // namespace unifiedprotocol

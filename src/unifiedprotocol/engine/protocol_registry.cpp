// Protocol: the module registry of a session.
#include "unifiedprotocol/auth/authentication_module.h"
#include "unifiedprotocol/engine/base_module.h"
#include "unifiedprotocol/engine/extension_module.h"
#include "unifiedprotocol/engine/module_factory.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"

namespace unifiedprotocol {

void Protocol::createBaseModuleAndNotify()
{
    // The cast yields null both for a failed creation and for a module of another type. Deleting a
    // null pointer does nothing, and an existing base module stays in use.
    Module* module = createModule(MODULE_BASE, ROLE_CLIENT, negotiatedVersion_, platform_, this);
    auto* base = dynamic_cast<BaseModule*>(module);
    if (!base) {
        delete module;
        platform_->log(LOG_ERROR, "[Protocol::createBaseModuleAndNotify] Base not created");
        return;
    }
    // Pending requests point to their module, so they are dropped before it is deleted; they would
    // otherwise keep a pointer to a destroyed object.
    if (baseModule_) {
        removeRequestsOfModule(baseModule_);
        delete baseModule_;
    }
    baseModule_ = base;
    platform_->log(LOG_INFO, "[Protocol::createBaseModuleAndNotify] Base module created");
    if (listener_)
        listener_->baseModuleCreatedEvent(baseModule_);
}

void Protocol::createOptionalModule(ModuleType type, RoleType role)
{
    Module* module = createModule(type, role, negotiatedVersion_, platform_, this);
    if (!module) {
        platform_->log(LOG_ERROR, "[Protocol::createOptionalModule]: module not created");
        return;
    }
    auto& table = role == ROLE_CLIENT ? clientModules_ : serverModules_;
    // A new map entry starts as null, so a first setup has nothing to replace. The new module is
    // in the slot before the old one is deleted, so a lookup made from the old module's destructor
    // finds the new one.
    Module*& slot = table[type];
    Module* replaced = slot;
    slot = module;
    // A module set up again replaces the old one, which goes the way of a
    // removed module: its requests are forgotten and its listener told.
    if (replaced && replaced != module) {
        removeRequestsOfModule(replaced);
        delete replaced;
    }
}

// The registry keeps ownership of the module it returns: the pointer is valid until that module is
// replaced or removed or deleteAllModules runs. Null means not configured, or a role that is
// neither client nor server.
Module* Protocol::getOptionalModule(ModuleType type, RoleType role)
{
    if (role == ROLE_CLIENT) {
        auto found = clientModules_.find(type);
        if (found != clientModules_.end())
            return found->second;
        platform_->log(LOG_INFO, "[Protocol::getOptionalModule]: client module not configured");
        return nullptr;
    }
    if (role == ROLE_SERVER) {
        auto found = serverModules_.find(type);
        if (found != serverModules_.end())
            return found->second;
        platform_->log(LOG_INFO, "[Protocol::getOptionalModule]: server module not configured");
    }
    return nullptr;
}

// Extension modules are not owned here: replacing, removing or clearing an entry drops the pointer
// and never deletes the object. A role other than client or server is ignored.
void Protocol::setExtensionModule(const std::string& name, ExtensionModule* module, RoleType role)
{
    if (role == ROLE_CLIENT)
        clientExtensionModules_[name] = module;
    else if (role == ROLE_SERVER)
        serverExtensionModules_[name] = module;
}

ExtensionModule* Protocol::getExtensionModule(const std::string& name, RoleType role)
{
    std::map<std::string, ExtensionModule*>* table = nullptr;
    if (role == ROLE_CLIENT)
        table = &clientExtensionModules_;
    else if (role == ROLE_SERVER)
        table = &serverExtensionModules_;
    else
        return nullptr;
    auto found = table->find(name);
    if (found != table->end())
        return found->second;
    platform_->log(LOG_INFO, "[Protocol::getExtensionModule]: module not configured");
    return nullptr;
}

void Protocol::removeRequestsOfModule(Module* module)
{
    // erase returns the iterator behind the removed entry, and the erased one may not be
    // incremented. The loop therefore steps forward itself only when the entry stays.
    for (auto it = pendingRequests_.begin(); it != pendingRequests_.end();) {
        if (it->second.module == module)
            it = pendingRequests_.erase(it);
        else
            ++it;
    }
}

void Protocol::removeOptionalModule(ModuleType type, RoleType role)
{
    std::map<ModuleType, Module*>* table = role == ROLE_CLIENT ? &clientModules_
                                           : role == ROLE_SERVER ? &serverModules_
                                                                 : nullptr;
    if (!table)
        return;
    auto found = table->find(type);
    if (found == table->end())
        return;
    // The pointer is saved because erase invalidates found. Table entry and requests go before the
    // delete, so the destructor finds neither of them for its own module.
    Module* module = found->second;
    table->erase(found);
    removeRequestsOfModule(module);
    delete module;
}

void Protocol::removeExtensionModule(const std::string& name, RoleType role)
{
    auto* table = role == ROLE_CLIENT ? &clientExtensionModules_
                  : role == ROLE_SERVER ? &serverExtensionModules_
                                        : nullptr;
    if (!table)
        return;
    auto found = table->find(name);
    if (found == table->end())
        return;
    // This has to come before the erase, after which found can no longer be read.
    removeRequestsOfModule(found->second);
    table->erase(found);
}

// Leaves pendingRequests_ alone although its entries can point to modules deleted here, so a
// caller has to clear it as well, as clearSession does.
void Protocol::deleteAllModules()
{
    // Tables are emptied before the modules go, so a module destructor that
    // calls back into the registry finds nothing half-deleted.
    std::map<ModuleType, Module*> client;
    std::map<ModuleType, Module*> server;
    client.swap(clientModules_);
    server.swap(serverModules_);
    for (auto& entry : client)
        delete entry.second;
    for (auto& entry : server)
        delete entry.second;
    clientExtensionModules_.clear();
    serverExtensionModules_.clear();
    // These two fields stay set while the optional modules are deleted, and become null before
    // their own objects go.
    AuthenticationModule* authentication = authenticationModule_;
    BaseModule* base = baseModule_;
    authenticationModule_ = nullptr;
    baseModule_ = nullptr;
    delete authentication;
    delete base;
}

} // namespace unifiedprotocol

#pragma once
// Placeholder: the base module's full behaviour lives with the module. The
// Protocol reads both capability records when it decides on a resume.
#include "unifiedprotocol/engine/module.h"
#include "unifiedprotocol/engine/module_type.h"
#include "unifiedprotocol/engine/version.h"

#include <set>
#include <string>
#include <vector>

namespace unifiedprotocol {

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

class BaseModule : public Module {
public:
    BaseModule(Platform* platform, Protocol* protocol);
    ~BaseModule() override;

    using Module::handleMessage;
    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;

    // Sends base.capsNotification and keeps the record as the local capabilities.
    virtual void setCapability(const CapsNotificationParams& caps);

    // The capabilities last sent and last received.
    const CapsNotificationParams& getLocalCapabilities() const { return localCapabilities_; }
    const CapsNotificationParams& getRemoteCapabilities() const { return remoteCapabilities_; }

private:
    CapsNotificationParams localCapabilities_;
    CapsNotificationParams remoteCapabilities_;
};

} // namespace unifiedprotocol

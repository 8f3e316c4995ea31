#pragma once
// The session's listener of the base module: it announces the sender's
// capabilities, answers the receiver's announcement by asking for every
// optional module the receiver offers plus the base unit's extension module,
// and reports each module the receiver then configured to its delegate.
#include "unifiedprotocol/engine/base_module.h"

namespace unifiedprotocol {

class ExtensionModule;
class Platform;
class Protocol;

class BaseProtocolHandler : public BaseModule::BaseModuleEventListener {
public:
    static constexpr const char* kVantaboard = "vantaboard";

    class Delegate {
    public:
        virtual void onCompositorModuleAvailable(const RoleType& role) = 0;
        virtual void onResourceModuleAvailable(const RoleType& role) = 0;
        virtual void onModerationModuleAvailable(const RoleType& role) = 0;
        virtual void onPointerModuleAvailable(const RoleType& role) = 0;
        virtual void onWhiteBoardModuleAvailable(const RoleType& role) = 0;
        // The module object it made for the extension, or null.
        virtual ExtensionModule* onVantaboardModuleAvailable(Version version) = 0;
        virtual void onConfigureModulesDone() = 0;

    protected:
        ~Delegate() = default;
    };

    // Becomes the base module's listener.
    BaseProtocolHandler(Protocol* protocol, Platform* platform, BaseModule* baseModule);
    ~BaseProtocolHandler() override;
    BaseProtocolHandler(const BaseProtocolHandler&) = delete;
    BaseProtocolHandler& operator=(const BaseProtocolHandler&) = delete;

    void showMessageRequestEvent(std::shared_ptr<IncomingShowMessage> request) override;
    void showMessageReplyEvent(ErrorParams reply, void* context) override;
    void capsNotificationEvent(CapsNotificationParams caps) override;
    void setupModulesRequestEvent(std::shared_ptr<IncomingSetupModules> request) override;
    void setupModulesReplyEvent(ErrorParams reply, void* context) override;
    void modulesConfiguredEvent(std::vector<std::pair<ModuleType, Module*>> modules, RoleType role) override;
    void closedModulesNotificationEvent(ClosedModulesNotificationParams modules, bool someMissing) override;
    void moduleRemovedEvent() override;

    virtual void setDelegate(Delegate* delegate) { delegate_ = delegate; }
    virtual void sendCapsNotification();
    virtual void getLocalCapabilities(CapsNotificationParams& out);

private:
    Delegate* delegate_ = nullptr;
    BaseModule* baseModule_;
    Protocol* protocol_;
    Platform* platform_;
};

} // namespace unifiedprotocol

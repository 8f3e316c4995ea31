/*
 * Turns calls on the base module into JSON-RPC messages, and incoming messages into calls on a
 * single BaseModuleEventListener. On the way out, setCapability renders the capabilities as JSON,
 * passes the message to send and then keeps the set as the local one. On the way in,
 * handleCapsNotification refills the remote set and then raises capsNotificationEvent. A listener
 * has to be set before setCapability is used, because that call starts with requireListener. The
 * steps between are protected virtual methods, so a derived class can replace one without
 * rewriting the whole path.
 */
#pragma once
// The module of type base, present in every connected session: the two ends
// announce their capabilities, set up and close the optional and extension
// modules, and ask each other to show messages. It makes no choice of its
// own; it validates every requested module against both capability sets and
// keeps the Protocol's module registry.
#include "unifiedprotocol/engine/base_module_records.h"
#include "unifiedprotocol/engine/error_params.h"
#include "unifiedprotocol/engine/module.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace unifiedprotocol {

class BaseModule : public Module {
public:
    class BaseModuleEventListener {
    public:
        // The shared pointer lets the listener keep the request after the callback returns and
        // answer it later.
        virtual void showMessageRequestEvent(std::shared_ptr<IncomingShowMessage> request) = 0;
        virtual void showMessageReplyEvent(ErrorParams reply, void* context) = 0;
        // Passed by value, so the listener may change or keep its copy without touching the stored
        // remote set. Entries that failed parsing have already been left out.
        virtual void capsNotificationEvent(CapsNotificationParams caps) = 0;
        virtual void setupModulesRequestEvent(std::shared_ptr<IncomingSetupModules> request) = 0;
        virtual void setupModulesReplyEvent(ErrorParams reply, void* context) = 0;
        virtual void modulesConfiguredEvent(std::vector<std::pair<ModuleType, Module*>> modules, RoleType role) = 0;
        virtual void closedModulesNotificationEvent(ClosedModulesNotificationParams modules, bool someMissing) = 0;
        // The base module is being destroyed.
        virtual void moduleRemovedEvent() = 0;
        virtual ~BaseModuleEventListener() = default;
    };

    BaseModule(Platform* platform, Protocol* protocol);
    ~BaseModule() override;

    using Module::handleMessage;
    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    // This override would hide the other handleMessage overloads of Module, which is why the using
    // declaration above brings them back into scope.
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;
    // The empty body means a timer event has no effect here.
    void timerEvent(int32_t timerId) override {}

    virtual void showMessage(const ShowMessageParams& params, void* context);
    virtual void setupModules(const SetupModulesParams& params, void* context);
    virtual void setCapability(const CapsNotificationParams& caps);
    virtual void closeModules(const ClosedModulesNotificationParams& modules);
    virtual void setEventListener(BaseModuleEventListener* listener);
    // Null until a listener has been set, so callers must test the result.
    virtual BaseModuleEventListener* getEventListener() const { return listener_; }
    virtual void showMessageSuccess(IncomingShowMessage* request);
    virtual void acceptSetupModules(IncomingSetupModules* request);
    virtual void sendErrorMessage(int32_t code, const std::string& message, const JsonRpcID& id);

    // Wire texts.
    virtual std::string showLogLevelToString(ShowLogLevel level) const;
    virtual ShowLogLevel stringToShowLogLevel(const std::string& text) const;
    virtual std::string moduleToString(ModuleType type) const;
    virtual ModuleType stringToModule(const std::string& text) const;
    virtual RoleType stringToSupportedRoleTypes(const std::string& text) const;
    virtual std::string supportedRoleTypeToString(RoleType role) const;
    virtual bool isExtensionModule(const std::string& name) const;

    // The capabilities last sent and last received.
    const CapsNotificationParams& getLocalCapabilities() const { return localCapabilities_; }
    // The reference leads to the live member, which is reset and refilled on each capability
    // notification; copy it to keep an older state.
    const CapsNotificationParams& getRemoteCapabilities() const { return remoteCapabilities_; }
    size_t getPendingSetupCount() const { return pendingSetups_.size(); }

protected:
    virtual void handleShowMessageReply(const JsonRpcMessage& reply, void* context);
    virtual void handleRequest(const JsonRpcMessage& message);
    virtual void handleNotification(const JsonRpcMessage& message);
    virtual void handleShowMessageRequest(const JsonRpcMessage& message);
    virtual void handleSetupModulesRequest(const JsonRpcMessage& message);
    virtual void parseErrorReply(const JsonRpcMessage& reply, ErrorParams& params);
    virtual void handleSetupModulesReply(const JsonRpcMessage& reply, void* context);
    virtual void createModulesAndNotify(const SetupModulesParams& params, RoleType role);
    // Appends to caps without clearing it, so the caller must hand in a fresh object.
    virtual void parseCapsNotificationParams(const Json::Value& params, CapsNotificationParams& caps);
    virtual void generateCapsNotificationParams(const CapsNotificationParams& caps, Json::Value& params);
    virtual void validateOptionalModule(ModuleType type);
    virtual void validateExtensionModule(const ExtensionModuleSetup& setup);
    virtual void handleCapsNotification(const JsonRpcMessage& message);
    virtual void handleClosedModulesNotification(const JsonRpcMessage& message);
    virtual void validateCloseModules(const ClosedModulesNotificationParams& modules);
    // True when every listed module existed.
    virtual bool deleteModules(const ClosedModulesNotificationParams& modules);
    virtual void sendClosedNotification(const ClosedModulesNotificationParams& modules);

private:
    void requireListener() const;
    // The format needs one %s slot, as in the string that setCapability passes.
    void send(const JsonRpcMessage& message, const char* logFormat);

    // May be null: handleCapsNotification tests it before the callback and logs an error when it
    // is not set.
    BaseModuleEventListener* listener_ = nullptr;
    CapsNotificationParams localCapabilities_;
    CapsNotificationParams remoteCapabilities_;
    // Keyed by JSON-RPC ID, so several set-ups can be pending at once, with one entry per ID.
    std::map<JsonRpcID, SetupModulesParams> pendingSetups_;
};

} // namespace unifiedprotocol

/*
 * Takes a session from announced capabilities to modules the delegate can use. The handler
 * registers as the base module's listener and announces what this sender supports. The peer's own
 * announcement then triggers a set-up request, and the configured modules are passed on to the
 * delegate one by one. Requests the sender cannot serve get an error reply. The base module is
 * borrowed, not owned: its pointer may be null from the start and is cleared when the module goes,
 * so it is tested before each use.
 */
#include "upclient/base_protocol_handler.h"

#include "upclient/up_log.h"

#include "unifiedprotocol/engine/exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/protocol.h"

namespace unifiedprotocol {

BaseProtocolHandler::BaseProtocolHandler(Protocol* protocol, Platform* platform, BaseModule* baseModule)
    : baseModule_(baseModule), protocol_(protocol), platform_(platform)
{
    if (baseModule_)
        baseModule_->setEventListener(this);
}

BaseProtocolHandler::~BaseProtocolHandler()
{
    // A listener that has since taken this one's place stays registered.
    if (baseModule_ && baseModule_->getEventListener() == this)
        baseModule_->setEventListener(nullptr);
}

// The result depends on the negotiated version. At 1.0 it holds compositor, resource and pointer
// as client; 1.1 adds the resource server role, moderation and whiteboard.
void BaseProtocolHandler::getLocalCapabilities(CapsNotificationParams& out)
{
    out = CapsNotificationParams();
    out.canShowMessages = false;
    const Version version = protocol_ ? protocol_->getNegotiatedVersion() : Version();
    // Anything not below 1.1 counts, so 1.2 would get the larger set too.
    const bool v11 = !(version < Version(1, 1));
    out.optionalModules.push_back({MODULE_COMPOSITOR, {ROLE_CLIENT}});
    // Files requested through the whiteboard module arrive through the resource server role, so
    // the two are offered together.
    if (v11)
        out.optionalModules.push_back({MODULE_RESOURCE, {ROLE_CLIENT, ROLE_SERVER}});
    else
        out.optionalModules.push_back({MODULE_RESOURCE, {ROLE_CLIENT}});
    out.optionalModules.push_back({MODULE_POINTER, {ROLE_CLIENT}});
    if (v11) {
        out.optionalModules.push_back({MODULE_MODERATION, {ROLE_CLIENT}});
        out.optionalModules.push_back({MODULE_WHITEBOARD, {ROLE_CLIENT}});
    }
    out.extensionModules.push_back({kVantaboard, {ROLE_CLIENT}, {version}});
}

void BaseProtocolHandler::sendCapsNotification()
{
    if (!baseModule_)
        return;
    CapsNotificationParams caps;
    getLocalCapabilities(caps);
    // A failure is logged and goes no further; the caller does not learn of it.
    try {
        baseModule_->setCapability(caps);
    } catch (const ModuleError& error) {
        UP_LOG(platform_, LOG_ERROR, "BaseProtocolHandler", "%s", error.getText().c_str());
    }
}

void BaseProtocolHandler::capsNotificationEvent(CapsNotificationParams peer)
{
    SetupModulesParams request;
    for (const OptionalModuleCapability& capability : peer.optionalModules)
        request.optionalModules.insert(capability.type);
    if (!peer.extensionModules.empty()) {
        ExtensionModuleSetup setup;
        setup.name = kVantaboard;
        // The lowest version is the starting point, raised below if the peer's entry lists 1.1:
        // versions 1.0 and 1.1 give 1.1, while 1.0 alone gives 1.0.
        setup.version = Version(1, 0);
        for (const ExtensionModuleCapability& capability : peer.extensionModules) {
            // This side offers the client role for the extension, so an entry is of use only if
            // the peer takes the server role.
            if (capability.name != kVantaboard || capability.roles.count(ROLE_SERVER) == 0)
                continue;
            // One base unit per session: a second entry would make a second
            // module under the same name and orphan the first.
            if (!request.extensionModules.empty()) {
                UP_LOG(platform_, LOG_WARNING, "BaseProtocolHandler", "Duplicate extension entry %s ignored",
                       kVantaboard);
                continue;
            }
            if (capability.versions.count(Version(1, 1)) != 0)
                setup.version = Version(1, 1);
            // The module object is needed before the request goes out, because the set-up entry
            // carries its pointer.
            ExtensionModule* module = delegate_ ? delegate_->onVantaboardModuleAvailable(setup.version) : nullptr;
            if (!module)
                UP_LOG(platform_, LOG_ERROR, "BaseProtocolHandler", "Vantaboard module cannot be null!!!!");
            setup.moduleObject = module;
            request.extensionModules.push_back(setup);
        }
    }
    if (!baseModule_)
        return;
    try {
        // No context is passed, as setupModulesReplyEvent does not use one.
        baseModule_->setupModules(request, nullptr);
    } catch (const ModuleError& error) {
        UP_LOG(platform_, LOG_ERROR, "BaseProtocolHandler", "setup modules Error.");
        if (platform_ && platform_->wantsLog(LOG_ERROR))
            platform_->log(LOG_ERROR, "Module:%d %s", static_cast<int>(error.getModule()), error.getText().c_str());
    }
}

void BaseProtocolHandler::modulesConfiguredEvent(std::vector<std::pair<ModuleType, Module*>> modules, RoleType role)
{
    // Remembered rather than acted on in the loop, so that the final call follows the last module
    // wherever the compositor stands in the list. Compositor and pointer give three calls:
    // compositor, pointer, done. A list without the compositor brings no done call.
    bool compositor = false;
    for (const auto& entry : modules) {
        const int type = static_cast<int>(entry.first);
        switch (entry.first) {
        case MODULE_COMPOSITOR:
            compositor = true;
            if (delegate_)
                delegate_->onCompositorModuleAvailable(role);
            break;
        case MODULE_RESOURCE:
            if (delegate_)
                delegate_->onResourceModuleAvailable(role);
            break;
        case MODULE_POINTER:
            if (delegate_)
                delegate_->onPointerModuleAvailable(role);
            break;
        case MODULE_MODERATION:
            if (delegate_)
                delegate_->onModerationModuleAvailable(role);
            break;
        case MODULE_WHITEBOARD:
            if (delegate_)
                delegate_->onWhiteBoardModuleAvailable(role);
            break;
        // Such an entry is logged and the loop goes on, so it does not keep the remaining modules
        // from the delegate.
        default:
            if (type <= 2 || type == 9)
                UP_LOG(platform_, LOG_ERROR, "BaseProtocolHandler", "Unhandled module %d", type);
            else
                UP_LOG(platform_, LOG_ERROR, "BaseProtocolHandler", "Unknown module %d", type);
            break;
        }
    }
    if (delegate_ && compositor)
        delegate_->onConfigureModulesDone();
}

void BaseProtocolHandler::showMessageRequestEvent(std::shared_ptr<IncomingShowMessage> request)
{
    // The sender shows no receiver messages; the receiver hears so rather
    // than waiting for an answer that never comes.
    if (!request || !baseModule_)
        return;
    try {
        baseModule_->sendErrorMessage(ERR_INVALID_STATE_OPERATION, "Messages are not shown by this sender",
                                      request->id);
    } catch (const Exception& error) {
        UP_LOG(platform_, LOG_ERROR, "BaseProtocolHandler", "%s", error.getText().c_str());
    }
}

void BaseProtocolHandler::showMessageReplyEvent(ErrorParams reply, void*)
{
    // The received flag marks an error reply; a successful one passes without a log line.
    if (reply.received)
        UP_LOG(platform_, LOG_ERROR, "BaseProtocolHandler", "Error: (%d) %s", static_cast<int>(reply.code),
               reply.message.c_str());
}

void BaseProtocolHandler::setupModulesRequestEvent(std::shared_ptr<IncomingSetupModules> request)
{
    if (!request)
        return;
    try {
        // Replying can throw, and this is where a set-up that cannot be taken comes to light.
        request->sendReply();
    } catch (const Exception& error) {
        // A set-up this sender cannot take (an extension it does not serve):
        // the receiver gets an error reply instead of silence.
        UP_LOG(platform_, LOG_ERROR, "BaseProtocolHandler", "%s", error.getText().c_str());
        // A null id gives the peer nothing to match an error reply to, so none is sent.
        if (baseModule_ && request->id.getType() != JSONRPC_ID_NULL) {
            // This already runs inside a catch block, where the outer try no longer applies.
            // Without its own try, a failed error reply would escape to whoever delivered the
            // event.
            try {
                baseModule_->sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED, error.getMessage(), request->id);
            } catch (const Exception& failure) {
                UP_LOG(platform_, LOG_ERROR, "BaseProtocolHandler", "%s", failure.getText().c_str());
            }
        }
    }
}

void BaseProtocolHandler::setupModulesReplyEvent(ErrorParams reply, void*)
{
    // As with message replies, silence means success. The modules themselves are delivered through
    // modulesConfiguredEvent, not here.
    if (reply.received)
        UP_LOG(platform_, LOG_ERROR, "BaseProtocolHandler", "Error: (%d) %s", static_cast<int>(reply.code),
               reply.message.c_str());
}

// The handler keeps no list of configured modules, so a closed one leaves nothing to update.
void BaseProtocolHandler::closedModulesNotificationEvent(ClosedModulesNotificationParams, bool) {}

// From here on the methods that need the base module return early or skip it, and the destructor
// does not touch it.
void BaseProtocolHandler::moduleRemovedEvent()
{
    baseModule_ = nullptr;
}

} // namespace unifiedprotocol

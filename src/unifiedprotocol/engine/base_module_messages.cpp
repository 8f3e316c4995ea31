// Base module: closing modules on both ends and the show-message exchange.
#include "unifiedprotocol/engine/base_module.h"

#include "unifiedprotocol/engine/extension_module.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

namespace B = BaseNames::Member;
namespace Method = BaseNames::Method;

namespace {
// Both ends of the exchange depend on this text: showMessageSuccess sends it as the result and
// handleShowMessageReply accepts nothing else as success, so changing it changes the wire format.
const char kOk[] = "OK";
}

// Problems are reported by exception, not by a return value. A normal return means only that the
// request was handed to the protocol; the peer's answer is dealt with separately in
// handleShowMessageReply, which passes a context pointer on to the listener.
void BaseModule::showMessage(const ShowMessageParams& params, void* context)
{
    requireListener();
    // The capability is tested before the text, so with the flag off even an empty message ends in
    // InvalidOperationError and no request is built.
    if (!remoteCapabilities_.canShowMessages)
        throw InvalidOperationError(MODULE_BASE, B::message, UP_LOCATION);
    // Only the message is mandatory. An empty title is sent as an empty string, and the level has
    // a default in ShowMessageParams.
    if (params.message.empty()) {
        platform_->log(LOG_ERROR, "[BaseModule: ShowMessage]: Invalid message");
        throw ParameterNotConfiguredError(MODULE_BASE, B::message, UP_LOCATION);
    }
    JsonRpcMessage request;
    request.setType(JSONRPC_REQUEST);
    request.setMethod(Method::showMessage);
    Json::Value body(Json::objectValue);
    body[B::message] = params.message;
    body[B::level] = showLogLevelToString(params.level);
    body[B::title] = params.title;
    request.setParams(body);
    // Callers see a JsonRpcException from the send as a JsonError of the base module. The log
    // takes getText() while the new exception carries getMessage().
    try {
        protocol_->sendRequestMessage(request, this, context);
    } catch (const JsonRpcException& error) {
        platform_->log(LOG_WARNING, "[BaseModule: ShowMessage] %s", error.getText().c_str());
        throw JsonError(MODULE_BASE, error.getMessage(), UP_LOCATION);
    }
    platform_->log(LOG_INFO, "[BaseModule: ShowMessage]: new Show Message request sent");
}

// Checks the request field by field and answers a malformed one with an error under the request's
// own id. A valid one is not answered here: it goes to the listener in a holder, and the OK reply
// is sent when showMessageSuccess is called with that holder.
void BaseModule::handleShowMessageRequest(const JsonRpcMessage& message)
{
    platform_->log(LOG_INFO, "[BaseModule: handleShowMessageRequest]: new Show Message request Received");
    const Json::Value& params = message.params();
    const bool object = params.isObject();
    // The order of the tests matters: isMember and the string index may be used only on an object
    // value, so the short circuit keeps arrays and plain values away from them.
    if (!object || !params.isMember(B::message) || !params[B::message].isString()) {
        platform_->log(LOG_ERROR, "[BaseModule: handleShowMessageRequest]: message field in empty in Show Message request");
        sendErrorMessage(ERR_REQUIRED_PARAMETER_NOT_RECEIVED,
                         errorCodeToString(ERR_REQUIRED_PARAMETER_NOT_RECEIVED) +
                             ": message parameter is invalid/missing in showMessage Request",
                         message.id());
        return;
    }
    ShowMessageParams record;
    record.message = params[B::message].asString();
    // Type errors of both optional fields are gathered before answering, so one reply can name
    // them both. With level 3 and title 5, both sent as numbers, the text gets an entry for each;
    // a field that is absent adds nothing and keeps the record's default.
    std::string problems;
    if (params.isMember(B::level)) {
        if (params[B::level].isString())
            record.level = stringToShowLogLevel(params[B::level].asString());
        else
            problems += B::level + ": reqiured type is string,";
    }
    if (params.isMember(B::title)) {
        if (params[B::title].isString())
            record.title = params[B::title].asString();
        else
            problems += B::title + " :Required type is string,";
    }
    if (!problems.empty()) {
        platform_->log(LOG_ERROR, "[BaseModule: handleShowMessageRequest]: Invalid parameter(s) type %s received",
                       problems.c_str());
        sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED,
                         errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + ":" + problems, message.id());
        return;
    }
    // This comes after the validation, so a malformed request gets its error reply even when no
    // listener is set.
    if (!listener_) {
        platform_->log(LOG_ROUTINE, "[BaseModule: handleShowMessageRequest]: _eventListener not set");
        return;
    }
    platform_->log(LOG_ROUTINE,
                   "[BaseModule: handleShowMessageRequest]: new Show Message request event sent to application");
    // The holder keeps the request id for the later reply and a plain pointer to this module. The
    // shared pointer owns the holder only, so it does not keep the module alive.
    listener_->showMessageRequestEvent(std::make_shared<IncomingShowMessage>(record, this, message.id()));
}

// Completes a request that handleShowMessageRequest passed to the listener. A null request is
// ignored, but requireListener runs first and so applies to that case too.
void BaseModule::showMessageSuccess(IncomingShowMessage* request)
{
    requireListener();
    if (!request)
        return;
    JsonRpcMessage reply;
    reply.setType(JSONRPC_RESULT);
    reply.setMethod(Method::showMessage);
    // The id comes from the stored request, because it is what lets the peer match this result to
    // the request it sent.
    reply.setId(request->id);
    reply.setResult(Json::Value(kOk));
    send(reply, "[BaseModule: showMessageSuccess] %s");
    platform_->log(LOG_INFO, "[BaseModule: showMessageSuccess]: Show Message Reply sent");
}

// Turns the reply into one ErrorParams record for the listener. An error reply is parsed into it,
// an OK result leaves it as constructed, and any other result only sets its received flag.
void BaseModule::handleShowMessageReply(const JsonRpcMessage& reply, void* context)
{
    ErrorParams record;
    if (reply.getType() == JSONRPC_ERROR) {
        platform_->log(LOG_ROUTINE, "[BaseModule: handleShowMessageReply]: error reply received");
        // The isString test has to come first, since asString cannot convert an array or object
        // result and would throw.
        parseErrorReply(reply, record);
    } else if (reply.result().isString() && reply.result().asString() == kOk) {
        platform_->log(LOG_INFO, "[BaseModule: handleShowMessageReply]: result is OK");
    } else {
        platform_->log(LOG_ERROR, "[BaseModule: handleShowMessageReply]: result is not OK");
        record.received = true;
    }
    if (!listener_) {
        platform_->log(LOG_ERROR, "[BaseModule: handleShowMessageReply]: _eventListener not set");
        return;
    }
    listener_->showMessageReplyEvent(record, context);
    platform_->log(LOG_ROUTINE, "[BaseModule: handleShowMessageReply]: ShowMessage reply notified to application");
}

// The order is essential. Validation throws before anything is removed, so a list with one bad
// entry leaves every module in place, and the peer is notified only after the local modules are
// gone.
void BaseModule::closeModules(const ClosedModulesNotificationParams& modules)
{
    validateCloseModules(modules);
    deleteModules(modules);
    sendClosedNotification(modules);
}

// Throws at the first entry that fails and changes no module. One of the two maps may be empty,
// but not both. If a module is listed with two roles and the protocol holds it in only one of
// them, the whole call is refused with InvalidParameterError.
void BaseModule::validateCloseModules(const ClosedModulesNotificationParams& modules)
{
    if (modules.optionalModules.empty() && modules.extensionModules.empty()) {
        platform_->log(LOG_ROUTINE, "[BaseModule: validateCloseModules]: module list is empty");
        throw ParameterNotConfiguredError(MODULE_BASE, B::modules, "null", UP_LOCATION);
    }
    for (const auto& entry : modules.optionalModules) {
        const std::string name = moduleToString(entry.first);
        // Without this test an empty role set would skip the lookup loop, pass as valid and be
        // announced to the peer with an empty roles array.
        if (entry.second.empty()) {
            platform_->log(LOG_ROUTINE, "[BaseModule: validateCloseModules]: module <<%s>>role is not set", name.c_str());
            throw ParameterNotConfiguredError(MODULE_BASE, B::roles, "null", UP_LOCATION);
        }
        for (RoleType role : entry.second) {
            if (protocol_->getOptionalModule(entry.first, role))
                continue;
            platform_->log(LOG_ROUTINE, "[BaseModule: validateCloseModules]: optinalmodule <<%s>> with role <<%s>>is not set",
                           name.c_str(), supportedRoleTypeToString(role).c_str());
            throw InvalidParameterError(MODULE_BASE, name, "null", UP_LOCATION);
        }
    }
    // Same rules as for the optional modules, except that the key is already the module's name and
    // needs no conversion.
    for (const auto& entry : modules.extensionModules) {
        if (entry.second.empty()) {
            platform_->log(LOG_ROUTINE, "[BaseModule: validateCloseModules]: extensionModule <<%s>>role is not set",
                           entry.first.c_str());
            throw ParameterNotConfiguredError(MODULE_BASE, B::roles, "null", UP_LOCATION);
        }
        for (RoleType role : entry.second) {
            if (protocol_->getExtensionModule(entry.first, role))
                continue;
            platform_->log(LOG_ROUTINE,
                           "[BaseModule: validateCloseModules]: extensionModule <<%s>> with role <<%s>>is not set",
                           entry.first.c_str(), supportedRoleTypeToString(role).c_str());
            throw InvalidParameterError(MODULE_BASE, entry.first, "null", UP_LOCATION);
        }
    }
}

// Removes what it can and keeps going past missing pairs. Of three module and role pairs with one
// already gone, the other two are still removed and the result is false. An empty list gives true,
// so callers that care about emptiness must test it themselves.
bool BaseModule::deleteModules(const ClosedModulesNotificationParams& modules)
{
    bool allFound = true;
    for (const auto& entry : modules.optionalModules) {
        for (RoleType role : entry.second) {
            platform_->log(LOG_ROUTINE, "[BaseModule: deleteModules]: <<%s>> module(optional) deletion",
                           moduleToString(entry.first).c_str());
            if (protocol_->getOptionalModule(entry.first, role)) {
                protocol_->removeOptionalModule(entry.first, role);
            } else {
                platform_->log(LOG_INFO, "[BaseModule: deleteModules]: module already deleted");
                // Once cleared, the flag is not set again, so a later successful removal cannot
                // hide an earlier miss.
                allFound = false;
            }
        }
    }
    for (const auto& entry : modules.extensionModules) {
        for (RoleType role : entry.second) {
            platform_->log(LOG_ROUTINE, "[BaseModule: deleteModules]: <<%s>> module(extension) deletion",
                           entry.first.c_str());
            if (protocol_->getExtensionModule(entry.first, role)) {
                protocol_->removeExtensionModule(entry.first, role);
            } else {
                platform_->log(LOG_INFO, "[BaseModule: deleteModules]: module already deleted");
                allFound = false;
            }
        }
    }
    return allFound;
}

// Builds one array element for each module, with its roles gathered in a nested array: a module
// closed in two roles gives one element with two role texts, not two elements. The roles are
// written as this end holds them, and the receiver converts them.
void BaseModule::sendClosedNotification(const ClosedModulesNotificationParams& modules)
{
    Json::Value list(Json::arrayValue);
    auto add = [&](const std::string& name, const std::set<RoleType>& roles) {
        Json::Value element(Json::objectValue);
        element[B::name] = name;
        Json::Value texts(Json::arrayValue);
        for (RoleType role : roles)
            texts.append(supportedRoleTypeToString(role));
        element[B::roles] = texts;
        list.append(element);
    };
    for (const auto& entry : modules.optionalModules)
        add(moduleToString(entry.first), entry.second);
    for (const auto& entry : modules.extensionModules)
        add(entry.first, entry.second);
    JsonRpcMessage notification;
    notification.setType(JSONRPC_NOTIFICATION);
    notification.setMethod(Method::closedModulesNotification);
    // The array itself is the params value, with no object around it;
    // handleClosedModulesNotification rejects anything but an array.
    notification.setParams(list);
    send(notification, "[BaseModule: closeModules] %s");
    platform_->log(LOG_INFO, "[BaseModule: closeModules]: closeModules notification sent");
}

// Tolerates partly bad input: an unusable element is logged or skipped and the rest of the list is
// still processed. Only a params value that is not an array ends the handling at once. No error
// reply is sent, as a notification carries no id to answer.
void BaseModule::handleClosedModulesNotification(const JsonRpcMessage& message)
{
    platform_->log(LOG_INFO,
                   "[BaseModule: handleClosedModulesNotification]: new closed notification notification  Received");
    const Json::Value& list = message.params();
    if (!list.isArray()) {
        platform_->log(LOG_ERROR, "[BaseModule: handleClosedModulesNotification]: Invalid notification received");
        return;
    }
    ClosedModulesNotificationParams modules;
    for (const Json::Value& element : list) {
        const bool object = element.isObject();
        std::string name;
        if (object && element.isMember(B::name) && element[B::name].isString())
            name = element[B::name].asString();
        else
            platform_->log(LOG_ROUTINE,
                           "[BaseModule: handleClosedModulesNotification]: Invalid/missing name of module recieved.");
        std::set<RoleType> roles;
        if (object && element.isMember(B::roles) && element[B::roles].isArray()) {
            // A role that is not a string is dropped alone, so the other roles of the same element
            // still count.
            for (const Json::Value& role : element[B::roles]) {
                if (!role.isString()) {
                    platform_->log(LOG_ROUTINE,
                                   "[BaseModule: handleClosedModulesNotification]: role parameter is non-string typr");
                    continue;
                }
                // The peer names its own roles; this end holds the counterparts.
                roles.insert(role.asString() == "server" ? ROLE_CLIENT : ROLE_SERVER);
            }
        } else {
            platform_->log(LOG_ROUTINE, "[BaseModule: handleClosedModulesNotification]: Invalid/missing roles recieved ");
        }
        // Catches the elements logged above, and also an empty name or an empty roles array, which
        // have the right type but name nothing to close.
        if (name.empty() || roles.empty())
            continue;
        // Extension names are sorted out first, so stringToModule sees only the remaining names.
        // In both maps emplace keeps the first entry for a key, so the roles of a repeated module
        // are not merged.
        if (isExtensionModule(name)) {
            modules.extensionModules.emplace(name, roles);
            continue;
        }
        ModuleType type = stringToModule(name);
        // The peer cannot close these three module types through this notification; the entry is
        // skipped before it can reach deleteModules.
        if (type == MODULE_PROTOCOL || type == MODULE_BASE || type == MODULE_AUTHENTICATION) {
            platform_->log(LOG_INFO, "[BaseModule: handleClosedModulesNotification]: Invalid module name received");
            continue;
        }
        modules.optionalModules.emplace(type, roles);
    }
    // Removal happens before the listener test, so the modules go even when no listener is set,
    // though in that case no echo is sent either.
    bool someMissing = !deleteModules(modules);
    if (!listener_)
        return;
    // The listener is told even if no usable entry was left, in which case both maps are empty and
    // someMissing is false. The event comes before the echo below. That echo ends by itself with a
    // peer running this same code: its modules were removed before it notified, so its own
    // deleteModules finds them missing and it sends nothing back.
    listener_->closedModulesNotificationEvent(modules, someMissing);
    platform_->log(LOG_INFO, "[BaseModule: handleClosedModulesNotification]: notified to application");
    // An empty echo would be echoed back by the peer, and so on for ever.
    if (!someMissing && !(modules.optionalModules.empty() && modules.extensionModules.empty()))
        sendClosedNotification(modules);
}

} // namespace unifiedprotocol

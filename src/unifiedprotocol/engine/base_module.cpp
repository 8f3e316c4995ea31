// Base module: conversions, module set-up and dispatch. The capability
// exchange is in base_module_capabilities.cpp, the closing of modules and the
// show-message exchange in base_module_messages.cpp.
#include "unifiedprotocol/engine/base_module.h"

#include "unifiedprotocol/engine/extension_module.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

#include <algorithm>

namespace unifiedprotocol {

namespace B = BaseNames::Member;
namespace Method = BaseNames::Method;

namespace {

// The one result that counts as success in a module set-up. acceptSetupModules sends it and
// handleSetupModulesReply compares it exactly, case included, so both ends have to agree on it.
const char kOk[] = "OK";

} // namespace

void IncomingSetupModules::sendReply()
{
    // The id doubles as the mark of an open request: once a reply has gone out it is null, and a
    // second call throws instead of answering twice.
    if (id.getType() == JSONRPC_ID_NULL)
        throw InvalidOperationError(MODULE_BASE, "Reply/error already sent for this request", UP_LOCATION);
    // Extension entries are read from the request with a name and a version but no module object.
    // While any is listed, this call cannot complete the set-up and refuses before anything is
    // sent.
    if (!params.extensionModules.empty())
        throw ParameterNotConfiguredError(MODULE_BASE, "Extension Module setup required", UP_LOCATION);
    module->acceptSetupModules(this);
    // Cleared only after the accept returns. If sending throws, the id is still there and the
    // reply can be tried again.
    id = JsonRpcID();
}

BaseModule::BaseModule(Platform* platform, Protocol* protocol) : Module(platform, protocol) {}

BaseModule::~BaseModule()
{
    if (!listener_) {
        if (platform_)
            platform_->log(LOG_ERROR, "~BaseModule:: EventListener not configured");
        return;
    }
    // An exception that leaves a destructor ends the program, so whatever the listener throws
    // stops here and is logged. The second handler takes types that do not derive from
    // std::exception.
    try {
        listener_->moduleRemovedEvent();
    } catch (const std::exception& error) {
        if (platform_)
            platform_->log(LOG_ERROR, "Error received in BaseModule deletion: %s", error.what());
    } catch (...) {
        if (platform_)
            platform_->log(LOG_ERROR, "Error received in BaseModule deletion");
    }
}

void BaseModule::setEventListener(BaseModuleEventListener* listener)
{
    listener_ = listener;
    platform_->log(LOG_INFO, "[BaseModule: setEventListener]: BaseModule EventListener has set");
}

void BaseModule::requireListener() const
{
    if (!listener_)
        throw ListenerNotConfiguredError(MODULE_BASE, UP_LOCATION);
}

// Turns the protocol layer's exception into the module's own JsonError, so callers of this module
// deal with one kind. logFormat is used as a printf format with the error text as its sole
// argument, so it needs exactly one %s.
void BaseModule::send(const JsonRpcMessage& message, const char* logFormat)
{
    try {
        protocol_->sendResponseMessage(message);
    } catch (const JsonRpcException& error) {
        platform_->log(LOG_WARNING, logFormat, error.getText().c_str());
        throw JsonError(MODULE_BASE, error.getMessage(), UP_LOCATION);
    }
}

// Conversions.

std::string BaseModule::showLogLevelToString(ShowLogLevel level) const
{
    switch (level) {
    case SHOW_LOG_INFO: return "info";
    case SHOW_LOG_WARNING: return "warning";
    case SHOW_LOG_ERROR: return "error";
    }
    // Reached for a number outside the enumeration, which gives an empty string rather than an
    // error.
    return std::string();
}

ShowLogLevel BaseModule::stringToShowLogLevel(const std::string& text) const
{
    if (text == "info")
        return SHOW_LOG_INFO;
    if (text == "warning")
        return SHOW_LOG_WARNING;
    if (text == "error")
        return SHOW_LOG_ERROR;
    // The comparisons are exact, so "Warning" also ends up here: it is logged and treated as info
    // instead of being refused.
    platform_->log(LOG_ERROR, "[BaseModule::stringToShowLogLevel]: string =%s", text.c_str());
    return SHOW_LOG_INFO;
}

std::string BaseModule::moduleToString(ModuleType type) const
{
    return moduleTypeToString(type);
}

ModuleType BaseModule::stringToModule(const std::string& text) const
{
    ModuleType type = stringToModuleType(text);
    // Extension names are logged as they were received, since the returned type no longer tells
    // which extension was meant.
    if (type == MODULE_EXTENSION)
        platform_->log(LOG_ROUTINE, "[BaseModule::stringToModule]: extended module =%s", text.c_str());
    return type;
}

RoleType BaseModule::stringToSupportedRoleTypes(const std::string& text) const
{
    RoleType role = ROLE_CLIENT;
    // Unknown text does not fail the caller; it is logged and read as the client role.
    if (!stringToRoleType(text, role)) {
        platform_->log(LOG_ERROR, "[BaseModule::stringToSupportedRoleTypes]: string =%s", text.c_str());
        return ROLE_CLIENT;
    }
    return role;
}

std::string BaseModule::supportedRoleTypeToString(RoleType role) const
{
    return roleTypeToString(role);
}

bool BaseModule::isExtensionModule(const std::string& name) const
{
    // Goes through stringToModule, so a positive answer also leaves its log line.
    return stringToModule(name) == MODULE_EXTENSION;
}

// Module set-up.

void BaseModule::setupModules(const SetupModulesParams& params, void* context)
{
    JsonRpcMessage request;
    request.setType(JSONRPC_REQUEST);
    request.setMethod(Method::setupModules);
    // An empty request would set up nothing, so it is refused before any message is built. Either
    // list alone is enough.
    if (params.optionalModules.empty() && params.extensionModules.empty()) {
        platform_->log(LOG_WARNING, "[BaseModule: setupModules]: module list is empty");
        throw ParameterNotConfiguredError(MODULE_BASE, B::modules, "null", UP_LOCATION);
    }
    // The array is itself the params value, with no object around it; handleSetupModulesRequest
    // checks for exactly that shape.
    Json::Value modules(Json::arrayValue);
    for (ModuleType type : params.optionalModules) {
        // Validation throws at the first bad entry. As sending comes after both loops, one bad
        // entry anywhere means that no request leaves and no pending entry is made.
        validateOptionalModule(type);
        Json::Value element(Json::objectValue);
        element[B::name] = moduleToString(type);
        modules.append(element);
    }
    for (const ExtensionModuleSetup& setup : params.extensionModules) {
        validateExtensionModule(setup);
        Json::Value element(Json::objectValue);
        element[B::name] = setup.name;
        // The version is what marks an extension on the wire: the receiving side takes an element
        // without one for an optional module.
        element[B::version] = versionToString(setup.version);
        modules.append(element);
    }
    request.setParams(modules);
    JsonRpcID id;
    try {
        id = protocol_->sendRequestMessage(request, this, context);
    } catch (const JsonRpcException& error) {
        platform_->log(LOG_WARNING, "[BaseModule: setupModules] %s", error.getText().c_str());
        throw JsonError(MODULE_BASE, error.getMessage(), UP_LOCATION);
    }
    // The reply carries just an id and a result, so the requested modules are kept here under that
    // id until handleSetupModulesReply creates them. The id exists only once the request has been
    // sent, and a failed send leaves nothing behind.
    pendingSetups_[id] = params;
    platform_->log(LOG_ROUTINE, "[BaseModule: setupModules]: setupModules request sent");
}

// Checks one module against both ends, cheapest facts first, and throws at the first mismatch. The
// end that asks for a set-up becomes the client and the other end the server, which is why the
// local entry needs the client role and the remote one the server role.
void BaseModule::validateOptionalModule(ModuleType type)
{
    const std::string name = moduleToString(type);
    // These three types cannot be requested through a set-up, whatever the capability lists say.
    if (type == MODULE_PROTOCOL || type == MODULE_BASE || type == MODULE_AUTHENTICATION) {
        platform_->log(LOG_ROUTINE, "[BaseModule: validateOptionalModule]: trying to set core module");
        throw InvalidParameterError(MODULE_BASE, B::name, name, UP_LOCATION);
    }
    auto ofType = [type](const OptionalModuleCapability& c) { return c.type == type; };
    const auto& local = localCapabilities_.optionalModules;
    auto mine = std::find_if(local.begin(), local.end(), ofType);
    if (mine == local.end())
        throw InvalidParameterError(MODULE_BASE, name, "module not supported at local end", UP_LOCATION);
    if (mine->roles.count(ROLE_CLIENT) == 0) {
        platform_->log(LOG_ROUTINE, "[BaseModule: validateOptionalModule]: <<%s>>Invalid Role at local end", name.c_str());
        throw InvalidParameterError(MODULE_BASE, B::supportedRoleTypes, "Invalid Role at local end", UP_LOCATION);
    }
    // The lookup includes the role, so a module already running here as server does not block
    // setting it up as client.
    if (protocol_->getOptionalModule(type, ROLE_CLIENT)) {
        platform_->log(LOG_ROUTINE, "[BaseModule: validateOptionalModule]: <<%s>> module is already configured",
                       name.c_str());
        throw InvalidOperationError(MODULE_BASE, name, "already configured", UP_LOCATION);
    }
    const auto& remote = remoteCapabilities_.optionalModules;
    auto theirs = std::find_if(remote.begin(), remote.end(), ofType);
    // As long as the peer's capabilities list no optional modules, each request fails here, so
    // they have to be known before setupModules is called.
    if (theirs == remote.end())
        throw InvalidParameterError(MODULE_BASE, name, "module not supported at remote end", UP_LOCATION);
    if (theirs->roles.count(ROLE_SERVER) == 0) {
        platform_->log(LOG_ROUTINE, "[BaseModule: validateOptionalModule]: <<%s>>Invalid Role at remote end",
                       name.c_str());
        throw InvalidParameterError(MODULE_BASE, B::supportedRoleTypes, "Invalid Role at remote end", UP_LOCATION);
    }
}

// Applies the same local, configured and remote checks as for optional modules, but finds entries
// by name and also needs the version at both ends. If the local list has versions 1.0 and 1.1 and
// the peer only 1.0, a set-up with 1.1 passes the local test and fails the remote one.
void BaseModule::validateExtensionModule(const ExtensionModuleSetup& setup)
{
    const char* name = setup.name.c_str();
    // The application supplies the object of an extension, so it has to exist before the peer is
    // asked; createModulesAndNotify installs that same object when the reply arrives.
    if (!setup.moduleObject) {
        platform_->log(LOG_ROUTINE, "[BaseModule: validateExtensionModule]: <<%s>> module object is not set", name);
        throw ParameterNotConfiguredError(MODULE_BASE, "moduleObject", "null", UP_LOCATION);
    }
    auto named = [&setup](const ExtensionModuleCapability& c) { return c.name == setup.name; };
    const auto& local = localCapabilities_.extensionModules;
    auto mine = std::find_if(local.begin(), local.end(), named);
    if (mine == local.end())
        throw InvalidParameterError(MODULE_BASE, setup.name, "module not supported at local end", UP_LOCATION);
    if (mine->roles.count(ROLE_CLIENT) == 0) {
        platform_->log(LOG_ROUTINE, "[BaseModule: validateExtensionModule]: <<%s>>Invalid Role at local end", name);
        throw InvalidParameterError(MODULE_BASE, B::supportedRoleTypes, "Invalid Role at local end", UP_LOCATION);
    }
    if (mine->versions.count(setup.version) == 0) {
        platform_->log(LOG_ROUTINE, "[BaseModule: validateExtensionModule]: <<%s>>Invalid version <<%s>>", name,
                       versionToString(setup.version).c_str());
        throw InvalidParameterError(MODULE_BASE, B::version, "Invalid version", UP_LOCATION);
    }
    // Looked up by name and role without the version, so another version of an extension already
    // in place is refused too.
    if (protocol_->getExtensionModule(setup.name, ROLE_CLIENT)) {
        platform_->log(LOG_ROUTINE, "[BaseModule: validateExtensionModule]: <<%s>>module is already configured", name);
        throw InvalidOperationError(MODULE_BASE, setup.name, "already configured", UP_LOCATION);
    }
    const auto& remote = remoteCapabilities_.extensionModules;
    auto theirs = std::find_if(remote.begin(), remote.end(), named);
    if (theirs == remote.end())
        throw InvalidParameterError(MODULE_BASE, setup.name, "module not supported at remote end", UP_LOCATION);
    if (theirs->roles.count(ROLE_SERVER) == 0)
        throw InvalidParameterError(MODULE_BASE, B::supportedRoleTypes, "Invalid Role at remote end", UP_LOCATION);
    if (theirs->versions.count(setup.version) == 0)
        throw InvalidParameterError(MODULE_BASE, B::version, "Invalid version", UP_LOCATION);
}

void BaseModule::handleSetupModulesRequest(const JsonRpcMessage& message)
{
    platform_->log(LOG_INFO, "[BaseModule: handleSetupModulesRequest]: new setupModule request Received");
    // Problems are collected over the whole list instead of stopping at the first, so one error
    // reply tells the peer about all of them.
    std::string problems;
    SetupModulesParams params;
    const Json::Value& list = message.params();
    if (!list.isArray()) {
        problems += " :Params field should be array type,";
    } else {
        for (const Json::Value& element : list) {
            const bool object = element.isObject();
            // Stores the name and returns true, or adds to the problems and returns false. The
            // object test comes first because JsonCpp does not allow a member lookup on a string
            // or a number.
            auto readName = [&](std::string& name) {
                if (!object || !element.isMember(B::name))
                    problems += B::name + " :Parameter is required,";
                else if (!element[B::name].isString())
                    problems += B::name + " :Required type is string,";
                else {
                    name = element[B::name].asString();
                    return true;
                }
                return false;
            };
            // No version, or a null one, makes the element an optional module. An element that is
            // not an object takes this path as well, and readName records it as lacking its name.
            if (!object || !element.isMember(B::version) || element[B::version].isNull()) {
                std::string name;
                if (readName(name))
                    params.optionalModules.insert(stringToModule(name));
                continue;
            }
            ExtensionModuleSetup setup;
            // The result is not needed: a missing name has been added to the problems, and that
            // alone rejects the request below.
            readName(setup.name);
            if (!element[B::version].isString())
                problems += B::version + " :Required type is string,";
            else if (!tryStringToVersion(element[B::version].asString(), setup.version))
                problems += B::version + " :Invalid version,";
            // Added even when a field was bad; the collected problems then discard the whole list
            // before the listener sees it.
            params.extensionModules.push_back(setup);
        }
    }
    // One bad element rejects the request as a whole, so no part of the list is set up.
    if (!problems.empty()) {
        platform_->log(LOG_ERROR, "[BaseModule: handleSetupModulesRequest]: Invalid request received : %s",
                       problems.c_str());
        sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED,
                         errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) +
                             ": parameter is invalid/missing in setupModule Request," + problems,
                         message.id());
        return;
    }
    if (!listener_) {
        platform_->log(LOG_ERROR, "[BaseModule: handleSetupModulesRequest]: _eventListener not set");
        return;
    }
    // The answer is left to the application: the event object carries the parameters and the
    // request id, so the reply can be sent after this handler has returned. It also refers back to
    // this module, which therefore has to be alive when the reply is sent.
    listener_->setupModulesRequestEvent(std::make_shared<IncomingSetupModules>(params, this, message.id()));
    platform_->log(LOG_ROUTINE, "[BaseModule: handleSetupModulesRequest]: new SetupModule request event sent to application");
}

void BaseModule::acceptSetupModules(IncomingSetupModules* request)
{
    // Checked before sending, so a missing listener leaves the request unanswered and open rather
    // than accepted with nobody to tell.
    requireListener();
    if (!request)
        return;
    JsonRpcMessage reply;
    reply.setType(JSONRPC_RESULT);
    reply.setMethod(Method::setupModules);
    reply.setId(request->id);
    reply.setResult(Json::Value(kOk));
    // The reply goes out before any module is created, so messages that the new modules cause
    // follow it on the connection. If the send throws, nothing is created.
    send(reply, "[BaseModule: acceptSetupModules] %s");
    platform_->log(LOG_INFO, "[BaseModule: acceptSetupModules]: setupModules Reply sent");
    createModulesAndNotify(request->params, ROLE_SERVER);
}

// Shared end of both directions of a set-up: the accepting end calls it as server after its reply,
// the requesting end as client when the reply is in.
void BaseModule::createModulesAndNotify(const SetupModulesParams& params, RoleType role)
{
    std::vector<std::pair<ModuleType, Module*>> created;
    for (ModuleType type : params.optionalModules) {
        protocol_->createOptionalModule(type, role);
        // Creation returns nothing to test, so the module is fetched back by type and role. One
        // that is not there is logged and left out, and the others still go ahead.
        if (Module* module = protocol_->getOptionalModule(type, role))
            created.emplace_back(type, module);
        else
            platform_->log(LOG_ERROR, "[BaseModule: createModulesAndNotify]: object of optional module <<%s>> is empty",
                           moduleToString(type).c_str());
    }
    for (const ExtensionModuleSetup& setup : params.extensionModules) {
        // An entry without its object is logged and skipped. Extension modules are not in the list
        // given to the listener, because the application supplied those objects itself.
        if (setup.moduleObject)
            protocol_->setExtensionModule(setup.name, setup.moduleObject, role);
        else
            platform_->log(LOG_ERROR, "[BaseModule: createModulesAndNotify]: object of extended module <<%s>> is empty",
                           setup.name.c_str());
    }
    if (listener_)
        listener_->modulesConfiguredEvent(created, role);
}

void BaseModule::handleSetupModulesReply(const JsonRpcMessage& reply, void* context)
{
    // Stays in its default state on success; the listener tells a failed set-up by received being
    // true.
    ErrorParams record;
    if (reply.getType() == JSONRPC_ERROR) {
        platform_->log(LOG_ROUTINE, "[BaseModule: handleSetupModulesReply]: error reply received");
        parseErrorReply(reply, record);
    } else {
        platform_->log(LOG_INFO, "[BaseModule: handleSetupModulesReply]: In function");
        const Json::Value& result = reply.result();
        // The type is tested before the text, so a number or an object as result counts as not OK
        // instead of causing a conversion error.
        if (result.isString() && result.asString() == kOk) {
            auto pending = pendingSetups_.find(reply.id());
            // Copied before the entry is erased on the next line, as the iterator is dead after
            // that. An id without an entry gives empty parameters, so no module is created.
            SetupModulesParams params = pending == pendingSetups_.end() ? SetupModulesParams() : pending->second;
            // Removed before the modules are created, so the entry is already gone while the
            // listener hears of them, and also if that call throws.
            pendingSetups_.erase(reply.id());
            createModulesAndNotify(params, ROLE_CLIENT);
            platform_->log(LOG_INFO, "[BaseModule: handleSetupModulesReply]: result is OK");
        } else {
            platform_->log(LOG_ERROR, "[BaseModule: handleSetupModulesReply]: result is not OK");
            record.received = true;
            record.message = "NotOk";
        }
    }
    // Covers the error and not-OK paths, which would otherwise keep their entry for good. After a
    // success it finds nothing to remove.
    pendingSetups_.erase(reply.id());
    if (listener_) {
        listener_->setupModulesReplyEvent(record, context);
        platform_->log(LOG_ROUTINE, "[BaseModule: handleSetupModulesReply]: setupModules reply notified to application");
    } else {
        platform_->log(LOG_ERROR, "[BaseModule: handleSetupModulesReply]: _eventListener not set");
    }
}

void BaseModule::parseErrorReply(const JsonRpcMessage& reply, ErrorParams& params)
{
    platform_->log(LOG_INFO, "[BaseModule: parseErrorReply]: In function");
    // Set before the contents are looked at, so an error reply with an unusable body still counts
    // as an error.
    params.received = true;
    const Json::Value& error = reply.error();
    if (!error.isObject())
        return;
    // Code and message are read independently: if one is missing or of the wrong type, it keeps
    // its default and the other is still taken.
    if (error.isMember("code")) {
        if (error["code"].isInt())
            params.code = static_cast<ErrorCodes>(error["code"].asInt());
        else
            platform_->log(LOG_ROUTINE, "[BaseModule: parseErrorReply]: invalid error code received");
    }
    if (error.isMember("message")) {
        if (error["message"].isString())
            params.message = error["message"].asString();
        else
            platform_->log(LOG_ROUTINE, "[BaseModule: parseErrorReply]: invalid message received");
    }
}

// Dispatch.

void BaseModule::handleMessage(const JsonRpcMessage& message, const uint8_t*, uint32_t)
{
    // Results and errors do not belong here; they come in through handleResponse together with the
    // method they answer.
    platform_->log(LOG_INFO, "[BaseModule: handleMessage]: New Message in BaseModule");
    if (message.getType() == JSONRPC_REQUEST)
        handleRequest(message);
    else if (message.getType() == JSONRPC_NOTIFICATION)
        handleNotification(message);
    else
        platform_->log(LOG_INFO, "[BaseModule: handleMessage]: invalid message type");
}

void BaseModule::handleRequest(const JsonRpcMessage& message)
{
    platform_->log(LOG_INFO, "[BaseModule: handleRequest]: New Message in BaseModule");
    // A wrong JSON type deep inside a handler shows up as a Json::Exception. It is caught here and
    // answered with an error under the request's id, so that a malformed request does not leave
    // the peer waiting. Other exceptions pass on to the caller.
    try {
        if (message.method() == Method::showMessage)
            handleShowMessageRequest(message);
        else if (message.method() == Method::setupModules)
            handleSetupModulesRequest(message);
    } catch (const Json::Exception& error) {
        platform_->log(LOG_ERROR, "[BaseModule: handleRequest]: error in request parsing = %s", error.what());
        sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED,
                         errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + error.what(), message.id());
    }
}

void BaseModule::handleNotification(const JsonRpcMessage& message)
{
    platform_->log(LOG_INFO, "[BaseModule: handleNotification]: New Message in BaseModule");
    // A notification has no id to answer, so a parsing error is logged and goes no further.
    try {
        if (message.method() == Method::capsNotification) {
            platform_->log(LOG_INFO, "[BaseModule::handleNotification] is capsNotification");
            handleCapsNotification(message);
        } else if (message.method() == Method::closedModulesNotification) {
            handleClosedModulesNotification(message);
        }
    } catch (const Json::Exception& error) {
        platform_->log(LOG_ERROR, "[BaseModule: handleNotification]: error in notification parsing = %s", error.what());
    }
}

// A JSON-RPC response names no method, so the caller passes the one from the original request,
// along with the context that was given when it was sent.
void BaseModule::handleResponse(std::string method, const JsonRpcMessage& reply, void* context)
{
    platform_->log(LOG_INFO, "[BaseModule: handleResponse]: Reply received in BaseModule");
    try {
        if (method == Method::showMessage)
            handleShowMessageReply(reply, context);
        else if (method == Method::setupModules)
            handleSetupModulesReply(reply, context);
    } catch (const Json::Exception& error) {
        platform_->log(LOG_ERROR, "[BaseModule: handleResponse]: error in response parsing = %s", error.what());
    }
}

// Translates a failed send in the same way as send does, so a handler that rejects a request can
// itself end in a JsonError.
void BaseModule::sendErrorMessage(int32_t code, const std::string& message, const JsonRpcID& id)
{
    try {
        protocol_->sendErrorPacket(code, message, id);
    } catch (const JsonRpcException& error) {
        platform_->log(LOG_WARNING, "[BaseModule: sendErrorMessage] %s", error.getText().c_str());
        throw JsonError(MODULE_BASE, error.getMessage(), UP_LOCATION);
    }
    platform_->log(LOG_INFO, "[BaseModule: sendErrorMessage]: sending Error Message");
}

} // namespace unifiedprotocol

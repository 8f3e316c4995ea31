// Base module: the capability exchange.
#include "unifiedprotocol/engine/base_module.h"

#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

namespace B = BaseNames::Member;
namespace Method = BaseNames::Method;

namespace {

// The order of the tests matters: JsonCpp does not accept a member lookup by name on a value such
// as a number or an array, so isObject must come first and short-circuit the rest.
bool isText(const Json::Value& object, const std::string& key)
{
    return object.isObject() && object.isMember(key) && object[key].isString();
}

} // namespace

// Replaces the whole announced set; nothing is merged with an earlier call. Validation happens
// while the JSON is generated, so a module that is refused there throws before anything is sent
// and leaves localCapabilities_ as it was.
void BaseModule::setCapability(const CapsNotificationParams& caps)
{
    requireListener();
    JsonRpcMessage notification;
    notification.setType(JSONRPC_NOTIFICATION);
    notification.setMethod(Method::capsNotification);
    Json::Value params(Json::objectValue);
    generateCapsNotificationParams(caps, params);
    notification.setParams(params);
    send(notification, "[BaseModule: setCapabilty] %s");
    // Stored only after send has returned, so an exception on the way keeps the previously
    // announced set.
    localCapabilities_ = caps;
    platform_->log(LOG_ROUTINE, "[BaseModule: setCapabilty]: caps Notification sent");
}

// Validates and serializes in one pass, and the first bad module ends it with an exception.
// Modules are gathered in a local array, so params has no members added by then.
void BaseModule::generateCapsNotificationParams(const CapsNotificationParams& caps, Json::Value& params)
{
    Json::Value modules(Json::arrayValue);
    for (const OptionalModuleCapability& capability : caps.optionalModules) {
        const std::string name = moduleToString(capability.type);
        platform_->log(LOG_INFO, "[BaseModule::generateCapsNotificationParams] moduleName <<%s>>", name.c_str());
        // Under negotiated version 1.0 these two module types are refused; under another version
        // the same entry goes on to the role check. One such entry stops the whole notification,
        // not just itself.
        if (protocol_->getNegotiatedVersion() == Version(1, 0) &&
            (capability.type == MODULE_MODERATION || capability.type == MODULE_WHITEBOARD))
            throw InvalidParameterError(MODULE_BASE, B::modules, name, UP_LOCATION);
        // A module must come with at least one role, or the announcement is refused.
        if (capability.roles.empty())
            throw ParameterNotConfiguredError(MODULE_BASE, B::supportedRoleTypes, name, UP_LOCATION);
        Json::Value element(Json::objectValue);
        element[B::name] = name;
        Json::Value roles(Json::arrayValue);
        for (RoleType role : capability.roles)
            roles.append(supportedRoleTypeToString(role));
        element[B::supportedRoleTypes] = roles;
        modules.append(element);
    }
    // Extension modules go into the same array as the optional ones and differ there by their
    // versions member. Their names are sent as given, without moduleToString.
    for (const ExtensionModuleCapability& capability : caps.extensionModules) {
        platform_->log(LOG_INFO, "[BaseModule::generateCapsNotificationParams] moduleName <<%s>>",
                       capability.name.c_str());
        if (capability.roles.empty())
            throw ParameterNotConfiguredError(MODULE_BASE, B::supportedRoleTypes, capability.name, UP_LOCATION);
        // The receiving side recognizes an extension module by its versions member, so an entry
        // without a version is refused here.
        if (capability.versions.empty())
            throw ParameterNotConfiguredError(MODULE_BASE, B::versions, "null", UP_LOCATION);
        Json::Value element(Json::objectValue);
        element[B::name] = capability.name;
        Json::Value roles(Json::arrayValue);
        for (RoleType role : capability.roles)
            roles.append(supportedRoleTypeToString(role));
        element[B::supportedRoleTypes] = roles;
        Json::Value versions(Json::arrayValue);
        for (const Version& version : capability.versions)
            versions.append(versionToString(version));
        element[B::versions] = versions;
        modules.append(element);
    }
    // With no modules the key is left out altogether. A peer parsing with
    // parseCapsNotificationParams then logs a warning, keeps both module lists empty and still
    // reads the two flags.
    if (!modules.empty())
        params[B::modules] = modules;
    // Both flags are written even when false, so the peer need not infer a value from a missing
    // key.
    params[B::canResumeSession] = caps.canResumeSession;
    params[B::canShowMessages] = caps.canShowMessages;
    platform_->log(LOG_INFO, "[BaseModule::generateCapsNotificationParams]: canResumeSession = %d canShowMessage = %d",
                   caps.canResumeSession ? 1 : 0, caps.canShowMessages ? 1 : 0);
}

void BaseModule::handleCapsNotification(const JsonRpcMessage& message)
{
    platform_->log(LOG_INFO, "[BaseModule::handleCapsNotification] :capsNotification received");
    // Each notification replaces the previous one. Without this reset, modules from an earlier
    // notification would stay, since the parser only appends, and a missing flag would keep its
    // old value.
    remoteCapabilities_ = CapsNotificationParams();
    parseCapsNotificationParams(message.params(), remoteCapabilities_);
    // The set is stored before this test, so getRemoteCapabilities returns it even when there is
    // no listener to tell.
    if (listener_) {
        platform_->log(LOG_ROUTINE, "[BaseModule::handleCapsNotification] :capsNotificationEvent sent to application.");
        listener_->capsNotificationEvent(remoteCapabilities_);
    } else {
        platform_->log(LOG_ERROR, "[BaseModule::handleCapsNotification] :_eventListener not set");
    }
}

// Tolerant counterpart of generateCapsNotificationParams: a malformed element is logged and
// dropped while its neighbours are kept. With three elements, the second lacking a name, the first
// and third can still be stored.
void BaseModule::parseCapsNotificationParams(const Json::Value& params, CapsNotificationParams& caps)
{
    const char* const prefix = "[BaseModule::parseCapsNotificationParams] ";
    // The text is passed as an argument to a fixed format, so a percent sign in it would not be
    // read as a conversion.
    auto say = [&](int32_t level, const char* text) { platform_->log(level, "%s%s", prefix, text); };
    // Kept for the two flag checks at the end, which also need an object before looking up a
    // member.
    const bool isObject = params.isObject();
    if (!isObject || !params.isMember(B::modules) || !params[B::modules].isArray()) {
        say(LOG_WARNING, "invalid modeuls parameter received.");
    } else {
        for (const Json::Value& element : params[B::modules]) {
            // Starts empty for each element and collects every fault found; the element is stored
            // only if it is still empty at the end.
            std::string problems;
            // The mere presence of versions makes the element an extension module, whatever its
            // type. A versions member holding a plain string still comes this way and is then
            // rejected because it is not an array.
            if (element.isObject() && element.isMember(B::versions)) {
                ExtensionModuleCapability capability;
                if (isText(element, B::name)) {
                    capability.name = element[B::name].asString();
                } else {
                    problems += " :Invalid module name recieved in extension module.";
                    say(LOG_ROUTINE, "invalid module name recieved in extension module.");
                }
                if (element.isMember(B::supportedRoleTypes) && element[B::supportedRoleTypes].isArray()) {
                    for (const Json::Value& role : element[B::supportedRoleTypes]) {
                        if (role.isString()) {
                            // One bad role rejects the whole element: for an array of a valid role
                            // string and the number 5, the first is inserted, but the second
                            // records a problem and the capability is dropped.
                            capability.roles.insert(stringToSupportedRoleTypes(role.asString()));
                        } else {
                            problems += " :Role is non-string type in extension module";
                            say(LOG_ROUTINE, "role is non-string type in extension module");
                        }
                    }
                } else {
                    problems += " :Invalid/missing of roles in extension module";
                    say(LOG_WARNING, "invalid/missing of roles in extension module");
                }
                say(LOG_INFO, "in extension module version");
                if (element[B::versions].isArray()) {
                    for (const Json::Value& text : element[B::versions]) {
                        Version version;
                        // The type is tested before asString, which JsonCpp cannot perform on an
                        // array or object; tryStringToVersion then reports unreadable text through
                        // its result.
                        if (!text.isString()) {
                            problems += " :Version is non-string type in extension module";
                            say(LOG_ROUTINE, "version is non-string type in extension module");
                        } else if (!tryStringToVersion(text.asString(), version)) {
                            problems += " :Invalid version in extension module";
                            say(LOG_ROUTINE, "invalid version in extension module");
                        } else {
                            capability.versions.insert(version);
                        }
                    }
                } else {
                    problems += " :Invalid/missing of version in extension module";
                    say(LOG_ROUTINE, "invalid/missing of version in extension module");
                }
                if (problems.empty())
                    caps.extensionModules.push_back(capability);
                else
                    platform_->log(LOG_WARNING, "%sInavlid optional module %s", prefix, problems.c_str());
                // Needed for accepted and rejected extension modules alike; without it the element
                // would also be parsed as an optional module.
                continue;
            }
            // Reached by elements without versions, including those that are not objects. The
            // number 7, for example, fails both the name and the role check, collects two problems
            // and is dropped.
            OptionalModuleCapability capability;
            if (isText(element, B::name)) {
                capability.type = stringToModule(element[B::name].asString());
            } else {
                problems += " :Invalid module name recieved in optional module";
                say(LOG_ROUTINE, "invalid module name recieved in optional module");
            }
            // The object test is repeated because nothing has established it on this path, unlike
            // in the extension branch.
            if (element.isObject() && element.isMember(B::supportedRoleTypes) &&
                element[B::supportedRoleTypes].isArray()) {
                for (const Json::Value& role : element[B::supportedRoleTypes]) {
                    if (role.isString()) {
                        capability.roles.insert(stringToSupportedRoleTypes(role.asString()));
                    } else {
                        problems += " :Invalid optional module role recieved.";
                        say(LOG_ROUTINE, "invalid optional module role recieved.");
                    }
                }
            } else {
                problems += " :Invalid/missing of role in optional module";
                say(LOG_ROUTINE, "invalid/missing of role in optional module");
            }
            // An element without a usable name never had its type assigned, so this check also
            // keeps an unset type out of the list.
            if (problems.empty())
                caps.optionalModules.push_back(capability);
            else
                platform_->log(LOG_WARNING, "%sInavlid optional module %s", prefix, problems.c_str());
        }
    }
    // Read independently of the modules, so a bad module list does not cost the flags. A missing
    // or non-boolean value leaves the field as the caller passed it, which for
    // handleCapsNotification is the default of a new CapsNotificationParams.
    if (isObject && params.isMember(B::canResumeSession)) {
        if (params[B::canResumeSession].isBool()) {
            caps.canResumeSession = params[B::canResumeSession].asBool();
            platform_->log(LOG_INFO, "%scanResumeSession = %d", prefix, caps.canResumeSession ? 1 : 0);
        } else {
            say(LOG_WARNING, "invalid canResumeSession received canResumeSession.");
        }
    }
    if (isObject && params.isMember(B::canShowMessages)) {
        // Only a real JSON boolean is taken; a number such as 1 is logged as invalid and not
        // converted.
        if (params[B::canShowMessages].isBool()) {
            caps.canShowMessages = params[B::canShowMessages].asBool();
            platform_->log(LOG_INFO, "%scanShowMessages = %d", prefix, caps.canShowMessages ? 1 : 0);
        } else {
            say(LOG_INFO, "invalid canShowMessages received.");
        }
    }
}

} // namespace unifiedprotocol

#include "unifiedprotocol/modules/vantaboard_module_client.h"

#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

namespace {

// A member present and not null, taken as text when the JSON library can
// write it as one (strings, numbers, booleans); anything else leaves it empty.
void readText(const Json::Value& params, const std::string& key, std::string& field)
{
    if (!params.isMember(key))
        return;
    const Json::Value& value = params[key];
    if (value.isString() || value.isNumeric() || value.isBool())
        field = value.asString();
}

} // namespace

VantaboardModuleClient::VantaboardModuleClient(Platform* platform, Protocol* protocol, int32_t extensionNumber)
    : ExtensionModule(platform, protocol, extensionNumber)
{
}

VantaboardModuleClient::VantaboardModuleClient(Platform* platform, Protocol* protocol, Version version)
    : ExtensionModule(platform, protocol, 0), version_(version)
{
}

VantaboardModuleClient::~VantaboardModuleClient() = default;

// The module never sends a request, so no reply is expected.
void VantaboardModuleClient::handleResponse(std::string, const JsonRpcMessage&, void*)
{
}

void VantaboardModuleClient::handleMessage(const JsonRpcMessage& message, const uint8_t*, uint32_t)
{
    switch (message.getType()) {
    case JSONRPC_NOTIFICATION:
        if (message.method() == VantaboardNames::Method::baseUnitNotification)
            handleBaseUnitNotification(message);
        break;
    case JSONRPC_REQUEST: break; // nothing to serve: no reply and no error
    default: platform_->log(LOG_INFO, "[VantaboardModuleClient::handleMessage]: Invalid MessageType Received"); break;
    }
}

void VantaboardModuleClient::handleBaseUnitNotification(const JsonRpcMessage& notification)
{
    BaseUnitNotificationParams params;
    const Json::Value& members = notification.params();
    if (members.isObject()) {
        readText(members, VantaboardNames::Member::baseUnitVersion, params.baseUnitVersion);
        readText(members, VantaboardNames::Member::clientVersion, params.clientVersion);
        readText(members, VantaboardNames::Member::buttonFirmwareVersion, params.buttonFirmwareVersion);
        readText(members, VantaboardNames::Member::roomName, params.roomName);
    }
    if (!listener_) {
        platform_->log(LOG_ERROR, "[VantaboardModuleClient::handleBaseUnitNotification]: _eventListener not set");
        return;
    }
    listener_->baseUnitNotificationEvent(params);
}

} // namespace unifiedprotocol

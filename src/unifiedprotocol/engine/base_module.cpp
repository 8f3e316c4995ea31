#include "unifiedprotocol/engine/base_module.h"

#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol {

BaseModule::BaseModule(Platform* platform, Protocol* protocol) : Module(platform, protocol) {}
BaseModule::~BaseModule() = default;

void BaseModule::handleResponse(std::string, const JsonRpcMessage&, void*) {}

void BaseModule::handleMessage(const JsonRpcMessage& message, const uint8_t*, uint32_t)
{
    if (message.getType() != JSONRPC_NOTIFICATION || message.method() != BaseNames::Method::capsNotification)
        return;
    remoteCapabilities_ = CapsNotificationParams();
    const Json::Value& params = message.params();
    if (!params.isObject())
        return;
    if (params[BaseNames::Member::canResumeSession].isBool())
        remoteCapabilities_.canResumeSession = params[BaseNames::Member::canResumeSession].asBool();
    if (params[BaseNames::Member::canShowMessages].isBool())
        remoteCapabilities_.canShowMessages = params[BaseNames::Member::canShowMessages].asBool();
}

void BaseModule::setCapability(const CapsNotificationParams& caps)
{
    JsonRpcMessage notification;
    notification.setType(JSONRPC_NOTIFICATION);
    notification.setMethod(BaseNames::Method::capsNotification);
    Json::Value params(Json::objectValue);
    params[BaseNames::Member::canResumeSession] = caps.canResumeSession;
    params[BaseNames::Member::canShowMessages] = caps.canShowMessages;
    notification.setParams(params);
    protocol_->sendResponseMessage(notification);
    localCapabilities_ = caps;
}

} // namespace unifiedprotocol

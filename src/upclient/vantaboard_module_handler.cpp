/*
 * Registers itself as the client's listener for as long as it lives, keeps a mutex-guarded copy of
 * each base unit report, and then signals the delegate.
 */
#include "upclient/vantaboard_module_handler.h"

#include "upclient/up_log.h"

namespace unifiedprotocol {

VantaboardModuleHandler::VantaboardModuleHandler(Platform* platform, VantaboardModuleClient* client)
    : platform_(platform), client_(client)
{
    if (client_)
        client_->setEventListener(this);
}

VantaboardModuleHandler::~VantaboardModuleHandler()
{
    // The listener is cleared before the delete, so the client cannot call into this handler while
    // both go.
    if (client_) {
        client_->setEventListener(nullptr);
        delete client_;
        client_ = nullptr;
    }
}

void VantaboardModuleHandler::baseUnitNotificationEvent(const BaseUnitNotificationParams& params)
{
    UP_LOG(platform_, kUpLogEntry, "VantaboardModuleHandler", "room %s", params.roomName.c_str());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        baseUnit_ = params;
    }
    // Set after the copy, so a reader that sees true finds a report in baseUnit().
    baseUnitReported_ = true;
    if (delegate_)
        delegate_->onVantaboardModuleReady();
}

BaseUnitNotificationParams VantaboardModuleHandler::baseUnit() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return baseUnit_;
}

} // namespace unifiedprotocol

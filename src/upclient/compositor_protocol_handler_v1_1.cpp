/*
 * Extends the base handler for module version 1.1, where the sharing state comes as source-state
 * notifications rather than from the share reply. Notifications and failed replies meet in
 * notifySourceState, which drops repeats before calling the delegate. Thumbnail requests are
 * passed to the delegate and then answered, and thumbnails go out for the current source. The
 * module is held through two pointers, the base's and moduleV1_1_, which are cleared together on
 * removal.
 */
#include "upclient/compositor_protocol_handler_v1_1.h"
#include "upclient/debug_lines.h"

#include "upclient/up_log.h"

#include "unifiedprotocol/engine/module_error.h"

#include <cstdio>

namespace unifiedprotocol {

#define COMPOSITOR11_LOG(level, format, ...) \
    UP_LOG(platform_, level, "CompositorProtocolHandlerV1_1", format, ##__VA_ARGS__)

CompositorProtocolHandlerV1_1::CompositorProtocolHandlerV1_1(Platform* platform, CompositorModuleClientV1_1* module)
    : CompositorProtocolHandler(platform, module), moduleV1_1_(module)
{
}

CompositorProtocolHandlerV1_1::~CompositorProtocolHandlerV1_1() = default;

void CompositorProtocolHandlerV1_1::setDelegate(Delegate* delegate)
{
    CompositorProtocolHandler::setDelegate(delegate);
    // A delegate without the 1.1 interface still serves the base's callbacks, such as resolution
    // changes, but gets no source-state or thumbnail calls. A null delegate clears both pointers.
    delegateV1_1_ = dynamic_cast<DelegateV1_1*>(delegate);
    if (delegate && !delegateV1_1_)
        COMPOSITOR11_LOG(LOG_ERROR, "Entry");
}

// The reverse of sourceId: "1" gives 0 and "2" gives 1. Any other id is logged and treated as 1.
int CompositorProtocolHandlerV1_1::sourceTypeFromSourceId(const std::string& id) const
{
    if (id == "2")
        return 1;
    if (id == "1")
        return 0;
    upclient_detail::DebugLine("compositor: unknown source id %s, taken as the screen", id.c_str());
    return 1;
}

void CompositorProtocolHandlerV1_1::notifySourceState(const std::string& id, int32_t state, int32_t code)
{
    const int type = sourceTypeFromSourceId(id);
    const int32_t previous = lastSourceState_;
    lastSourceState_ = state;
    // A repeated state is reported only with a nonzero code. After state 0, another 0 with code 0
    // is dropped, while 0 with code 5 goes through, so a failure is not lost.
    if ((previous != state || code != 0) && delegateV1_1_)
        delegateV1_1_->onSourceStateChanged(type, static_cast<SourceState>(state), code);
}

void CompositorProtocolHandlerV1_1::sendThumbnail(ThumbnailNotificationParams& params, const uint8_t* image, int,
                                                  uint32_t size)
{
    // Overwrites whatever source the caller put into params, and the caller sees the change: kind
    // 0 always sends "1".
    params.sourceID = sourceId(sourceKind_);
    if (!moduleV1_1_ || !module_) {
        upclient_detail::DebugLine("compositor: cannot send a thumbnail, the module is not set up");
        return;
    }
    try {
        moduleV1_1_->sendThumbnail(params, size, image);
    } catch (const ModuleError& error) {
        COMPOSITOR11_LOG(LOG_ERROR, "%s", error.getText().c_str());
    }
}

void CompositorProtocolHandlerV1_1::sourceLayoutNotificationEvent(const SourceLayoutParams&)
{
    COMPOSITOR11_LOG(kUpLogEntry, "Entry");
}

void CompositorProtocolHandlerV1_1::sourceStateNotificationEvent(const SourceStateParams& params)
{
    COMPOSITOR11_LOG(kUpLogEntry, "Entry");
    notifySourceState(params.sourceID, params.sourceState, 0);
}

void CompositorProtocolHandlerV1_1::shareSourceReplyEvent(const ShareSourceReplyV1_1& reply, void*)
{
    COMPOSITOR11_LOG(kUpLogEntry, "Entry");
    sharedSourceId_ = reply.sharedSourceID;
    if (!reply.received && !sharedSourceId_.empty())
        return; // the sharing state arrives as a source-state notification
    // State 0 with the reply's code. A nonzero code reaches the delegate even if the last state
    // was already 0.
    notifySourceState(sharedSourceId_, 0, static_cast<int32_t>(reply.code));
}

void CompositorProtocolHandlerV1_1::setupSourceReplyEvent(const SetupSourceReply& reply, void*)
{
    COMPOSITOR11_LOG(kUpLogEntry, "Entry");
    if (reply.received) {
        // Carries no code, so the delegate hears of a failed setup only if the last state was not
        // 0.
        notifySourceState(sharedSourceId_, 0, 0);
        return;
    }
    updateSourceResolution({sourceKind_, static_cast<int32_t>(reply.width), static_cast<int32_t>(reply.height),
                            static_cast<int32_t>(reply.horPadding), static_cast<int32_t>(reply.verPadding), false});
}

void CompositorProtocolHandlerV1_1::registerSourceForThumbnailsRequestEvent(
    std::shared_ptr<IncomingCompositorRequestV1_1<RegisterSourceForThumbnailParams>> request)
{
    COMPOSITOR11_LOG(kUpLogEntry, "Entry");
    if (!request)
        return;
    // The delegate is told before the answer goes out. The request is answered even when no 1.1
    // delegate is set.
    if (delegateV1_1_)
        delegateV1_1_->onThumbnailRegistery(true, request->params);
    if (!moduleV1_1_ || !module_)
        return;
    // Taken on: the receiver hears so instead of waiting for an answer.
    try {
        moduleV1_1_->methodReply(request);
    } catch (const Exception& error) {
        COMPOSITOR11_LOG(LOG_ERROR, "%s", error.getText().c_str());
    }
}

void CompositorProtocolHandlerV1_1::unregisterSourceForThumbnailsRequestEvent(
    std::shared_ptr<IncomingCompositorRequestV1_1<UnRegisterSourceForThumbnailParams>> request)
{
    COMPOSITOR11_LOG(kUpLogEntry, "Entry");
    if (!request)
        return;
    // The delegate has one callback for both directions, told apart by its flag, so the id is
    // moved into the registration type. The other fields keep their defaults and mean nothing
    // here.
    RegisterSourceForThumbnailParams params;
    params.sourceID = request->params.sourceID;
    if (delegateV1_1_)
        delegateV1_1_->onThumbnailRegistery(false, params);
    if (!moduleV1_1_ || !module_)
        return;
    try {
        moduleV1_1_->methodReply(request);
    } catch (const Exception& error) {
        COMPOSITOR11_LOG(LOG_ERROR, "%s", error.getText().c_str());
    }
}

void CompositorProtocolHandlerV1_1::moduleRemovedEvent()
{
    CompositorProtocolHandler::moduleRemovedEvent();
    // Both pointers name the same module, so this one must be dropped along with the base's.
    moduleV1_1_ = nullptr;
}

} // namespace unifiedprotocol

/*
 * Turns share operations into compositor module requests and turns the module's replies and
 * notifications into delegate calls. A share goes out as a setup request followed at once by a
 * share request; the setup reply brings the granted size, and the share reply brings the id kept
 * in sharedSourceId_. That id is the central state: while it is empty nothing counts as shared,
 * and removal, source switching and incoming requests are all judged by it. Errors thrown while
 * sending are logged here and do not reach the caller.
 */
#include "upclient/compositor_protocol_handler.h"
#include "upclient/debug_lines.h"

#include "upclient/up_log.h"

#include "unifiedprotocol/engine/module_error.h"

#include <cstdio>

namespace unifiedprotocol {

#define COMPOSITOR_LOG(level, format, ...) UP_LOG(platform_, level, "CompositorProtocolHandler", format, ##__VA_ARGS__)

// Does not register itself as the module's listener; that has to happen elsewhere before any event
// arrives. The module is borrowed, not owned.
CompositorProtocolHandler::CompositorProtocolHandler(Platform* platform, CompositorModuleClient* module)
    : platform_(platform), module_(module)
{
    if (!platform_)
        upclient_detail::DebugLine("compositor: made without a platform");
    if (!module_)
        COMPOSITOR_LOG(LOG_ERROR, "module is null!");
}

CompositorProtocolHandler::~CompositorProtocolHandler()
{
    // Detaches only if the module still points here, so a listener installed since then stays in
    // place.
    if (module_ && module_->getEventListener() == this)
        module_->setEventListener(nullptr);
}

void CompositorProtocolHandler::setDelegate(Delegate* delegate)
{
    delegate_ = delegate;
}

// Kind 0 gives "1", any other value gives "2". These ids must match the ones setupClientSources
// announces, since the setup, share and replace requests name their source through this method.
std::string CompositorProtocolHandler::sourceId(int kind) const
{
    return kind == 0 ? "1" : "2";
}

// Only stores the size. It reaches the receiver with the next setupClientSources or
// startNegotiation.
void CompositorProtocolHandler::setResolution(int32_t width, int32_t height)
{
    width_ = width;
    height_ = height;
}

void CompositorProtocolHandler::setupClientSources()
{
    if (!module_) {
        COMPOSITOR_LOG(LOG_ERROR, "Compositor module client is null!");
        return;
    }
    SenderSourceParams stream;
    stream.id = "1";
    stream.name = "Stream";
    stream.type = SOURCE_TYPE_AUDIO_VIDEO;
    stream.primary = true;
    stream.interactive = false;
    stream.horResolution = static_cast<uint32_t>(width_);
    stream.verResolution = static_cast<uint32_t>(height_);
    // Copied from the stream, so both sources are announced with the same size; only id, name and
    // type differ.
    SenderSourceParams slides = stream;
    slides.id = "2";
    slides.name = "Slideshow";
    slides.type = SOURCE_TYPE_SLIDE_SHOW;
    try {
        module_->setSources({stream, slides});
    } catch (const ModuleError& error) {
        COMPOSITOR_LOG(LOG_ERROR, "%s", error.getText().c_str());
    }
}

void CompositorProtocolHandler::startNegotiation()
{
    if (!module_) {
        COMPOSITOR_LOG(LOG_ERROR, "Compositor module client is null!");
        return;
    }
    SetupSourceParams params;
    params.sourceID = sourceId(sourceKind_);
    // Empty while nothing is shared; otherwise it ties the setup to the source already on the
    // screen.
    params.sharedSourceID = sharedSourceId_;
    params.width = static_cast<uint32_t>(width_);
    params.height = static_cast<uint32_t>(height_);
    params.horPadding = 0;
    params.verPadding = 0;
    params.encryptionType = ENCRYPTION_SALSA20;
    try {
        module_->setupSource(params, nullptr);
    } catch (const ModuleError& error) {
        COMPOSITOR_LOG(LOG_ERROR, "%s", error.getText().c_str());
    }
}

// Sends the setup request first, then the share request, without waiting for the setup reply. A
// setup that throws is logged and the share is still tried.
void CompositorProtocolHandler::addToDisplay(bool fullScreen)
{
    startNegotiation();
    // Silent, because startNegotiation has just logged the null module.
    if (!module_)
        return;
    ShareSourceParams params;
    params.sourceID = sourceId(sourceKind_);
    params.layoutOption = fullScreen ? LAYOUT_FULL : LAYOUT_AUTO;
    try {
        module_->shareSource(params, nullptr);
    } catch (const ModuleError& error) {
        COMPOSITOR_LOG(LOG_ERROR, "%s", error.getText().c_str());
    }
}

// Clears the sharing flag without telling the delegate, which hears of it through setSharing when
// the unshare reply arrives. With no shared id there is nothing to take down and no request is
// sent.
void CompositorProtocolHandler::removeFromDisplay()
{
    sharing_ = false;
    if (sharedSourceId_.empty())
        return;
    const std::string shared = sharedSourceId_;
    // Cleared before the request, hence the copy. From here on the source counts as gone, even if
    // the request fails or the module is null, and the reply handler finds the id already empty.
    sharedSourceId_.clear();
    if (!module_) {
        COMPOSITOR_LOG(LOG_ERROR, "Compositor module client is null!");
        return;
    }
    try {
        module_->unshareSource(shared, nullptr);
    } catch (const ModuleError& error) {
        COMPOSITOR_LOG(LOG_ERROR, "%s", error.getText().c_str());
    }
}

void CompositorProtocolHandler::setSourceType(int32_t kind)
{
    if (kind == sourceKind_)
        return;
    // Set before the check for a shared source, so a switch made while nothing is shared is
    // remembered and used by the next addToDisplay.
    sourceKind_ = kind;
    if (kind != 0)
        COMPOSITOR_LOG(LOG_ROUTINE, "Source type changed to SLIDESHOW.\n");
    else
        COMPOSITOR_LOG(LOG_ROUTINE, "Source type changed to AUDIO/VIDEO.\n");
    if (sharedSourceId_.empty())
        return;
    // The receiver can swap in place: the shared id stays and only the source behind it changes.
    // Going from kind 0 to 1, for example, sends the current shared id with source "2".
    if (canReplaceSource_) {
        if (!module_) {
            COMPOSITOR_LOG(LOG_ERROR, "Compositor module client is null!");
            return;
        }
        ReplaceSourceParams params;
        params.sharedSourceID = sharedSourceId_;
        params.sourceID = sourceId(kind);
        try {
            module_->replaceSource(params, nullptr);
        } catch (const ModuleError& error) {
            COMPOSITOR_LOG(LOG_ERROR, "%s", error.getText().c_str());
        }
        return;
    }
    // Without replace support the source is taken down and shared anew. Removal comes first
    // because it clears the shared id; otherwise the new setup would still refer to the old share.
    removeFromDisplay();
    addToDisplay(false);
}

void CompositorProtocolHandler::showResource(const std::string& resourceId)
{
    if (sourceKind_ != 1) {
        COMPOSITOR_LOG(LOG_WARNING, "Cannot show resource when in streaming mode.\n");
        return;
    }
    if (!module_) {
        COMPOSITOR_LOG(LOG_ERROR, "Compositor module client is null!");
        return;
    }
    ShowResourceParams params;
    params.sourceID = "2";
    params.resourceID = resourceId;
    params.transition = TRANSITION_AUTO;
    try {
        module_->showResource(params, nullptr);
    } catch (const ModuleError& error) {
        COMPOSITOR_LOG(LOG_ERROR, "%s", error.getText().c_str());
    }
}

// Tells the delegate on every call, even when the value has not changed, so a delegate must
// tolerate repeated reports.
void CompositorProtocolHandler::setSharing(bool sharing, int32_t code)
{
    sharing_ = sharing;
    if (delegate_)
        delegate_->onIsSharing(sharing, code);
}

void CompositorProtocolHandler::keysReceived(std::string encryptionKey, std::string authenticationKey,
                                             uint16_t mediaPort)
{
    if (delegate_)
        delegate_->onKeysReceived(std::move(encryptionKey), std::move(authenticationKey), mediaPort);
}

// Keeps one entry per source kind and tells the delegate only when the kind is new or its width or
// height differs. For kind 1, a first 1920x1080 is reported, the same size again is not, and a
// following 1280x720 is. A change in padding alone does not count.
void CompositorProtocolHandler::updateSourceResolution(SourceResolution resolution)
{
    bool changed = true;
    bool found = false;
    for (SourceResolution& entry : sourceResolutions_) {
        if (entry.sourceKind != resolution.sourceKind)
            continue;
        found = true;
        if (entry.width == resolution.width && entry.height == resolution.height) {
            changed = false;
        } else {
            entry.width = resolution.width;
            entry.height = resolution.height;
        }
        break;
    }
    if (!found)
        sourceResolutions_.push_back(resolution);
    // Updated on every call, before the delegate runs, so a delegate that reads the granted size
    // from its callback gets the new one.
    grantedWidth_ = resolution.width;
    grantedHeight_ = resolution.height;
    if (changed && delegate_)
        delegate_->onResolutionChanged(resolution);
}

void CompositorProtocolHandler::setupSourceReplyEvent(const SetupSourceReply& reply, void*)
{
    COMPOSITOR_LOG(kUpLogEntry, "");
    // In these replies received marks an error carried by the reply, not that a reply came in.
    if (reply.received) {
        COMPOSITOR_LOG(LOG_ERROR, "%s", reply.message.c_str());
        setSharing(false, 0);
        return;
    }
    updateSourceResolution({sourceKind_, static_cast<int32_t>(reply.width), static_cast<int32_t>(reply.height),
                            static_cast<int32_t>(reply.horPadding), static_cast<int32_t>(reply.verPadding), false});
}

void CompositorProtocolHandler::shareSourceReplyEvent(const ShareSourceReply& reply, void*)
{
    COMPOSITOR_LOG(kUpLogEntry, "");
    // Taken over from failed replies too. Sharing counts as started only if there is no error and
    // the id is not empty; otherwise the delegate gets the reply's code.
    sharedSourceId_ = reply.sharedSourceID;
    if (!reply.received && !sharedSourceId_.empty()) {
        setSharing(true, 0);
        return;
    }
    COMPOSITOR_LOG(LOG_ERROR, "%s", reply.message.c_str());
    setSharing(false, static_cast<int32_t>(reply.code));
}

void CompositorProtocolHandler::unshareSourceReplyEvent(const ErrorParams& reply, void*)
{
    COMPOSITOR_LOG(kUpLogEntry, "");
    // The usual case after removeFromDisplay, which has already cleared the id. The delegate still
    // has to be told that sharing ended.
    if (sharedSourceId_.empty()) {
        setSharing(false, 0);
        return;
    }
    sharedSourceId_.clear();
    setSharing(false, 0);
    if (reply.received)
        COMPOSITOR_LOG(LOG_ERROR, "%s", reply.message.c_str());
}

void CompositorProtocolHandler::replaceSourceReplyEvent(const ErrorParams& reply, void*)
{
    COMPOSITOR_LOG(kUpLogEntry, "");
    if (reply.received)
        COMPOSITOR_LOG(LOG_ERROR, "%s", reply.message.c_str());
}

void CompositorProtocolHandler::showResourceReplyEvent(const ErrorParams& reply, void*)
{
    COMPOSITOR_LOG(kUpLogEntry, "");
    if (reply.received)
        COMPOSITOR_LOG(LOG_ERROR, "%s", reply.message.c_str());
}

void CompositorProtocolHandler::receiverNotificationEvent(const ReceiverCapability& capability)
{
    COMPOSITOR_LOG(kUpLogEntry, "");
    receiverCapability_ = capability;
    for (const EncryptionParams& entry : capability.encryptions) {
        if (entry.encryptionType != ENCRYPTION_SALSA20)
            continue;
        keysReceived(entry.encryptionKey, entry.authenticationKey, capability.mediaPort);
        // Only the first matching entry is passed on; the delegate gets one key pair per
        // announcement.
        break;
    }
    canReplaceSource_ = capability.canReplaceSource;
    // Set last, so a thread that sees knowsReceiver return true also finds the replace capability
    // stored and the keys handed over.
    receiverKnown_ = true;
}

void CompositorProtocolHandler::sourcesUnsharedNotificationEvent(const SourcesUnsharedParams& params)
{
    COMPOSITOR_LOG(kUpLogEntry, "");
    for (const std::string& id : params.sharedSourcesID) {
        // Ids of other shares are ignored. After a match the id is empty, so the rest of the list
        // cannot report the end a second time.
        if (!sharedSourceId_.empty() && id == sharedSourceId_) {
            sharedSourceId_.clear();
            setSharing(false, 0);
        }
    }
}

void CompositorProtocolHandler::requestSetupSourceEvent(
    std::shared_ptr<IncomingCompositorRequest<RequestSetupSourceParams>> request)
{
    COMPOSITOR_LOG(kUpLogEntry, "");
    if (!request)
        return;
    const bool matched = request->params.sharedSourceID == sharedSourceId_;
    // The new setup request goes out before the answer to the receiver's own request.
    if (matched)
        startNegotiation();
    else
        upclient_detail::DebugLine("compositor: request for source %s, but %s is shared",
                                   request->params.sharedSourceID.c_str(), sharedSourceId_.c_str());
    if (!module_)
        return;
    // Answered either way, so the receiver never waits for nothing.
    try {
        if (matched)
            module_->methodReply(request);
        else
            module_->sendErrorMessage(ERR_SLOT_DOES_NOT_EXIST, errorCodeToString(ERR_SLOT_DOES_NOT_EXIST),
                                      request->id);
    } catch (const Exception& error) {
        COMPOSITOR_LOG(LOG_ERROR, "%s", error.getText().c_str());
    }
}

void CompositorProtocolHandler::requestSourceRequestEvent(
    std::shared_ptr<IncomingCompositorRequest<RequestSourceParams>> request)
{
    COMPOSITOR_LOG(kUpLogEntry, "");
    if (!request || !module_)
        return;
    // The sender offers its sources itself; a request for one is refused
    // rather than left unanswered.
    try {
        module_->sendErrorMessage(ERR_SHARING_NOT_ALLOWED, errorCodeToString(ERR_SHARING_NOT_ALLOWED), request->id);
    } catch (const Exception& error) {
        COMPOSITOR_LOG(LOG_ERROR, "%s", error.getText().c_str());
    }
}

// The module is going away, so the pointer is dropped. Later share operations then return without
// sending, and the destructor does not touch the module.
void CompositorProtocolHandler::moduleRemovedEvent()
{
    module_ = nullptr;
}

} // namespace unifiedprotocol

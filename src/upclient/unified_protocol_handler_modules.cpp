// Session handler: module set-up, sharing, the media connections and sending.
#include "upclient/unified_protocol_handler.h"
#include "upclient/debug_lines.h"

#include "upclient/c_base_platform.h"
#include "upclient/up_log.h"

#include "unifiedprotocol/engine/exception.h"
#include "unifiedprotocol/engine/networked_channel.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/modules/compositor_module_client_v1_1.h"
#include "unifiedprotocol/modules/moderation_module_client.h"
#include "unifiedprotocol/modules/resource_module_client.h"
#include "unifiedprotocol/modules/resource_module_server.h"
#include "unifiedprotocol/modules/white_board_module_client.h"

#include <cstdio>

namespace unifiedprotocol {

// The macro reads platform_ from the scope where it is used, so it works in this class's methods
// but not in a free helper such as fromStream.
#define HANDLER_LOG(level, format, ...) UP_LOG(platform_, level, "UnifiedProtocolHandler", format, ##__VA_ARGS__)

// Module set-up (client loop).

void UnifiedProtocolHandler::onBaseModuleAdded()
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    // A refused connect reply still brings a base module: nothing is set up
    // on a session that did not reach CONNECTED.
    if (state_.load() != CONNECTED || !protocol_)
        return;
    // A base module can be announced again, so the previous handler is released before its pointer
    // is overwritten. The delegate is set before the capabilities go out, so whatever that call
    // sets off can already report back here.
    delete baseHandler_;
    baseHandler_ = new BaseProtocolHandler(protocol_, platform_, protocol_->getBaseModule());
    baseHandler_->setDelegate(this);
    baseHandler_->sendCapsNotification();
}

void UnifiedProtocolHandler::onCompositorModuleAvailable(const RoleType& role)
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    // The role is checked before anything is touched, so an unsupported announcement leaves an
    // existing handler working.
    if (role != ROLE_CLIENT) {
        HANDLER_LOG(LOG_ERROR, "Unsupported role: %d", static_cast<int>(role));
        return;
    }
    Module* module = protocol_->getOptionalModule(MODULE_COMPOSITOR, ROLE_CLIENT);
    auto* client = dynamic_cast<CompositorModuleClient*>(module);
    // The cast gives null both for a missing module and for one of another type. Returning before
    // the delete below keeps the current handler in either case.
    if (!client)
        return;
    delete compositorHandler_;
    // Cleared at once, because a constructor below may throw. The pointer then stays null and the
    // check after the catch ends the set-up, instead of using the deleted handler.
    compositorHandler_ = nullptr;
    try {
        // The module's own type decides the version. The choice matters later: sendThumbnail casts
        // back to the 1.1 handler and does nothing when the 1.0 one was created.
        if (auto* v11 = dynamic_cast<CompositorModuleClientV1_1*>(client)) {
            HANDLER_LOG(LOG_INFO, "Compositor 1.1");
            compositorHandler_ = new CompositorProtocolHandlerV1_1(platform_, v11);
        } else {
            HANDLER_LOG(LOG_INFO, "Compositor 1.0");
            compositorHandler_ = new CompositorProtocolHandler(platform_, client);
        }
        client->setEventListener(compositorHandler_);
    } catch (const Exception& error) {
        HANDLER_LOG(kUpLogEntry, "%s", error.getText().c_str());
    }
    if (!compositorHandler_)
        return;
    compositorHandler_->setDelegate(this);
    // sendVideoFrame may have recorded a source type before any compositor handler existed. It is
    // handed over here, ahead of setupClientSources, so that the sources are not set up with a
    // stale type.
    compositorHandler_->setSourceType(sourceType_.load());
    compositorHandler_->setupClientSources();
}

// One handler serves both directions. Whichever role is announced first creates it with null for
// the other module, and the second role only fills the gap: client first gives (client, nullptr),
// and a later server announcement calls setServerModule on the same object.
void UnifiedProtocolHandler::onResourceModuleAvailable(const RoleType& role)
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    if (role == ROLE_CLIENT) {
        auto* client = dynamic_cast<ResourceModuleClient*>(protocol_->getOptionalModule(MODULE_RESOURCE, ROLE_CLIENT));
        if (!client)
            return;
        if (resourceHandler_)
            resourceHandler_->setClientModule(client);
        else
            resourceHandler_ = new ResourceProtocolHandler(platform_, client, nullptr);
    } else if (role == ROLE_SERVER) {
        auto* server = dynamic_cast<ResourceModuleServer*>(protocol_->getOptionalModule(MODULE_RESOURCE, ROLE_SERVER));
        if (!server) {
            upclient_detail::DebugLine("resources: the receiving side of the resource module is not available");
            return;
        }
        if (resourceHandler_)
            resourceHandler_->setServerModule(server);
        else
            resourceHandler_ = new ResourceProtocolHandler(platform_, nullptr, server);
    } else {
        HANDLER_LOG(LOG_ERROR, "Unsupported role: %d", static_cast<int>(role));
        return;
    }
    // Both role branches either leave a handler behind or return, and the error branch returns
    // too, so the pointer cannot be null here. A new branch must keep to that.
    resourceHandler_->setDelegate(this);
}

void UnifiedProtocolHandler::onModerationModuleAvailable(const RoleType& role)
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    if (role != ROLE_CLIENT) {
        HANDLER_LOG(LOG_ERROR, "Unsupported role: %d", static_cast<int>(role));
        return;
    }
    auto* client = dynamic_cast<ModerationModuleClient*>(protocol_->getOptionalModule(MODULE_MODERATION, ROLE_CLIENT));
    // The existence of this handler is what onConfigureModulesDone later turns into the
    // availability value.
    delete moderationHandler_;
    moderationHandler_ = new ModerationModuleHandler(platform_, client);
    moderationHandler_->setDelegate(this);
}

void UnifiedProtocolHandler::onPointerModuleAvailable(const RoleType&)
{
    HANDLER_LOG(LOG_ERROR, "Pointer module is not yet implemented!");
}

void UnifiedProtocolHandler::onWhiteBoardModuleAvailable(const RoleType& role)
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    if (role != ROLE_CLIENT) {
        HANDLER_LOG(LOG_ERROR, "Unsupported role: %d", static_cast<int>(role));
        return;
    }
    auto* client =
        dynamic_cast<WhiteBoardModuleClient*>(protocol_->getOptionalModule(MODULE_WHITEBOARD, ROLE_CLIENT));
    // Checked before the delete, so a failed lookup leaves the earlier whiteboard handler in
    // place.
    if (!client) {
        HANDLER_LOG(LOG_ERROR, "Get whiteboard module client failed!");
        return;
    }
    delete whiteBoardHandler_;
    whiteBoardHandler_ = new WhiteBoardModuleHandler(platform_, client);
    whiteBoardHandler_->setDelegate(this);
}

ExtensionModule* UnifiedProtocolHandler::onVantaboardModuleAvailable(Version version)
{
    HANDLER_LOG(LOG_INFO, "Version:%d.%d", static_cast<int>(version.major), static_cast<int>(version.minor));
    // A second announcement gets the client made for the first one, whatever version it asks for.
    if (vantaboardHandler_) // one base unit per session
        return vantaboardHandler_->client();
    auto* client = new VantaboardModuleClient(platform_, protocol_, version);
    vantaboardHandler_ = new VantaboardModuleHandler(platform_, client);
    vantaboardHandler_->setDelegate(this);
    // From here on isReadyForSource stops looking at the resource handler alone and waits for
    // vantaboardReady_, which needs both the base unit's report and the resource module.
    baseUnitOffered_ = true;
    return client;
}

void UnifiedProtocolHandler::onConfigureModulesDone()
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    // This is a snapshot: a moderation handler created after this call does not change the value
    // until the call comes again.
    moderationAvailability_ = moderationHandler_ ? 1 : 0;
}

// Sharing (application threads).

void UnifiedProtocolHandler::startSharing(int32_t sourceType, int32_t width, int32_t height, int32_t, int32_t,
                                          bool fullScreen)
{
    // The lock spans the null check and all the calls below, so that a module callback on the
    // client loop cannot replace the handler between them.
    CallbackLock callback(platform_);
    if (!compositorHandler_)
        return;
    sourceType_ = sourceType;
    // The two flags describe the outcome of an earlier request. They are reset before the new one
    // goes out, and triggerShareStateChanged sets them again from the code it receives.
    updateInProgress_ = false;
    screenFull_ = false;
    // Type and resolution have to be stored in the handler before addToDisplay makes the request.
    compositorHandler_->setSourceType(sourceType);
    compositorHandler_->setResolution(width, height);
    compositorHandler_->addToDisplay(fullScreen);
}

void UnifiedProtocolHandler::removeFromDisplay()
{
    CallbackLock callback(platform_);
    if (compositorHandler_)
        compositorHandler_->removeFromDisplay();
}

void UnifiedProtocolHandler::triggerShareStateChanged(int32_t state, int32_t code)
{
    // The mutex stays held during the listener call, so share states are reported in the order
    // they are stored. It is not recursive: a listener must not cause another share state change
    // on the same thread before it returns.
    std::lock_guard<std::mutex> lock(shareMutex_);
    // A repeated state is news only when a code comes with it. VISIBLE after VISIBLE with code 0
    // ends here, while CONNECTED after CONNECTED with ERR_SCREEN_IS_FULL goes on, sets screenFull_
    // and is reported.
    if (state == shareState_.load() && code == 0)
        return;
    shareState_ = state;
    screenFull_ = code == ERR_SCREEN_IS_FULL;
    updateInProgress_ = code == ERR_UPDATE_IN_PROGRESS;
    // canSendVideo depends on the share state as well as on the stream, so a thread in
    // waitForVideoReady must be woken to look again.
    onAVStreamReadyToSend(AVStreamHandler::kVideo);
    if (listener_)
        listener_->onShareStateChanged(static_cast<SourceState>(state));
    else
        noListener(__LINE__, "unifiedprotocol::UnifiedProtocolHandler::triggerShareStateChanged");
}

void UnifiedProtocolHandler::onIsSharing(bool sharing, int32_t code)
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    // A source that is not shown is reported as CONNECTED, the state in which sendVideoFrame drops
    // frames and isSharing answers false.
    triggerShareStateChanged(sharing ? SOURCE_STATE_VISIBLE : SOURCE_STATE_CONNECTED, code);
}

void UnifiedProtocolHandler::onSourceStateChanged(int, SourceState state, int32_t code)
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    triggerShareStateChanged(state, code);
}

void UnifiedProtocolHandler::onResolutionChanged(SourceResolution resolution)
{
    HANDLER_LOG(kUpLogEntry, ": %d, %d", static_cast<int>(resolution.width), static_cast<int>(resolution.height));
    if (listener_)
        listener_->onResolutionChanged(resolution.width, resolution.height);
    else
        noListener(__LINE__, "unifiedprotocol::UnifiedProtocolHandler::onResolutionChanged");
}

void UnifiedProtocolHandler::onThumbnailRegistery(bool registered, RegisterSourceForThumbnailParams params)
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    if (listener_)
        listener_->onThumbnailRegistery(registered, params);
    else
        noListener(__LINE__, "unifiedprotocol::UnifiedProtocolHandler::onThumbnailRegistery");
}

void UnifiedProtocolHandler::onAVStreamConnectionStateChanged(int kind, bool connected)
{
    HANDLER_LOG(kUpLogEntry, ": type:%d %d", kind, connected ? 1 : 0);
}

// Slide-show readiness.

void UnifiedProtocolHandler::updateSlideshowReadiness()
{
    // The base unit's report and the resource module's readiness may come in either order. Both
    // callbacks end up here; the first finds the other half missing and returns, the second gets
    // through.
    if (!resourceHandler_ || !vantaboardHandler_)
        return;
    if (!resourceHandler_->isReadyToSend() || !vantaboardHandler_->isBaseUnitReported())
        return;
    // Set before the listener is told, so a listener that asks isSlideshowReady from its callback
    // gets the new answer.
    vantaboardReady_ = true;
    if (listener_)
        listener_->onSourceCompositorReady();
    else
        noListener(__LINE__, "unifiedprotocol::UnifiedProtocolHandler::onSourceCompositorReady");
}

void UnifiedProtocolHandler::onVantaboardModuleReady()
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    updateSlideshowReadiness();
}

void UnifiedProtocolHandler::onResourceModuleReadyToSend()
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    updateSlideshowReadiness();
}

void UnifiedProtocolHandler::onResourceModuleReadyToShow(std::string resourceId)
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    // Sending a still image and showing it are separate steps: sendImageFrame only hands over the
    // bytes, and the compositor is asked to show the resource once this callback names it.
    if (compositorHandler_)
        compositorHandler_->showResource(resourceId);
}

// Media connections (client loop).

void UnifiedProtocolHandler::onKeysReceived(std::string encryptionKey, std::string authenticationKey,
                                            uint16_t mediaPort)
{
    // No key material in any log line.
    NetworkedChannel* control = controlChannel_.load();
    // The media connections go to the host at the far end of the control channel, so without that
    // channel there is no address to use.
    if (!control) {
        HANDLER_LOG(LOG_ERROR, ": requires a connected control channel");
        return;
    }
    std::string address;
    try {
        // If this throws, address stays empty, so an exception and a blank answer both stop at the
        // next check, while the existing streams are still untouched.
        address = control->getRemoteAddress();
    } catch (const std::exception& error) {
        HANDLER_LOG(LOG_ERROR, ": %s", error.what());
    }
    if (address.empty()) {
        HANDLER_LOG(LOG_ERROR, ": unknown remote address");
        return;
    }
    // Both streams are removed before either new one is made. onAVStreamCountersOffered compares a
    // stream with its partner, and a partner left from the previous keys would give a meaningless
    // comparison.
    delete videoStream_;
    videoStream_ = nullptr;
    delete audioStream_;
    audioStream_ = nullptr;
    // Port 0 means that the peer named none: 0 becomes 6545, while 7000 stays 7000. Video and
    // audio connect to the same port.
    const uint16_t port = mediaPort != 0 ? mediaPort : 6545;
    createMediaStream(AVStreamHandler::kVideo, address, port, encryptionKey, authenticationKey);
    createMediaStream(AVStreamHandler::kAudio, address, port, encryptionKey, authenticationKey);
}

void UnifiedProtocolHandler::createMediaStream(int kind, const std::string& address, uint16_t port,
                                               const std::string& encryptionKey, const std::string& authenticationKey)
{
    auto* channel = new NetworkedChannel(platform_, kind == AVStreamHandler::kVideo ? 1 : 2, false);
    channel->setPeerAddress(address, port);
    channel->setTimeout(kMediaConnectTimeoutSeconds);
    auto* stream = new AVStreamHandler(platform_, getSessionId(), kind);
    // The member is set before the connection starts, so a callback raised while connecting
    // already finds the stream. Delegate and keys are given first for the same reason.
    if (kind == AVStreamHandler::kVideo)
        videoStream_ = stream;
    else
        audioStream_ = stream;
    stream->setDelegate(this);
    stream->setKeys(encryptionKey, authenticationKey);
    try {
        stream->connectWithChannel(channel);
    } catch (const std::exception& error) {
        // A failed connect is logged and goes no further, so a failure on video does not keep
        // onKeysReceived from trying audio. The stream object remains, and hasMediaConnection
        // still answers true for it.
        HANDLER_LOG(LOG_ERROR, ": %s", error.what());
    }
}

bool UnifiedProtocolHandler::onAVStreamCountersOffered(int kind,
                                                       const unifiedprotocoldataplane::EncryptionCounters& counters)
{
    // Both connections share the session's keys: their counter windows must
    // never meet, or a nonce would be used twice under one key.
    AVStreamHandler* other = kind == AVStreamHandler::kVideo ? audioStream_ : videoStream_;
    // The first stream to offer counters finds no encrypted partner and is accepted without a
    // comparison; the second is then measured against the first.
    if (other && other->isEncrypted() && !counters.apartFrom(other->counters())) {
        HANDLER_LOG(LOG_ERROR, "media connection %d refused: its counters meet the other connection's", kind);
        return false;
    }
    return true;
}

void UnifiedProtocolHandler::onAVStreamReadyToSend(int)
{
    {
        std::lock_guard<std::mutex> lock(readyMutex_);
        // A running count serves any number of waiters: each compares it with its own mark, so
        // there is no flag to reset and no waiter can use up another's signal.
        ++readyChanges_;
    }
    readyCondition_.notify_all();
}

bool UnifiedProtocolHandler::waitForVideoReady(std::chrono::milliseconds limit)
{
    // The mark is read before canSendVideo is asked. If readiness arrives between that question
    // and the wait, the count has already moved, say from 4 to 5, and wait_for returns at once
    // instead of sleeping through the limit.
    uint64_t mark = 0;
    {
        std::lock_guard<std::mutex> lock(readyMutex_);
        mark = readyChanges_;
    }
    // Asked with readyMutex_ released, because canSendVideo takes the callback lock and a callback
    // reporting readiness takes the two in the opposite order.
    if (canSendVideo())
        return true;
    {
        std::unique_lock<std::mutex> lock(readyMutex_);
        readyCondition_.wait_for(lock, limit, [&] { return readyChanges_ != mark; });
    }
    // Any change ends the wait, including one on the audio stream, so the condition is tested
    // again. The result can therefore be false before the limit has passed.
    return canSendVideo();
}

// Sending (application threads).

namespace {

MediaSendResult fromStream(AVStreamHandler::SendResult result)
{
    // NotConnected and NotReady become one result for the caller. There is no default label, so a
    // compiler can warn when a new enumerator is not handled; an unlisted value would end as
    // Failed.
    switch (result) {
    case AVStreamHandler::SendResult::Sent: return MediaSendResult::Sent;
    case AVStreamHandler::SendResult::NotConnected:
    case AVStreamHandler::SendResult::NotReady: return MediaSendResult::NotReady;
    case AVStreamHandler::SendResult::TooLarge: return MediaSendResult::TooLarge;
    case AVStreamHandler::SendResult::Failed: break;
    }
    return MediaSendResult::Failed;
}

} // namespace

MediaSendResult UnifiedProtocolHandler::sendVideoFrame(const VideoFrameDescriptor& frame)
{
    // Nothing is being shared in this state, so the frame is dropped before it can change the
    // source type.
    if (shareState_.load() == SOURCE_STATE_CONNECTED)
        return MediaSendResult::Dropped;
    if (frame.format == VideoFrameDescriptor::JPEG) {
        sourceType_ = 1;
        {
            // The inner block releases the lock before sendImageFrame, which waits for an
            // acknowledgement that the loop can deliver only when it gets this lock.
            CallbackLock callback(platform_);
            if (compositorHandler_)
                compositorHandler_->setSourceType(1);
        }
        sendImageFrame(frame, true);
        // sendImageFrame returns nothing, so Sent on this path means that the image was handed on,
        // not that the receiver has it.
        return MediaSendResult::Sent;
    }
    // This path holds the lock to the end: onKeysReceived deletes the streams, which must not
    // happen during trySendFrame.
    CallbackLock callback(platform_);
    sourceType_ = 0;
    if (compositorHandler_)
        compositorHandler_->setSourceType(0);
    if (!videoStream_)
        return MediaSendResult::NotReady;
    AVStreamHandler::FrameRecord record;
    record.data = frame.data;
    // The record carries 16-bit dimensions. 1920 passes unchanged, but 65535 is the largest value
    // that does; 65536 would become 0.
    record.width = static_cast<uint16_t>(frame.width);
    record.height = static_cast<uint16_t>(frame.height);
    record.size = frame.size;
    record.timestamp = frame.timestamp;
    record.frameType = static_cast<uint16_t>(frame.frameType);
    return fromStream(videoStream_->trySendFrame(record));
}

void UnifiedProtocolHandler::sendImageFrame(const VideoFrameDescriptor& frame, bool show)
{
    HANDLER_LOG(LOG_INFO, "%s:%d, show:%s", __func__, __LINE__, show ? "true" : "false");
    ResourceProtocolHandler* resources = nullptr;
    {
        CallbackLock callback(platform_);
        resources = resourceHandler_;
    }
    if (!resources)
        return;
    // Still images go one at a time; the wait for each acknowledgement
    // happens without the callback lock (the answer needs the loop).
    std::lock_guard<std::mutex> lock(resourceSendMutex_);
    resources->sendResource(frame.data, frame.size, "image/jpg");
}

MediaSendResult UnifiedProtocolHandler::sendAudioSample(const AVStreamHandler::SampleRecord& sample)
{
    CallbackLock callback(platform_);
    if (!audioStream_)
        return MediaSendResult::NotReady;
    return fromStream(audioStream_->trySendSample(sample));
}

void UnifiedProtocolHandler::sendThumbnail(const VideoFrameDescriptor& frame)
{
    CallbackLock callback(platform_);
    // The cast gives null for a missing handler and for a 1.0 handler, so one test covers both.
    auto* v11 = dynamic_cast<CompositorProtocolHandlerV1_1*>(compositorHandler_);
    if (!v11 || !moderationEnabled_.load())
        return;
    ThumbnailNotificationParams params;
    params.horResolution = static_cast<uint32_t>(frame.width);
    params.verResolution = static_cast<uint32_t>(frame.height);
    // The type is fixed whatever frame.format says, so callers must pass JPEG data.
    params.mimeType = MIME_IMAGE_JPG;
    v11->sendThumbnail(params, frame.data, 0, frame.size);
}

// Readiness.

bool UnifiedProtocolHandler::isVisible() const
{
    return state_.load() == CONNECTED && shareState_.load() == SOURCE_STATE_VISIBLE;
}

bool UnifiedProtocolHandler::isSharing() const
{
    // Broader than isVisible: any share state other than CONNECTED counts, even one in which the
    // source is not visible yet.
    return state_.load() == CONNECTED && shareState_.load() != SOURCE_STATE_CONNECTED;
}

bool UnifiedProtocolHandler::canSendVideo() const
{
    if (!isSharing())
        return false;
    CallbackLock callback(platform_);
    return videoStream_ && videoStream_->isReadyToSend();
}

bool UnifiedProtocolHandler::isMediaReady(int kind) const
{
    if (state_.load() != CONNECTED)
        return false;
    CallbackLock callback(platform_);
    // Unlike canSendVideo, this ignores the share state, so a stream can be ready while nothing is
    // shared.
    const AVStreamHandler* stream = kind == AVStreamHandler::kVideo ? videoStream_ : audioStream_;
    return stream && stream->canCarryData();
}

bool UnifiedProtocolHandler::hasMediaConnection(int kind) const
{
    CallbackLock callback(platform_);
    return (kind == AVStreamHandler::kVideo ? videoStream_ : audioStream_) != nullptr;
}

bool UnifiedProtocolHandler::isSlideshowReady() const
{
    return state_.load() == CONNECTED && vantaboardReady_.load();
}

bool UnifiedProtocolHandler::isReadyForSource(bool jpeg) const
{
    if (state_.load() != CONNECTED)
        return false;
    CallbackLock callback(platform_);
    // Sources can be set up once the receiver has told its capabilities.
    if (!compositorHandler_ || !compositorHandler_->knowsReceiver())
        return false;
    // With a base unit, the combined flag decides and jpeg plays no part. Without one, video may
    // start as soon as the receiver is known, while still images also wait for the resource
    // module.
    if (baseUnitOffered_.load())
        return vantaboardReady_.load();
    return !jpeg || (resourceHandler_ && resourceHandler_->isReadyToSend());
}

int UnifiedProtocolHandler::mediaConnections() const
{
    CallbackLock callback(platform_);
    // A stream that exists but is not connected adds 0, so the result runs from 0 to 2 and can be
    // lower than hasMediaConnection suggests.
    return (videoStream_ && videoStream_->isConnected() ? 1 : 0) + (audioStream_ && audioStream_->isConnected() ? 1 : 0);
}

int32_t UnifiedProtocolHandler::getDisplayWidth() const
{
    CallbackLock callback(platform_);
    // 0 is also the answer when there is no compositor handler, so callers should not take it for
    // a granted size.
    return compositorHandler_ ? compositorHandler_->grantedWidth() : 0;
}

int32_t UnifiedProtocolHandler::getDisplayHeight() const
{
    CallbackLock callback(platform_);
    return compositorHandler_ ? compositorHandler_->grantedHeight() : 0;
}

} // namespace unifiedprotocol

// Session handler: construction, the connect request, the control channel,
// connection states, log-in and the end of a session.
#include "upclient/unified_protocol_handler.h"
#include "upclient/debug_lines.h"

#include "upclient/c_base_platform.h"
#include "upclient/up_log.h"

#include "unifiedprotocol/engine/default_packet_channel.h"
#include "unifiedprotocol/engine/exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/networked_channel.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"

#include <chrono>
#include <cstdio>

namespace unifiedprotocol {

#define HANDLER_LOG(level, format, ...) UP_LOG(platform_, level, "UnifiedProtocolHandler", format, ##__VA_ARGS__)

UnifiedProtocolHandler::UnifiedProtocolHandler(EventListener* listener) : listener_(listener)
{
    init();
}

UnifiedProtocolHandler::~UnifiedProtocolHandler()
{
    deinit();
}

// Builds from the bottom up, since the Protocol takes the platform and the ProtocolHandler takes
// both. The delegate is set last, once there is something to deliver events to. Stream and module
// handlers are not created here: the authentication handler, for one, comes with onChannelOpened.
void UnifiedProtocolHandler::init()
{
    platform_ = new CBasePlatform();
    protocol_ = new Protocol(platform_, true);
    protocolHandler_ = new ProtocolHandler(platform_, protocol_);
    protocolHandler_->setDelegate(this);
    {
        std::lock_guard<std::mutex> lock(thumbnailFormatMutex_);
        thumbnailFormat_ = ModerationThumbnailSourceParams();
        thumbnailFormat_.horResolution = 640;
        thumbnailFormat_.verResolution = 360;
        thumbnailFormat_.timeInterval = 500;
        thumbnailFormat_.mimeType = MIME_IMAGE_JPG;
        thumbnailFormat_.moderationSourceID.clear();
    }
    displayListSequence_ = 0;
    moderationAvailability_ = 2;
    nextFileId_ = 1;
}

void UnifiedProtocolHandler::deinit()
{
    // Channels first (nothing more arrives), then the adapters, then the
    // Protocol and last the platform every one of them used.
    controlChannel_ = nullptr;
    // The channel's listener and the Protocol's pointer to it are cleared before the delete, so
    // neither side can reach a channel that is gone.
    if (packetChannel_) {
        packetChannel_->setEventListener(nullptr);
        if (protocol_)
            protocol_->setPacketChannel(nullptr);
        delete packetChannel_; // owns the networked channel
        packetChannel_ = nullptr;
    }
    delete videoStream_;
    videoStream_ = nullptr;
    delete audioStream_;
    audioStream_ = nullptr;
    // The extension module is taken out of the Protocol while both still exist; deleting the
    // handler first would leave the Protocol with a dangling module.
    if (vantaboardHandler_ && protocol_)
        protocol_->removeExtensionModule(BaseProtocolHandler::kVantaboard, ROLE_CLIENT);
    delete vantaboardHandler_;
    vantaboardHandler_ = nullptr;
    delete moderationHandler_;
    moderationHandler_ = nullptr;
    delete whiteBoardHandler_;
    whiteBoardHandler_ = nullptr;
    delete resourceHandler_;
    resourceHandler_ = nullptr;
    delete compositorHandler_;
    compositorHandler_ = nullptr;
    // Deleting a null pointer does nothing, so handlers that were never created need no check, and
    // since each pointer is nulled afterwards a second deinit finds nothing left to free.
    delete authenticationHandler_;
    authenticationHandler_ = nullptr;
    delete baseHandler_;
    baseHandler_ = nullptr;
    delete protocolHandler_;
    protocolHandler_ = nullptr;
    delete protocol_;
    protocol_ = nullptr;
    delete platform_;
    platform_ = nullptr;
    attachedFileListCopy_.reset();
    std::lock_guard<std::mutex> lock(moderationMutex_);
    sharedSources_.clear();
}

// Takes the line from the caller so that the log entry points at the place that missed its
// listener, not at this helper.
void UnifiedProtocolHandler::noListener(int line, const char* trigger) const
{
    if (platform_ && platform_->wantsLog(LOG_ERROR))
        platform_->log(LOG_ERROR, "(%04d) [UnifiedProtocolHandler::%s] Event listener not set", line, trigger);
}

// Returns a copy made under paramsMutex_, as the next three getters do, so the caller's value
// stays whole while another thread stores new parameters.
ConnectConfig UnifiedProtocolHandler::getConnectParams() const
{
    std::lock_guard<std::mutex> lock(paramsMutex_);
    return localParams_;
}

ConnectConfig UnifiedProtocolHandler::getPeerParams() const
{
    std::lock_guard<std::mutex> lock(paramsMutex_);
    return peerParams_;
}

// Empty unless startWithPeerAddress failed to create its channel; each new attempt clears it
// first.
std::string UnifiedProtocolHandler::getSetupProblem() const
{
    std::lock_guard<std::mutex> lock(paramsMutex_);
    return setupProblem_;
}

std::string UnifiedProtocolHandler::getSessionId() const
{
    std::lock_guard<std::mutex> lock(paramsMutex_);
    return sessionId_;
}

// Needs the Protocol that init creates. A null userName selects the default name.
void UnifiedProtocolHandler::configureClientProperty(const char* userName)
{
    if (!protocol_) {
        upclient_detail::DebugLine("client properties not set: the protocol is not set up yet");
        return;
    }
    ConnectConfig params;
    params.vendor = "Velto";
    params.productName = "Vantaboard";
    params.productRange = "Vantaboard App";
    params.productVersion = "";
    params.guid = "UUID-UNIMP-LEME-NTED";
    params.os = platform_->getOS();
    params.userName = userName ? userName : "Vantaboard App User";
    // The callback lock is the outer one and paramsMutex_ is taken inside it just for the copy;
    // code that took them the other way round could deadlock with this.
    CallbackLock callback(platform_);
    params.supportedProtocols = protocol_->getSupportedVersions();
    {
        // Stored before configure runs, so getConnectParams returns these values even when
        // configure throws.
        std::lock_guard<std::mutex> lock(paramsMutex_);
        localParams_ = params;
    }
    try {
        protocol_->configure(params);
    } catch (const ModuleError& error) {
        upclient_detail::DebugLine("client properties not set: %s", error.getText().c_str());
    }
}

// Prepares the channel and announces CONNECTING; the connection itself is made later in
// connectControlChannel. An empty host or a repeated call returns without any state event.
void UnifiedProtocolHandler::startWithPeerAddress(const std::string& host, int32_t port, int32_t timeoutSeconds)
{
    if (host.empty() || !platform_ || !protocol_)
        return;
    // One connection attempt per session handler.
    if (controlChannel_.load() || disconnectRequested_.load())
        return;
    {
        std::lock_guard<std::mutex> lock(paramsMutex_);
        setupProblem_.clear();
    }
    NetworkedChannel* channel = nullptr;
    try {
        channel = new NetworkedChannel(platform_, 0, true);
    } catch (const std::exception& error) {
        // No usable receivers' authority: nothing may run unverified, and
        // the receiver is never tried. What is missing is said plainly and
        // kept for the caller's result.
        {
            std::lock_guard<std::mutex> lock(paramsMutex_);
            setupProblem_ = error.what();
        }
        upclient_detail::DebugLine("cannot start the session: %s", error.what());
        HANDLER_LOG(LOG_ERROR, "%s", error.what());
        // If the state is already DISCONNECTED, setting it again would be dropped as no change.
        // Passing through CONNECTING makes sure that the listener hears the attempt end.
        // controlChannel_ is still null here, so a later call may try again.
        triggerConnectionStateChanged(CONNECTING);
        triggerConnectionStateChanged(DISCONNECTED);
        return;
    }
    channel->setPeerAddress(host, port);
    // The handshake limit is only ever shortened. If its default were 10000 ms, a time-out of 5 s
    // would cut it to 5 s, while 20 s, zero or a negative value would leave it alone.
    channel->setTimeout(timeoutSeconds);
    // The TLS handshake counts into the caller's time-out as well.
    if (timeoutSeconds > 0 && timeoutSeconds < AsioSocket::kHandshakeTimeout.count() / 1000)
        channel->socket().setHandshakeTimeout(std::chrono::seconds(timeoutSeconds));
    // The packet channel takes ownership of the networked channel; controlChannel_ is a second,
    // non-owning pointer to it and must not be deleted by itself.
    packetChannel_ = new DefaultPacketChannel(platform_, channel);
    controlChannel_ = channel;
    triggerConnectionStateChanged(CONNECTING);
    // Recording starts before the connect, so it covers the exchange from its first byte; either
    // outcome of the authentication stops it and clears the data.
    channel->startRecordingReceivedData();
    channel->startRecordingSentData();
    // Must be set before scheduling, because connectControlChannel returns at once when it finds
    // the flag false.
    connectPending_ = true;
    scheduleConnect();
}

// Carries out the attempt that startWithPeerAddress prepared. Handing the packet channel to the
// Protocol is the step that connects, and connectPending_ lets it happen once.
void UnifiedProtocolHandler::connectControlChannel()
{
    if (!connectPending_.load())
        return;
    {
        CallbackLock callback(platform_);
        if (!disconnectRequested_.load()) {
            try {
                protocol_->setPacketChannel(packetChannel_);
            } catch (const ModuleError& error) {
                upclient_detail::DebugLine("cannot connect to the receiver: %s", error.getText().c_str());
            } catch (const std::exception& error) {
                // An address the socket refuses to use (a name, an out of
                // range port) ends the attempt like a refused connection.
                upclient_detail::DebugLine("cannot connect to the receiver: %s", error.what());
                // The state may have moved on by now, for example through a disconnect, so it
                // falls only from CONNECTING.
                if (getConnectionState() == CONNECTING)
                    triggerConnectionStateChanged(DISCONNECTED);
            }
        }
        // The order matters: this side clears connectPending_ and then reads disconnectRequested_,
        // while disconnect sets its request and then reads connectPending_. Whichever way the two
        // threads interleave, at least one sees the other and deals with the channel.
        connectPending_ = false;
    }
    // Given up while the channel connected: the attempt ends here.
    if (disconnectRequested_.load()) {
        CallbackLock callback(platform_);
        if (NetworkedChannel* channel = controlChannel_.load())
            channel->close();
    }
}

// Has no effect before onChannelOpened has created the authentication handler. A null code is
// passed on as an empty passcode.
void UnifiedProtocolHandler::submitPasscode(const char* code)
{
    CallbackLock callback(platform_);
    if (!authenticationHandler_)
        return;
    authenticationHandler_->setPasscode(code ? std::string(code) : std::string(), controlChannel_.load());
}

// State changes in this code go through here, and a repeated state causes no event. The mutex is
// recursive, so a listener may change the state again from inside its own call.
void UnifiedProtocolHandler::triggerConnectionStateChanged(CONNECTION_STATE newState)
{
    // Held while the listener runs, so that the events keep the order of the
    // changes even when two threads change the state.
    std::lock_guard<std::recursive_mutex> lock(stateMutex_);
    // Relies on the enum's order, and runs before the check for a repeated state, so the value
    // from init is restored even when the state itself does not change.
    if (newState < CHANNEL_OPENED)
        moderationAvailability_ = 2;
    const int32_t old = state_.load();
    if (newState == old)
        return;
    if (platform_ && platform_->wantsLog(LOG_INFO))
        platform_->log(LOG_INFO, "%s state:%d (was:%d)", "triggerConnectionStateChanged", static_cast<int>(newState),
                       static_cast<int>(old));
    // Both fields are stored before the listener is called, so a listener that asks for the state
    // gets the new one.
    previousState_ = old;
    state_ = newState;
    if (listener_)
        listener_->onConnectionStateChanged(newState);
    else
        noListener(__LINE__, "unifiedprotocol::UnifiedProtocolHandler::triggerConnectionStateChanged");
}

// Reports DISCONNECTED first and ends the channel afterwards, in one of three ways: a pending
// connect is cancelled, a graceful close is left to the client loop, and otherwise the channel is
// closed here.
void UnifiedProtocolHandler::disconnect()
{
    // Set before anything else, since the connect path and the protocol events test it to avoid
    // starting more work. Once it is set, startWithPeerAddress refuses to run.
    disconnectRequested_ = true;
    // Kept because the state falls below, while the later steps still depend on what it was.
    const int32_t was = state_.load();
    NetworkedChannel* channel = controlChannel_.load();
    // A connected session sends its disconnect and gives the receiver a
    // little time to answer; the client loop keeps reading until then. The
    // wait is arranged before the state falls, which stops the loop.
    const bool graceful = was == CONNECTED && channel && !connectPending_.load() && requestGracefulClose();
    triggerConnectionStateChanged(DISCONNECTED);
    {
        // This mutex is not recursive and stays held during the listener call, so the listener
        // must not call back into code that locks it.
        std::lock_guard<std::mutex> lock(shareMutex_);
        if (shareState_.load() != SOURCE_STATE_CONNECTED) {
            updateInProgress_ = false;
            screenFull_ = false;
            shareState_ = SOURCE_STATE_CONNECTED;
            if (listener_)
                listener_->onShareStateChanged(SOURCE_STATE_CONNECTED);
            else
                noListener(__LINE__, "unifiedprotocol::UnifiedProtocolHandler::disconnect");
        }
    }
    if (!channel)
        return;
    if (connectPending_.load()) {
        // The loop thread is still connecting: end that attempt at once (no
        // lock is needed for it); the loop closes the rest.
        channel->socket().cancelAndClose();
        return;
    }
    CallbackLock callback(platform_);
    bool sent = false;
    if (was != DISCONNECTED && protocol_) {
        try {
            protocol_->disconnect();
            sent = true;
        } catch (const Exception& error) {
            HANDLER_LOG(LOG_INFO, "%s", error.getText().c_str());
        }
    }
    // The channel stays open on purpose: the loop reads on for the answer, and loopShouldEnd
    // decides when to stop.
    if (graceful && sent)
        return;
    // The disconnect could not be sent, so no answer will come; the wait is withdrawn and the
    // channel closed at once.
    if (graceful) {
        std::lock_guard<std::mutex> lock(closeMutex_);
        closing_ = false;
    }
    channel->close();
}

// Refuses when no loop is running, since nobody would read the receiver's answer; disconnect then
// closes the channel itself.
bool UnifiedProtocolHandler::requestGracefulClose()
{
    std::lock_guard<std::mutex> lock(closeMutex_);
    if (!loopRunning_)
        return false;
    closing_ = true;
    closeStart_ = platform_ ? platform_->getTickCount() : 0;
    return true;
}

void UnifiedProtocolHandler::markLoopRunning(bool running)
{
    std::lock_guard<std::mutex> lock(closeMutex_);
    loopRunning_ = running;
}

// Decides and clears loopRunning_ under the same lock that requestGracefulClose takes. A graceful
// close is therefore either accepted while the loop still runs or refused, never accepted by a
// loop that has just decided to end.
bool UnifiedProtocolHandler::loopShouldEnd(bool stopRequested, bool abandon)
{
    std::lock_guard<std::mutex> lock(closeMutex_);
    // While closing, stopRequested and the fallen session state are ignored. Only abandon, a
    // closed channel or the time limit ends the loop: with closeStart_ at 5000, that limit is
    // reached at tick 5000 + kDisconnectAnswerMs.
    if (closing_) {
        NetworkedChannel* channel = controlChannel_.load();
        const bool answered = !channel || !channel->isConnected();
        const bool late = platform_ && platform_->getTickCount() - closeStart_ >= kDisconnectAnswerMs;
        if (!(abandon || answered || late))
            return false;
        closing_ = false;
        loopRunning_ = false;
        return true;
    }
    if (stopRequested || abandon || !isSessionActive()) {
        loopRunning_ = false;
        return true;
    }
    return false;
}

void UnifiedProtocolHandler::pollChannels()
{
    if (NetworkedChannel* channel = controlChannel_.load())
        channel->poll();
    if (videoStream_ && videoStream_->channel())
        videoStream_->channel()->poll();
    if (audioStream_ && audioStream_->channel())
        audioStream_->channel()->poll();
}

// Collects the handles of the connected channels, and reports through bytesWaiting whether one of
// them already has bytes to read. With the control channel on handle 7 holding 20 bytes and video
// on handle 9 holding none, the result is {7, 9} and true.
std::vector<int> UnifiedProtocolHandler::channelHandles(bool& bytesWaiting)
{
    std::vector<int> handles;
    bytesWaiting = false;
    auto add = [&](NetworkedChannel* channel) {
        if (!channel || !channel->isConnected())
            return;
        const int handle = channel->nativeHandle();
        // A channel without a valid handle is left out of the list, but its waiting bytes still
        // count below.
        if (handle >= 0)
            handles.push_back(handle);
        if (channel->bytesAvailable() > 0)
            bytesWaiting = true;
    };
    add(controlChannel_.load());
    if (videoStream_)
        add(videoStream_->channel());
    if (audioStream_)
        add(audioStream_->channel());
    return handles;
}

// Closes only what is still connected and deletes nothing; the channel objects live on until
// deinit.
void UnifiedProtocolHandler::closeChannels()
{
    CallbackLock callback(platform_);
    if (NetworkedChannel* channel = controlChannel_.load())
        if (channel->isConnected())
            channel->close();
    for (AVStreamHandler* stream : {videoStream_, audioStream_})
        if (stream && stream->channel() && stream->channel()->isConnected())
            stream->channel()->close();
}

// Protocol events.

void UnifiedProtocolHandler::onChannelOpened()
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    // A disconnect came while the channel connected: nothing more starts.
    if (disconnectRequested_.load())
        return;
    triggerConnectionStateChanged(CHANNEL_OPENED);
    // Replaces a handler left from an earlier opening. The delegate must be in place before
    // startAuthentication, whose events come back to this object.
    delete authenticationHandler_;
    authenticationHandler_ = new AuthenticationProtocolHandler(platform_, protocol_->getAuthenticationModule());
    authenticationHandler_->setDelegate(this);
    authenticationHandler_->startAuthentication();
}

void UnifiedProtocolHandler::onChannelClosed()
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    // A refusal is followed by the channel closing; keeping AUTHENTICATION_FAILED stops that close
    // from hiding the reason from the listener.
    if (state_.load() != AUTHENTICATION_FAILED)
        triggerConnectionStateChanged(DISCONNECTED);
}

void UnifiedProtocolHandler::onConnected(std::string sessionId, std::string peerUserName)
{
    HANDLER_LOG(kUpLogEntry, "::%s::%s", sessionId.c_str(), peerUserName.c_str());
    {
        // Stored before the state changes, so a listener reacting to CONNECTED can already read
        // the session id and peer parameters. The lock is released first, because those getters
        // take it too.
        std::lock_guard<std::mutex> lock(paramsMutex_);
        sessionId_ = sessionId;
        peerUserName_ = peerUserName;
        peerParams_ = protocol_ ? protocol_->getPeerParams() : ConnectConfig();
    }
    if (disconnectRequested_.load())
        return;
    triggerConnectionStateChanged(CONNECTED);
}

void UnifiedProtocolHandler::onConnectRefused(int32_t code, std::string message)
{
    HANDLER_LOG(LOG_ERROR, "connect refused: (%d) %s", static_cast<int>(code), message.c_str());
    // The receiver refused the session: never "connected". The client loop
    // ends on this state and closes the channel.
    authenticationFailureCode_ = code;
    triggerConnectionStateChanged(AUTHENTICATION_FAILED);
}

void UnifiedProtocolHandler::onDisconnected()
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    triggerConnectionStateChanged(DISCONNECTED);
}

// Authentication events.

void UnifiedProtocolHandler::onPasscodeRequested(uint8_t pinLength, PinType pinType)
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    // Length and type are set before the event, so they are ready when the listener hears
    // PASSCODE_REQUESTED; submitPasscode then carries the exchange on.
    pinLength_ = pinLength;
    pinType_ = pinType;
    triggerConnectionStateChanged(PASSCODE_REQUESTED);
    // Without a PIN the session counts as connected only once the receiver
    // has answered protocol.connect (it may still refuse it).
}

// Success does not yet mean CONNECTED: it drops the recorded exchange and sends the connect
// request, whose answer arrives in onConnected or onConnectRefused.
void UnifiedProtocolHandler::onAuthenticationSucceeded(AuthenticationType)
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    if (NetworkedChannel* channel = controlChannel_.load()) {
        channel->stopRecordingReceivedData();
        channel->stopRecordingSentData();
        channel->clearReceivedData();
        channel->clearSentData();
    }
    try {
        protocol_->connect(false, nullptr);
    } catch (const Exception& error) {
        upclient_detail::DebugLine("cannot connect again after an error: %s", error.getText().c_str());
    }
}

void UnifiedProtocolHandler::onAuthenticationFailed(AuthenticationType, const int32_t& code)
{
    HANDLER_LOG(kUpLogEntry, "Entry");
    if (NetworkedChannel* channel = controlChannel_.load()) {
        channel->stopRecordingReceivedData();
        channel->stopRecordingSentData();
        channel->clearReceivedData();
        channel->clearSentData();
    }
    // After this side's own disconnect the exchange breaks because the
    // channel closed under it: that is no refusal by the receiver.
    if (disconnectRequested_.load())
        return;
    // The code is stored ahead of the state change, so it is already valid when the listener
    // learns of the failure.
    authenticationFailureCode_ = code;
    triggerConnectionStateChanged(AUTHENTICATION_FAILED);
}

} // namespace unifiedprotocol

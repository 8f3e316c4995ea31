/*
 * Runs a session on a loop thread of its own and turns the session's reports into queued events,
 * so application handlers do not run inside the protocol loop. Run connects the control channel,
 * then repeats a tick, a poll of the channels and a wait that wakeFd_ can cut short. The nested
 * Events listener posts reports to looper_, which calls the handler registered under the same
 * event number; the handlers here only write a debug line. clientMutex_ keeps H.264 and audio
 * sending apart from the tick. Shutdown ends the looper first, then the loop, and only then is the
 * session taken down.
 */
#include "upclient/up_client.h"
#include "upclient/debug_lines.h"

#include "upclient/c_base_platform.h"
#include "upclient/up_log.h"

#include <chrono>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <cstdio>

namespace unifiedprotocol {

// The base class is constructed before events_, so it may keep this pointer but must not call the
// listener until the member exists.
UPClient::UPClient() : UnifiedProtocolHandler(&events_), events_(*this)
{
    // Non-blocking, because pause reads until a read fails. If creation fails the descriptor is
    // negative: wake skips it, poll ignores it, and the loop still goes round every kLoopPauseMs.
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The parameter types of these callables pair with the template arguments of the post calls in
    // Events; change both together.
    onConnectionState_ = [this](CONNECTION_STATE s) { upsenderOnConnectionStateChanged(s); };
    onShareState_ = [this](SourceState s) { upsenderOnShareStateChanged(s); };
    onCompositorReady_ = [this] { upsenderOnSourceCompositorReady(); };
    onResolution_ = [this](int32_t w, int32_t h) { upsenderOnResolutionDidChange(w, h); };
    onError_ = [this](int32_t c) { upsenderOnError(c); };
    onRemoteControl_ = [this](bool e) { upsenderOnRemotControl(e); };
    onThumbnailRegistery_ = [this](bool r, RegisterSourceForThumbnailParams p) {
        upSenderOnThumbnailRegistery(r, std::move(p));
    };
    onModerationControlReady_ = [this](bool r, ErrorCodes c) { upSenderOnModerationControlReady(r, c); };
    onDisplayList_ = [this](int32_t n, std::vector<DisplayObjectsParams> d) {
        upSenderOnModerationDisplayList(n, std::move(d));
    };
    onSourceList_ = [this](std::vector<SourcesNotificationParams> s) { upSenderOnModerationSourceList(std::move(s)); };
    onThumbnail_ = [this](ModerationSendThumbnailParams p, uint32_t n, char* d) {
        upSenderOnModerationThumbnailReceived(std::move(p), n, d);
    };
    onWallpaper_ = [this](WallpaperNotificationParams p, const char* d, uint32_t n) {
        upSenderOnModerationWallpaperReceived(std::move(p), d, n);
    };
    onFileAttached_ = [this](Lumacast2::FileMetaData f) { upSenderOnFileAttached(std::move(f)); };

    // The looper is given addresses of members, so these must stay alive until shutdown has
    // removed the handlers.
    looper_.addHandler(kConnectionState, &onConnectionState_);
    looper_.addHandler(kShareState, &onShareState_);
    looper_.addHandler(kSourceCompositorReady, &onCompositorReady_);
    looper_.addHandler(kResolution, &onResolution_);
    looper_.addHandler(kError, &onError_);
    looper_.addHandler(kRemoteControl, &onRemoteControl_);
    looper_.addHandler(kThumbnailRegistery, &onThumbnailRegistery_);
    looper_.addHandler(kModerationControlReady, &onModerationControlReady_);
    looper_.addHandler(kModerationDisplayList, &onDisplayList_);
    looper_.addHandler(kModerationSourceList, &onSourceList_);
    looper_.addHandler(kModerationThumbnail, &onThumbnail_);
    looper_.addHandler(kModerationWallpaper, &onWallpaper_);
    looper_.addHandler(kFileAttached, &onFileAttached_);
    // Started last, so that no event can be dispatched before its handler is registered.
    looper_.start();
}

UPClient::~UPClient()
{
    shutdown();
    // Everything of the session goes while this object's members still live.
    deinit();
    // Closed last: a disconnect reported during deinit would still call wake, which must not write
    // to a closed descriptor or one reused elsewhere.
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void UPClient::shutdown()
{
    // A handler that destroys its own client ends its looper without
    // joining itself.
    looper_.stop();
    // Events still in the queue are discarded, not delivered, so the application hears nothing
    // more after this.
    looper_.clearEvents();
    looper_.removeAllHandlers();
    // The loop ends at once, even while a disconnect waits for its answer.
    abandon_ = true;
    // The flag is set before the wake, so a loop coming out of poll finds it and need not go round
    // again.
    wake();
    StopAndJoin();
}

// The client loop.

void UPClient::scheduleConnect()
{
    // The loop thread connects the control channel first, so no caller
    // blocks on a slow peer; a client starts its loop thread only once.
    Start();
}

void UPClient::Run()
{
    markLoopRunning(true);
    connectControlChannel();
    for (;;) {
        if (loopShouldEnd(IsStopRequested(), abandon_.load()))
            break;
        if (CBasePlatform* p = platform()) {
            // The mutex covers the tick alone. Senders can take it while the loop polls or sleeps,
            // and would be held up for the whole pause if it were kept longer.
            std::lock_guard<std::mutex> lock(clientMutex_);
            p->tick();
        }
        // The tick can end the session or bring a stop request. This second check leaves at once
        // in that case, without another poll and pause.
        if (!isSessionActive() && loopShouldEnd(IsStopRequested(), abandon_.load())) {
            CBasePlatform* host = platform();
            UP_LOG(host, LOG_INFO, "UPClient", "shutdown unified protocol client");
            break;
        }
        pollChannels();
        pause();
    }
    // Both exits from the loop lead here, so the channels are closed by the same thread that
    // polled them, after its last poll.
    closeChannels();
}

void UPClient::pause()
{
    bool bytesWaiting = false;
    const std::vector<int> handles = channelHandles(bytesWaiting);
    // Poll sees only what is still in the descriptors. Bytes reported as waiting elsewhere would
    // not wake it, so the loop goes straight on to read them.
    if (bytesWaiting)
        return;
    std::vector<pollfd> fds;
    fds.reserve(handles.size() + 1);
    // The wake descriptor must stay first, since the test below looks at fds[0]; it also accounts
    // for the extra reserved place.
    fds.push_back({wakeFd_, POLLIN, 0});
    for (int handle : handles)
        fds.push_back({handle, POLLIN, 0});
    // A readable channel merely ends the wait; its data is read by pollChannels in the next round.
    if (::poll(fds.data(), fds.size(), kLoopPauseMs) > 0 && (fds[0].revents & POLLIN)) {
        uint64_t count = 0;
        // Without this drain the descriptor would stay readable and each later poll would return
        // at once. Three wakes before a read add up to 3: the first read takes them all, the
        // second fails and ends the loop.
        while (::read(wakeFd_, &count, sizeof count) > 0) {
        }
    }
}

void UPClient::wake()
{
    // An eventfd takes writes of eight bytes, which are added to its counter. A wake sent before
    // the loop reaches poll is therefore kept, not lost.
    const uint64_t one = 1;
    if (wakeFd_ >= 0)
        (void)!::write(wakeFd_, &one, sizeof one);
}

// Sending.

MediaSendResult UPClient::sendVideo(const VideoFrameDescriptor& frame)
{
    // Only H.264 takes the mutex. Still images wait for an acknowledgement, and holding
    // clientMutex_ meanwhile would block the tick, and with it the loop that has to bring the
    // answer.
    if (frame.format == VideoFrameDescriptor::H264) {
        std::lock_guard<std::mutex> lock(clientMutex_);
        return sendVideoFrame(frame);
    }
    return sendVideoFrame(frame);
}

MediaSendResult UPClient::sendAudio(const AVStreamHandler::SampleRecord& sample)
{
    std::lock_guard<std::mutex> lock(clientMutex_);
    return sendAudioSample(sample);
}

// Listener operations: each becomes an event.

void UPClient::Events::onConnectionStateChanged(CONNECTION_STATE state)
{
    if (state == DISCONNECTED || state == AUTHENTICATION_FAILED) {
        // Stop only requests the end and does not join, since this report can come from the loop
        // thread itself. The wake spares the loop the rest of its pause.
        owner_.Stop();
        owner_.wake();
    } else if (state == CHANNEL_OPENED) {
        owner_.Start();
    }
    owner_.looper_.post<CONNECTION_STATE>(kConnectionState, state);
}

void UPClient::Events::onShareStateChanged(SourceState state)
{
    owner_.looper_.post<SourceState>(kShareState, state);
}

void UPClient::Events::onSourceCompositorReady()
{
    owner_.looper_.post<>(kSourceCompositorReady);
}

void UPClient::Events::onResolutionChanged(int32_t width, int32_t height)
{
    owner_.looper_.post<int32_t, int32_t>(kResolution, width, height);
}

void UPClient::Events::onError(int32_t code)
{
    owner_.looper_.post<int32_t>(kError, code);
}

void UPClient::Events::onThumbnailRegistery(bool registered, RegisterSourceForThumbnailParams params)
{
    owner_.thumbnailRegistration(registered, std::move(params));
}

void UPClient::thumbnailRegistration(bool registered, RegisterSourceForThumbnailParams params)
{
    looper_.post<bool, RegisterSourceForThumbnailParams>(kThumbnailRegistery, registered, params);
}

void UPClient::Events::onRemoteControl(bool enabled)
{
    owner_.looper_.post<bool>(kRemoteControl, enabled);
}

void UPClient::Events::onModerationControlReady(bool ready, ErrorCodes code)
{
    owner_.looper_.post<bool, ErrorCodes>(kModerationControlReady, ready, code);
}

void UPClient::Events::onModerationSourceList(const std::vector<SourcesNotificationParams>& sources)
{
    owner_.looper_.post<std::vector<SourcesNotificationParams>>(kModerationSourceList, sources);
}

void UPClient::Events::onModerationDisplayList(const std::vector<DisplayObjectsParams>& displays)
{
    // The number is drawn when the list arrives and travels with it, so it reflects the order of
    // arrival, not of handling.
    const int32_t sequence = owner_.nextDisplayListSequence();
    owner_.looper_.post<int32_t, std::vector<DisplayObjectsParams>>(kModerationDisplayList, sequence, displays);
}

void UPClient::Events::onModerationThumbnailReceived(ModerationSendThumbnailParams params, uint32_t size,
                                                     const uint8_t* data)
{
    // The event owns a copy: the handler reuses its buffer for the next image.
    owner_.looper_.post<ModerationSendThumbnailParams, uint32_t, char*>(kModerationThumbnail, params, size,
                                                                        Lumacast3::EventLooper::Bytes(data, size));
}

void UPClient::Events::onModerationWallpaperReceived(const WallpaperNotificationParams& params, const char* data,
                                                     const uint32_t& size)
{
    // Here the data comes before the size, the reverse of the thumbnail event, and the order must
    // match onWallpaper_. The bytes are copied into the event, so a handler must not keep the
    // pointer after it returns.
    owner_.looper_.post<WallpaperNotificationParams, const char*, uint32_t>(
        kModerationWallpaper, params, Lumacast3::EventLooper::Bytes(data, size), size);
}

void UPClient::Events::onFileAttached(Lumacast2::FileMetaData file)
{
    owner_.looper_.post<Lumacast2::FileMetaData>(kFileAttached, file);
}

// Base handlers: nothing is implemented here.

void UPClient::upsenderOnConnectionStateChanged(CONNECTION_STATE state)
{
    // DebugLine takes printf-style arguments, which are not converted to fit the format. That is
    // why enums, fixed-width integers and container sizes are cast in these handlers.
    upclient_detail::DebugLine("connection state %u not handled by this client", static_cast<unsigned>(state));
}

void UPClient::upsenderOnShareStateChanged(SourceState state)
{
    upclient_detail::DebugLine("share state %u not handled by this client", static_cast<unsigned>(state));
}

void UPClient::upsenderOnSourceCompositorReady()
{
    upclient_detail::DebugLine("compositor-ready event not handled by this client");
}

void UPClient::upsenderOnResolutionDidChange(int32_t width, int32_t height)
{
    upclient_detail::DebugLine("resolution change to %d x %d not handled by this client", static_cast<int>(width),
                               static_cast<int>(height));
}

void UPClient::upsenderOnError(int32_t code)
{
    upclient_detail::DebugLine("error %d not handled by this client", static_cast<int>(code));
}

void UPClient::upsenderOnRemotControl(bool enabled)
{
    upclient_detail::DebugLine("remote control %s not handled by this client", enabled ? "on" : "off");
}

void UPClient::upSenderOnThumbnailRegistery(bool registered, RegisterSourceForThumbnailParams)
{
    upclient_detail::DebugLine("thumbnail registration (%s) not handled by this client",
                               registered ? "registered" : "not registered");
}

void UPClient::upSenderOnModerationControlReady(bool ready, ErrorCodes code)
{
    upclient_detail::DebugLine("moderation control (ready %d, code %d) not handled by this client", ready ? 1 : 0,
                               static_cast<int>(code));
}

void UPClient::upSenderOnModerationDisplayList(int32_t, std::vector<DisplayObjectsParams> displays)
{
    upclient_detail::DebugLine("moderation display list (%d displays) not handled by this client",
                               static_cast<int>(displays.size()));
}

void UPClient::upSenderOnModerationSourceList(std::vector<SourcesNotificationParams> sources)
{
    upclient_detail::DebugLine("moderation source list (%d sources) not handled by this client",
                               static_cast<int>(sources.size()));
}

void UPClient::upSenderOnModerationThumbnailReceived(ModerationSendThumbnailParams params, uint32_t size, char*)
{
    // A std::string cannot be passed for %s, so its character pointer is; params is a by-value
    // parameter and outlives the call.
    upclient_detail::DebugLine("moderation thumbnail of source %s (%d bytes) not handled by this client",
                               params.moderationSourceID.c_str(), static_cast<int>(size));
}

void UPClient::upSenderOnModerationWallpaperReceived(WallpaperNotificationParams, const char*, uint32_t size)
{
    upclient_detail::DebugLine("moderation wallpaper (%d bytes) not handled by this client", static_cast<int>(size));
}

void UPClient::upSenderOnFileAttached(Lumacast2::FileMetaData)
{
    upclient_detail::DebugLine("attached file not handled by this client");
}

} // namespace unifiedprotocol

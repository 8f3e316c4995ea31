#pragma once
// The runnable form of a unified-protocol session: a session handler driven
// by its own client-loop thread (which connects the control channel, then
// every 10 ms ticks the platform's timers and polls the control and both
// media channels, so that all incoming data, timers and delegate callbacks
// run on it), with an event looper that carries what the application must
// hear to a second thread as events 701 to 713.
#include "upclient/boost_thread.h"
#include "upclient/event_looper.h"
#include "upclient/unified_protocol_handler.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace unifiedprotocol {

class UPClient : public UnifiedProtocolHandler, public BoostThread {
public:
    enum EventId : int32_t {
        kConnectionState = 701,
        kShareState = 702,
        kSourceCompositorReady = 703,
        kResolution = 704,
        kError = 705,
        kRemoteControl = 706,
        kThumbnailRegistery = 707,
        kModerationControlReady = 708,
        kModerationDisplayList = 709,
        kModerationSourceList = 710,
        kModerationThumbnail = 711,
        kModerationWallpaper = 712,
        kFileAttached = 713,
    };
    // The loop's pause after each cycle; it ends early when a channel has
    // bytes to read, so received data never waits for the rest of it.
    static constexpr int kLoopPauseMs = 10;

    UPClient();
    ~UPClient() override;

    // H.264 video and audio go under the client mutex, so a send never
    // interleaves with a timer tick of the same session.
    MediaSendResult sendVideo(const VideoFrameDescriptor& frame);
    MediaSendResult sendAudio(const AVStreamHandler::SampleRecord& sample);

    // The thirteen event handlers, run on the event thread one at a time.
    virtual void upsenderOnConnectionStateChanged(CONNECTION_STATE state);
    virtual void upsenderOnShareStateChanged(SourceState state);
    virtual void upsenderOnSourceCompositorReady();
    virtual void upsenderOnResolutionDidChange(int32_t width, int32_t height);
    virtual void upsenderOnError(int32_t code);
    virtual void upsenderOnRemotControl(bool enabled);
    virtual void upSenderOnThumbnailRegistery(bool registered, RegisterSourceForThumbnailParams params);
    virtual void upSenderOnModerationControlReady(bool ready, ErrorCodes code);
    virtual void upSenderOnModerationDisplayList(int32_t sequence, std::vector<DisplayObjectsParams> displays);
    virtual void upSenderOnModerationSourceList(std::vector<SourcesNotificationParams> sources);
    virtual void upSenderOnModerationThumbnailReceived(ModerationSendThumbnailParams params, uint32_t size,
                                                       char* data);
    virtual void upSenderOnModerationWallpaperReceived(WallpaperNotificationParams params, const char* data,
                                                       uint32_t size);
    virtual void upSenderOnFileAttached(Lumacast2::FileMetaData file);

    // Ends the event thread (no event is delivered afterwards) and the client
    // loop (joined). A subclass calls it first in its destructor: neither
    // thread may reach the object while its parts go. Safe to repeat, and
    // from a handler on the event thread.
    void shutdown();

    Lumacast3::EventLooper& looper() { return looper_; }
    bool isEventThread() const { return looper_.isLooperThread(); }

protected:
    void Run() override;
    void scheduleConnect() override;
    // The thumbnail registration as the session reports it (client loop);
    // posts event 707 unless a subclass handles it there.
    virtual void thumbnailRegistration(bool registered, RegisterSourceForThumbnailParams params);

private:
    // The session handler's listener: every report becomes an event.
    class Events : public EventListener {
    public:
        explicit Events(UPClient& owner) : owner_(owner) {}
        void onConnectionStateChanged(CONNECTION_STATE state) override;
        void onShareStateChanged(SourceState state) override;
        void onSourceCompositorReady() override;
        void onResolutionChanged(int32_t width, int32_t height) override;
        void onError(int32_t code) override;
        void onThumbnailRegistery(bool registered, RegisterSourceForThumbnailParams params) override;
        void onRemoteControl(bool enabled) override;
        void onModerationControlReady(bool ready, ErrorCodes code) override;
        void onModerationSourceList(const std::vector<SourcesNotificationParams>& sources) override;
        void onModerationDisplayList(const std::vector<DisplayObjectsParams>& displays) override;
        void onModerationThumbnailReceived(ModerationSendThumbnailParams params, uint32_t size,
                                           const uint8_t* data) override;
        void onModerationWallpaperReceived(const WallpaperNotificationParams& params, const char* data,
                                           const uint32_t& size) override;
        void onFileAttached(Lumacast2::FileMetaData file) override;

    private:
        UPClient& owner_;
    };

    void pause();
    void wake();

    std::mutex clientMutex_;
    Events events_;
    std::function<void(CONNECTION_STATE)> onConnectionState_;
    std::function<void(SourceState)> onShareState_;
    std::function<void()> onCompositorReady_;
    std::function<void(int32_t, int32_t)> onResolution_;
    std::function<void(int32_t)> onError_;
    std::function<void(bool)> onRemoteControl_;
    std::function<void(bool, RegisterSourceForThumbnailParams)> onThumbnailRegistery_;
    std::function<void(bool, ErrorCodes)> onModerationControlReady_;
    std::function<void(int32_t, std::vector<DisplayObjectsParams>)> onDisplayList_;
    std::function<void(std::vector<SourcesNotificationParams>)> onSourceList_;
    std::function<void(ModerationSendThumbnailParams, uint32_t, char*)> onThumbnail_;
    std::function<void(WallpaperNotificationParams, const char*, uint32_t)> onWallpaper_;
    std::function<void(Lumacast2::FileMetaData)> onFileAttached_;
    Lumacast3::EventLooper looper_;

    // Written to end a pause early (stop, state changes).
    int wakeFd_ = -1;
    std::atomic<bool> abandon_{false};
};

} // namespace unifiedprotocol

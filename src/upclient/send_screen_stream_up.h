#pragma once
// The sending stream of the unified-protocol generation: through it the
// facade shares the screen and sound with a unified-protocol receiver, and a
// moderator places sources on the receiver's displays and hears of
// displays, sources, thumbnails, wallpapers and files. It checks and
// converts; the session handler and client behind its Lumacast2ClientUP own
// the compositor source and the media connections.
#include "sdk/screen_param.h"
#include "sdk/screen_stream_all_base.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <cstdint>
#include <string>
#include <vector>

namespace Lumacast2 {

class Lumacast2ClientUP;
class MyUnifiedClient;

class SendScreenStreamUP : public SendScreenStreamAllBase {
public:
    SendScreenStreamUP();
    ~SendScreenStreamUP() override;

    // ScreenStreamBase
    std::int32_t Stop(std::int32_t value) override;
    std::int32_t Pause() override;
    std::int32_t Resume() override;
    bool IsVideoConnected() override;
    bool IsAudioConnected() override;
    std::int32_t SendPointerNotification(PointerParamType pointer) override;
    void CloseStream() override;
    void OnStop() override;
    void OnPause() override;
    void OnResume() override;
    void OnDisconnect() override;
    void OnVideoDisconnect() override;
    void OnAudioDisconnect() override;
    void OnPointerNotification(PointerParamType pointer) override;

    // SendScreenStreamBase
    std::int32_t SetRetransmit(bool enable) override;
    std::int32_t Start(ScreenParamType* param, std::int32_t layout) override;
    std::int32_t ChangeLayout(std::int32_t layout) override;
    std::int32_t NotifyScreenParamChanged(ScreenParamType param) override;
    std::int32_t VolumeNotification(std::int32_t volume) override;
    std::int32_t SendVideo(VideoFrame* frame, std::int32_t latencyBuffer, std::int32_t waitMs) override;
    std::int32_t GetSendVideoQueueUsed() override;
    bool WaitSendVideoQueue(std::int32_t latencyBuffer, std::int32_t waitMs) override { return true; }
    std::int32_t SendAudio(AudioFrame* frame) override;
    bool OnStart(ScreenParamType* param, std::int32_t layout) override;
    bool OnRequestFullFrame() override;
    bool OnRequestChangeScreenParam(ScreenParamType param) override;
    bool OnPeerGenderChanged() override;

    // Thumbnails and remote input (the interface's other parts)
    bool IsThumbnailConnected() override;
    std::int32_t SendThumbnail(VideoFrame* frame) override;
    std::int32_t KeyboardLEDNotification(bool numLock, bool capsLock, bool scrollLock) override;

    // Moderation, thumbnails and files
    std::int32_t SendThumbnail(std::int32_t width, std::int32_t height, std::uint32_t size,
                               const std::uint8_t* data) override;
    std::int32_t AddSourceToDisplay(const std::string& sourceID, const std::string& displayID,
                                    std::int32_t positionX, std::int32_t positionY, bool fullscreen) override;
    std::int32_t RemoveSourceFromDisplay(const std::string& sourceID, const std::string& displayID) override;
    void SetThumbnailFormat(std::int32_t width, std::int32_t height, std::int32_t intervalMs,
                            std::int32_t format, const char* sourceID) override;
    std::int32_t GetAttachedFile(std::int32_t fileId, std::vector<std::uint8_t>* bytes) override;
    std::int32_t GetAttachedFileList(std::vector<FileMetaData>* files) override;
    void OnDisplayNotification(const std::vector<DisplayRecord>& displays) override;
    void OnThumbnailReceived(const std::string& sourceID, VideoFrame* frame) override;
    void OnWallpaperReceived(const std::string& displayID, VideoFrame* frame) override;
    void OnSourceNotification(const std::string& sourceID, const std::string& name,
                              std::int32_t action) override;
    void OnFileAttached(FileMetaData file) override;
    // The session's resolution event: with the source shown, the stream's
    // parameters with the new size go to OnRequestChangeScreenParam.
    void OnResolutionChanged(std::uint32_t width, std::uint32_t height) override;

    ScreenParamType GetScreenParam();

private:
    friend class Lumacast2ClientUP;

    // The owner, its call lock held, and its session client.
    struct Session {
        Lumacast2ClientUP* client = nullptr;
        std::unique_lock<std::recursive_mutex> call;
        std::shared_ptr<MyUnifiedClient> up;
    };
    // False when the stream has no client or its client no session client;
    // with record, that is recorded as the stream's error.
    bool Open(Session& session, bool record = true);

    // The data plane's codec and frame type of an SDK codec and frame type.
    static int32_t DataPlaneFormat(std::int32_t codec);
    static int32_t DataPlaneFrameType(std::int32_t codec, std::int32_t type);
    void Log(int line, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));

    std::atomic<Lumacast2ClientUP*> m_pClient{nullptr};
    std::atomic<bool> m_bStopped{false};
    std::mutex m_ParamLock;
    ScreenParamType m_ScreenParam;
};

} // namespace Lumacast2

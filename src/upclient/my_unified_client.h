#pragma once
// The session client of a Lumacast2ClientUP: it passes the session's events
// to its owner (connection and share waits, connection loss, moderation) and
// to the owner's send stream (resolution, displays, sources, thumbnails,
// wallpapers, files), converted to the SDK's records and frames.
#include "upclient/up_client.h"

#include "foundation/kt_error_handler.h"

#include <atomic>
#include <mutex>

namespace Lumacast2 {

class Lumacast2ClientUP;

class MyUnifiedClient : public unifiedprotocol::UPClient, public KTErrorHandler {
public:
    explicit MyUnifiedClient(Lumacast2ClientUP* owner);
    ~MyUnifiedClient() override;

    void upsenderOnConnectionStateChanged(unifiedprotocol::CONNECTION_STATE state) override;
    void upsenderOnShareStateChanged(unifiedprotocol::SourceState state) override;
    void upsenderOnResolutionDidChange(int32_t width, int32_t height) override;
    void upsenderOnError(int32_t code) override {}
    void upSenderOnModerationControlReady(bool ready, unifiedprotocol::ErrorCodes code) override;
    void upSenderOnModerationDisplayList(int32_t sequence,
                                         std::vector<unifiedprotocol::DisplayObjectsParams> displays) override;
    void upSenderOnModerationSourceList(std::vector<unifiedprotocol::SourcesNotificationParams> sources) override;
    void upSenderOnModerationThumbnailReceived(unifiedprotocol::ModerationSendThumbnailParams params, uint32_t size,
                                               char* data) override;
    void upSenderOnModerationWallpaperReceived(unifiedprotocol::WallpaperNotificationParams params, const char* data,
                                               uint32_t size) override;
    void upSenderOnFileAttached(FileMetaData file) override;

    bool IsThumbnailRegistered() const { return m_bThumbnailRegistered.load(); }
    // Whether this client ever tried a connection (it connects once).
    bool HasTried() const { return getConnectionState() != unifiedprotocol::DISCONNECTED || HasStarted(); }

    // The displays of a notification as the send stream gets them: source
    // geometry in pixels of its display, sources ordered by larger y first,
    // then smaller x.
    static std::vector<DisplayRecord> ToDisplayRecords(const std::vector<unifiedprotocol::DisplayObjectsParams>& in);

protected:
    void thumbnailRegistration(bool registered, unifiedprotocol::RegisterSourceForThumbnailParams params) override;

private:
    Lumacast2ClientUP* m_pOwner;
    std::atomic<bool> m_bThumbnailRegistered{false};
    std::mutex m_DisplayLock;
    int32_t m_LastDisplayNumber = 0;
};

} // namespace Lumacast2

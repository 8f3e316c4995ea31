#pragma once
// The sender's adapter of the moderation module (client role): it turns the
// session handler's commands into module calls, keeps the moderation id and
// state, keeps one reusable image buffer per thumbnail source and per
// wallpaper display, and relays the receiver's events to its delegate.
#include "unifiedprotocol/modules/moderation_module_client.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace unifiedprotocol {

class Platform;

class ModerationModuleHandler : public ModerationModuleClient::ModerationModuleClientEventListener {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void onModerationControlStateChanged(bool enabled) = 0;
        virtual void onModerationControl(bool started, int32_t code) = 0;
        virtual void onModerationDisplayList(const std::vector<DisplayObjectsParams>& displays) = 0;
        virtual void onModerationSourceList(const std::vector<SourcesNotificationParams>& sources) = 0;
        // The image stays the handler's: copy it before returning.
        virtual void onModerationThumbnailReceived(ModerationSendThumbnailParams params, uint32_t size,
                                                   const uint8_t* image) = 0;
        virtual void onModerationAddToDisplay(int32_t code) = 0;
        virtual void onModerationRemoveFromDisplay(int32_t code) = 0;
        virtual void onModerationWallpaperReceived(const WallpaperNotificationParams& params, const uint8_t* image,
                                                   const uint32_t& size) = 0;
    };

    ModerationModuleHandler(Platform* platform, ModerationModuleClient* module);
    ~ModerationModuleHandler() override;
    ModerationModuleHandler(const ModerationModuleHandler&) = delete;
    ModerationModuleHandler& operator=(const ModerationModuleHandler&) = delete;

    void startModerationReplyEvent(const StartModerationReply& reply, void* context) override;
    void stopModerationReplyEvent(const ErrorParams& reply, void* context) override;
    void addSourceToDisplayReplyEvent(const ErrorParams& reply, void* context) override;
    void removeSourceFromDisplayReplyEvent(const ErrorParams& reply, void* context) override;
    void registerSourcesForThumbnailsReplyEvent(const ErrorParams& reply, void* context) override;
    void unregisterSourcesForThumbnailsReplyEvent(const ErrorParams& reply, void* context) override;
    void displayNotificationEvent(const DisplayNotificationParams& params, void* context) override;
    void sourcesNotificationEvent(const std::vector<SourcesNotificationParams>& sources) override;
    void moderationStateNotificationEvent(const ModerationStateNotificationParams& params) override;
    void sendThumbnailRequestEvent(std::shared_ptr<ModerationModuleClient::IncomingSendThumbnail> request,
                                   uint32_t size, const uint8_t* image) override;
    void wallpaperNotificationEvent(const WallpaperNotificationParams& params, const uint8_t* image,
                                    const uint32_t& size) override;
    void moduleRemovedEvent() override;

    virtual void setDelegate(Delegate* delegate) { delegate_ = delegate; }
    bool isModerationEnabled() const { return moderationState_.load() == 0; }
    // Commands; each false when there is no module or it refused.
    bool startModerationControl(bool start);
    bool registerSourcesForThumbnails(const RegisterSourcesForThumbnailsParams& params);
    bool unregisterSourcesForThumbnails(const UnregisterSourcesForThumbnailsParams& params);
    bool addSourceToDisplay(const AddSourceToDisplayParams& params);
    bool removeSourceFromDisplay(const RemoveSourceFromDisplayParams& params);
    std::string getModerationId() const;

    // Allocations made for images so far (buffers grow, never shrink).
    size_t imageAllocations() const { return allocations_.load(); }

private:
    static constexpr size_t kMaxImageKeys = 64;
    struct ImageBuffer {
        std::unique_ptr<uint8_t[]> bytes;
        uint32_t capacity = 0;
    };
    // Copies the image into the key's buffer, growing it when too small.
    // Null when the image names a new key and kMaxImageKeys are held already:
    // the receiver chooses the keys, and each buffer may hold megabytes.
    const uint8_t* keep(std::map<std::string, ImageBuffer>& buffers, const std::string& key, const uint8_t* image,
                        uint32_t size);
    void missingDelegate(int line, const char* operation) const;
    void logError(int line, const char* operation, const ErrorParams& error) const;

    Delegate* delegate_ = nullptr;
    Platform* platform_;
    ModerationModuleClient* module_;
    std::atomic<int32_t> moderationState_{1};
    mutable std::mutex idMutex_;
    std::string moderationId_;
    std::map<std::string, ImageBuffer> wallpaperBuffers_;
    std::map<std::string, ImageBuffer> thumbnailBuffers_;
    std::mutex wallpaperMutex_;
    std::mutex thumbnailMutex_;
    std::atomic<size_t> allocations_{0};
};

} // namespace unifiedprotocol

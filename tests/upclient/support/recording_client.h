/*
 * Lets tests wait for a client's events and inspect them afterwards. The overrides run on the
 * client's event thread and append to the public lists through record(), while the test thread
 * waits on the shared condition variable. Inside a waitFor() condition the lists can be read
 * directly because the lock is already held; elsewhere a test locks the mutex itself or uses a
 * getter that copies. Nothing here clears the lists, so sizes count from the client's creation.
 */
#pragma once
// A session client that records every event it gets on its event thread, so
// tests can wait for a state or count events.
#include "upclient/up_client.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace upclienttest {

class RecordingClient : public unifiedprotocol::UPClient {
public:
    // Owns a copy of the image, so it can be kept and compared after the event has passed.
    struct Thumbnail {
        unifiedprotocol::ModerationSendThumbnailParams params;
        std::string bytes;
    };

    // Shuts the client down before the members below are destroyed, since events still write to
    // them.
    ~RecordingClient() override;

    void upsenderOnConnectionStateChanged(unifiedprotocol::CONNECTION_STATE state) override;
    void upsenderOnShareStateChanged(unifiedprotocol::SourceState state) override;
    void upsenderOnSourceCompositorReady() override;
    void upsenderOnResolutionDidChange(int32_t width, int32_t height) override;
    void upsenderOnRemotControl(bool enabled) override;
    void upSenderOnThumbnailRegistery(bool registered, unifiedprotocol::RegisterSourceForThumbnailParams params) override;
    void upSenderOnModerationControlReady(bool ready, unifiedprotocol::ErrorCodes code) override;
    void upSenderOnModerationDisplayList(int32_t sequence,
                                         std::vector<unifiedprotocol::DisplayObjectsParams> displays) override;
    void upSenderOnModerationSourceList(std::vector<unifiedprotocol::SourcesNotificationParams> sources) override;
    void upSenderOnModerationThumbnailReceived(unifiedprotocol::ModerationSendThumbnailParams params, uint32_t size,
                                               char* data) override;
    void upSenderOnModerationWallpaperReceived(unifiedprotocol::WallpaperNotificationParams params, const char* data,
                                               uint32_t size) override;
    void upSenderOnFileAttached(Lumacast2::FileMetaData file) override;

    // Waits until the recorded events satisfy the condition (checked under
    // the record's lock).
    bool waitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Also true when the state was reached earlier and has been left since, so it cannot detect a
    // second visit to the same state.
    bool waitForState(unifiedprotocol::CONNECTION_STATE state,
                      std::chrono::milliseconds limit = std::chrono::seconds(20));

    // Copies of what was recorded.
    std::vector<int> states();
    std::vector<int> shareStates();
    std::vector<std::pair<int, int>> resolutions();
    std::vector<std::string> names(); // every event's name in arrival order
    std::vector<Thumbnail> thumbnailList();

    // Guards all the lists below and the counter. Locking it again inside a waitFor() condition
    // would be undefined behaviour, typically a deadlock.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> stateLog;
    std::vector<int> shareLog;
    std::vector<std::pair<int, int>> resolutionLog;
    std::vector<std::string> nameLog;
    std::vector<Thumbnail> thumbnails;
    std::vector<std::string> wallpapers;
    std::vector<std::vector<unifiedprotocol::DisplayObjectsParams>> displayLists;
    // Parallel to displayLists: the number at an index came with the list at that index.
    std::vector<int32_t> displaySequences;
    std::vector<std::vector<unifiedprotocol::SourcesNotificationParams>> sourceLists;
    // The ready flag with its error code, stored as a plain integer.
    std::vector<std::pair<bool, int>> moderationReady;
    std::vector<bool> remoteControl;
    std::vector<Lumacast2::FileMetaData> files;
    int compositorReady = 0;

private:
    // Calls the change before it returns, which is why the callbacks may capture their parameters
    // by reference.
    void record(const std::string& name, const std::function<void()>& change);
};

} // namespace upclienttest

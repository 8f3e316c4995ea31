/*
 * Turns the client's callbacks into lists that a test can wait on and read. Each callback passes
 * through record(), which adds the event's name and its data under one mutex and then wakes the
 * waiting threads. waitFor() tests its condition under the same mutex, so a test never sees a name
 * without its data. The copying getters take that mutex too and so must not be called from inside
 * a condition.
 */
#include "upclient/support/recording_client.h"

namespace upclienttest {

using namespace unifiedprotocol;

RecordingClient::~RecordingClient()
{
    // Has to happen here: once this body ends the lists and the mutex are destroyed, and by the
    // time the base destructor runs, events no longer reach these overrides.
    shutdown();
}

void RecordingClient::record(const std::string& name, const std::function<void()>& change)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        nameLog.push_back(name);
        // Runs with the lock held, so a change must not call waitFor() or a getter; the mutex is
        // not recursive.
        change();
    }
    changed.notify_all();
}

void RecordingClient::upsenderOnConnectionStateChanged(CONNECTION_STATE state)
{
    record("state", [&] { stateLog.push_back(state); });
}

void RecordingClient::upsenderOnShareStateChanged(SourceState state)
{
    record("share", [&] { shareLog.push_back(state); });
}

void RecordingClient::upsenderOnSourceCompositorReady()
{
    record("compositorReady", [&] { ++compositorReady; });
}

void RecordingClient::upsenderOnResolutionDidChange(int32_t width, int32_t height)
{
    record("resolution", [&] { resolutionLog.emplace_back(width, height); });
}

void RecordingClient::upsenderOnRemotControl(bool enabled)
{
    record("remoteControl", [&] { remoteControl.push_back(enabled); });
}

void RecordingClient::upSenderOnThumbnailRegistery(bool, RegisterSourceForThumbnailParams)
{
    // Only the name is kept; a test can count these events but not read their parameters.
    record("thumbnailRegistery", [] {});
}

void RecordingClient::upSenderOnModerationControlReady(bool ready, ErrorCodes code)
{
    record("moderationReady", [&] { moderationReady.emplace_back(ready, static_cast<int>(code)); });
}

void RecordingClient::upSenderOnModerationDisplayList(int32_t sequence, std::vector<DisplayObjectsParams> displays)
{
    record("displayList", [&] {
        // Both lists grow in the same locked step, so entry i of one belongs to entry i of the
        // other.
        displaySequences.push_back(sequence);
        displayLists.push_back(std::move(displays));
    });
}

void RecordingClient::upSenderOnModerationSourceList(std::vector<SourcesNotificationParams> sources)
{
    record("sourceList", [&] { sourceLists.push_back(std::move(sources)); });
}

void RecordingClient::upSenderOnModerationThumbnailReceived(ModerationSendThumbnailParams params, uint32_t size,
                                                            char* data)
{
    // The explicit size keeps zero bytes inside the image, and the copy stays valid after the
    // callback's buffer is gone.
    record("thumbnail", [&] { thumbnails.push_back({params, std::string(data, size)}); });
}

void RecordingClient::upSenderOnModerationWallpaperReceived(WallpaperNotificationParams, const char* data,
                                                            uint32_t size)
{
    record("wallpaper", [&] { wallpapers.emplace_back(data, size); });
}

void RecordingClient::upSenderOnFileAttached(Lumacast2::FileMetaData file)
{
    record("file", [&] { files.push_back(file); });
}

bool RecordingClient::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex);
    // The condition is tested before any sleep, so events that came earlier count; on time-out the
    // result is the condition's last value.
    return changed.wait_for(lock, limit, condition);
}

bool RecordingClient::waitForState(CONNECTION_STATE state, std::chrono::milliseconds limit)
{
    return waitFor(
        [&] {
            // Searches the whole history, not just the latest entry: after CONNECTED and then
            // DISCONNECTED, a wait for CONNECTED still succeeds at once.
            for (int s : stateLog)
                if (s == state)
                    return true;
            return false;
        },
        limit);
}

std::vector<RecordingClient::Thumbnail> RecordingClient::thumbnailList()
{
    std::lock_guard<std::mutex> lock(mutex);
    return thumbnails;
}

std::vector<int> RecordingClient::states()
{
    std::lock_guard<std::mutex> lock(mutex);
    return stateLog;
}

std::vector<int> RecordingClient::shareStates()
{
    std::lock_guard<std::mutex> lock(mutex);
    return shareLog;
}

std::vector<std::pair<int, int>> RecordingClient::resolutions()
{
    std::lock_guard<std::mutex> lock(mutex);
    return resolutionLog;
}

std::vector<std::string> RecordingClient::names()
{
    std::lock_guard<std::mutex> lock(mutex);
    return nameLog;
}

} // namespace upclienttest

/*
 * Translates the events of one protocol session into calls on the owning client and on the send
 * stream bound to it. Connection and share changes wake the owner's waits, and moderation changes
 * go to its callback. Resolution, display, source, image and file events look up the stream under
 * the owner's m_StreamLock and keep that lock during the stream's call, so the lookup and the use
 * see the same stream; with no stream bound they are dropped.
 */
#include "upclient/my_unified_client.h"

#include "upclient/lumacast2_client_up.h"
#include "upclient/send_screen_stream_up.h"

#include "foundation/logger.h"
#include "unifiedprotocol/engine/error_codes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Lumacast2 {

using namespace unifiedprotocol;

#define SESSION_LOG(level, ...) GetLog()->Print(__FILE__, __LINE__, level, __VA_ARGS__)

// The owner is held as a plain pointer and used without a null check, so it must outlive every
// event of this client.
MyUnifiedClient::MyUnifiedClient(Lumacast2ClientUP* owner) : m_pOwner(owner) {}

// The shutdown has to happen in this destructor: once the base class's one runs, the overrides and
// members of this class are already gone, and an event could no longer reach them.
MyUnifiedClient::~MyUnifiedClient()
{
    // Neither thread may reach this object while it goes.
    shutdown();
}

// The argument is ignored; the current and previous states are read from the client itself. Every
// change wakes the owner's waiters, while CONNECTING to DISCONNECTED does no more than that.
void MyUnifiedClient::upsenderOnConnectionStateChanged(CONNECTION_STATE)
{
    m_pOwner->NotifyConnection();
    // A connection that fails while it is being made is reported by Connect
    // only. The owner may end this client in its callback: nothing of this
    // object is used after it.
    if (getConnectionState() == DISCONNECTED && getPreviousConnectionState() != CONNECTING)
        m_pOwner->OnConnectClose();
}

void MyUnifiedClient::upsenderOnShareStateChanged(SourceState state)
{
    // Stored before the wake-up, so that a waiter that wakes finds the new state.
    m_pOwner->m_LastShareState = state;
    m_pOwner->NotifyShare();
}

void MyUnifiedClient::upsenderOnResolutionDidChange(int32_t width, int32_t height)
{
    // The mutex is recursive, so the stream may call back into code that takes it again on this
    // thread.
    std::lock_guard<std::recursive_mutex> lock(m_pOwner->m_StreamLock);
    if (SendScreenStreamUP* stream = m_pOwner->CurrentStream())
        stream->OnResolutionChanged(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

void MyUnifiedClient::upSenderOnModerationControlReady(bool ready, ErrorCodes code)
{
    // With an error the ready flag is not passed on, and the owner hears nothing of the event.
    if (code != 0) {
        SESSION_LOG(Logger::LEVEL_WARN, "%s error: %s", __func__, errorCodeToString(code).c_str());
        return;
    }
    m_pOwner->OnModerationStateChanged(ready);
}

namespace {

// A relative position or size of the receiver's in pixels of a display. The
// numbers come from the receiver: what no pixel count can hold is clamped,
// and what is no number at all counts as 0 (a plain conversion of either
// would be undefined).
int32_t pixels(double relative, int32_t extent)
{
    const double value = relative * static_cast<double>(extent);
    // Must come before the range checks: both comparisons are false for NaN, which would then
    // reach the cast.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    // The fraction is cut off towards zero: 0.5 of 1920 gives 960, and 0.3335 of 1000 gives 333.
    return static_cast<int32_t>(value);
}

} // namespace

// The display's own position and size are copied unchanged; only its sources are scaled. On a 1920
// by 1080 display, a source at 0.5, 0 with size 0.5 by 1 becomes x 960, y 0, width 960, height
// 1080.
std::vector<DisplayRecord> MyUnifiedClient::ToDisplayRecords(const std::vector<DisplayObjectsParams>& in)
{
    std::vector<DisplayRecord> out;
    for (const DisplayObjectsParams& display : in) {
        DisplayRecord record;
        record.displayID = display.displayID;
        record.name = display.name;
        record.positionX = display.positionX;
        record.positionY = display.positionY;
        record.width = display.width;
        record.height = display.height;
        for (const DisplaySourceParams& source : display.sources) {
            DisplaySourceRecord s;
            s.moderationSourceID = source.moderationSourceID;
            s.x = pixels(source.positionX, display.width);
            s.y = pixels(source.positionY, display.height);
            s.width = pixels(source.width, display.width);
            s.height = pixels(source.height, display.height);
            s.animationType = source.animationType;
            s.animationTime = source.animationTime;
            record.sources.push_back(s);
        }
        // Sources at (960,0), (0,540), (0,0) come out as (0,540), (0,0), (960,0); those at equal
        // positions keep the receiver's order. Comparing the converted integers keeps the ordering
        // consistent, which NaN values would break.
        std::stable_sort(record.sources.begin(), record.sources.end(),
                         [](const DisplaySourceRecord& a, const DisplaySourceRecord& b) {
                             return a.y != b.y ? a.y > b.y : a.x < b.x;
                         });
        out.push_back(std::move(record));
    }
    return out;
}

void MyUnifiedClient::upSenderOnModerationDisplayList(int32_t sequence, std::vector<DisplayObjectsParams> displays)
{
    {
        std::lock_guard<std::mutex> lock(m_DisplayLock);
        // Only older numbers are skipped: after 5, a 4 is dropped but another 5 passes. The start
        // value 0 means that negative numbers are dropped too. The number is recorded even when no
        // stream is bound, and this lock is released before the stream lock is taken.
        if (sequence < m_LastDisplayNumber) {
            SESSION_LOG(Logger::LEVEL_DEBUG, "%s:%d, Skip display notification:%d (current:%d).", __func__, __LINE__,
                        static_cast<int>(sequence), static_cast<int>(m_LastDisplayNumber));
            return;
        }
        m_LastDisplayNumber = sequence;
    }
    const std::vector<DisplayRecord> records = ToDisplayRecords(displays);
    std::lock_guard<std::recursive_mutex> lock(m_pOwner->m_StreamLock);
    if (SendScreenStreamUP* stream = m_pOwner->CurrentStream())
        stream->OnDisplayNotification(records);
}

void MyUnifiedClient::upSenderOnModerationSourceList(std::vector<SourcesNotificationParams> sources)
{
    std::lock_guard<std::recursive_mutex> lock(m_pOwner->m_StreamLock);
    SendScreenStreamUP* stream = m_pOwner->CurrentStream();
    if (!stream)
        return;
    for (const SourcesNotificationParams& source : sources) {
        const int32_t action = static_cast<int32_t>(source.action);
        // An action outside 1 to 3 is reported as 0; the source itself is still delivered.
        stream->OnSourceNotification(source.moderationSourceID, source.name,
                                     action >= 1 && action <= 3 ? action : 0);
    }
}

namespace {

// A frame over an image the event owns (valid for the handler's call).
VideoFrame imageFrame(const char* data, uint32_t size, uint32_t width, uint32_t height)
{
    // The frame is typed as a thumbnail for wallpapers too, and its codec is left for the caller
    // to set.
    VideoFrame frame;
    frame.SetData(data);
    frame.SetSize(size);
    frame.SetWidth(static_cast<int32_t>(width));
    frame.SetHeight(static_cast<int32_t>(height));
    frame.SetTimestamp(0);
    frame.SetType(kFrameTypeThumbnail);
    return frame;
}

// The SDK codec of an image's MIME type: 4 JPEG, 100 PNG, else 0.
int32_t imageCodec(MimeType type)
{
    switch (type) {
    case MIME_IMAGE_JPG: return static_cast<int32_t>(kVideoCodecJpeg);
    case MIME_IMAGE_PNG: return 100;
    default: return 0;
    }
}

} // namespace

void MyUnifiedClient::upSenderOnModerationThumbnailReceived(ModerationSendThumbnailParams params, uint32_t size,
                                                            char* data)
{
    VideoFrame frame = imageFrame(data, size, params.horResolution, params.verResolution);
    frame.SetCodec(imageCodec(params.mimeType));
    // An unknown format is logged, yet the frame still goes to the stream with codec 0, so the
    // stream must expect that value.
    if (frame.GetCodec() == 0)
        SESSION_LOG(Logger::LEVEL_WARN, "Thumbnail format unknown.");
    std::lock_guard<std::recursive_mutex> lock(m_pOwner->m_StreamLock);
    if (SendScreenStreamUP* stream = m_pOwner->CurrentStream())
        stream->OnThumbnailReceived(params.moderationSourceID, &frame);
}

void MyUnifiedClient::upSenderOnModerationWallpaperReceived(WallpaperNotificationParams params, const char* data,
                                                            uint32_t size)
{
    VideoFrame frame = imageFrame(data, size, params.horResolution, params.verResolution);
    frame.SetCodec(imageCodec(params.mimeType));
    // MIME_ANY also yields codec 0, but it is logged at debug level and not as a warning. The
    // frame is delivered either way.
    if (params.mimeType == MIME_ANY)
        SESSION_LOG(Logger::LEVEL_DEBUG, "Wallpaper format is ANY.");
    else if (frame.GetCodec() == 0)
        SESSION_LOG(Logger::LEVEL_WARN, "Wallpaper format unknown.");
    std::lock_guard<std::recursive_mutex> lock(m_pOwner->m_StreamLock);
    if (SendScreenStreamUP* stream = m_pOwner->CurrentStream())
        stream->OnWallpaperReceived(params.displayID, &frame);
}

void MyUnifiedClient::upSenderOnFileAttached(FileMetaData file)
{
    std::lock_guard<std::recursive_mutex> lock(m_pOwner->m_StreamLock);
    if (SendScreenStreamUP* stream = m_pOwner->CurrentStream())
        stream->OnFileAttached(file);
}

void MyUnifiedClient::thumbnailRegistration(bool registered, RegisterSourceForThumbnailParams params)
{
    // Handled here on the client loop, not through the event thread.
    m_bThumbnailRegistered = registered;
    m_pOwner->OnThumbnailRegistered(registered, static_cast<int32_t>(params.horResolution),
                                    static_cast<int32_t>(params.verResolution),
                                    static_cast<int32_t>(params.timeInterval));
}

} // namespace Lumacast2

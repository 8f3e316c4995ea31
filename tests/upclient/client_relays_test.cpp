// What the generation client hands its open send stream from the session's
// events: display lists as records in the display's pixels (hostile
// geometry included), source actions, thumbnails and wallpapers with their
// codecs, attached files, the thumbnail format, the resolution change while
// the source shows, and the moderation placements' time-out.
#include "upclient/lumacast2_client_up.h"
#include "upclient/my_unified_client.h"
#include "upclient/send_screen_stream_up.h"
#include "upclient/support/receiver_pki.h"
#include "upclient/support/session_kit.h"

#include "sdk/video_frame.h"
#include "support/readiness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

using namespace Lumacast2;
using namespace unifiedprotocol;
using namespace upclienttest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A send stream that keeps what the client relays to it.
class RecordingStream : public SendScreenStreamUP {
public:
    // A copy of one relayed frame, so a test can look at it after the callback has returned
    // without keeping the frame pointer. Codec and type start at -1 because 0 is itself an
    // expected codec: a field that was never filled must not pass for a relayed 0.
    struct Image {
        std::string id;
        std::string bytes;
        int32_t width = 0;
        int32_t height = 0;
        int32_t codec = -1;
        int32_t type = -1;
    };
    // The action starts at -1 for the same reason: 0 is what the tests expect for actions outside
    // share, unshare and disconnect.
    struct Source {
        std::string id;
        std::string name;
        int32_t action = -1;
    };

    // Closing here, and not in a base destructor, ends the relays while the overrides, the mutex
    // and the lists still exist. The tests declare the client before the stream, so the stream is
    // destroyed first and closes while its client is alive.
    ~RecordingStream() override { CloseStream(); }

    void OnDisplayNotification(const std::vector<DisplayRecord>& list) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        displays.push_back(list);
    }
    void OnSourceNotification(const std::string& id, const std::string& name, std::int32_t action) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        sources.push_back({id, name, action});
    }
    void OnThumbnailReceived(const std::string& id, VideoFrame* frame) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        thumbnails.push_back(image(id, frame));
    }
    void OnWallpaperReceived(const std::string& id, VideoFrame* frame) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        wallpapers.push_back(image(id, frame));
    }
    void OnFileAttached(FileMetaData file) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        files.push_back(file);
    }
    bool OnRequestChangeScreenParam(ScreenParamType param) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        changes.push_back(param);
        // The request is only recorded and answered with false; nothing here applies the new
        // parameters, so a test judges just what was asked for.
        return false;
    }

    // Guards the lists below, which relays fill from whichever thread makes them. Tests that call
    // the session's methods directly get the relay on their own thread and read without it; the
    // resolution test must lock, because grants arrive on the event thread.
    std::mutex mutex;
    // One entry for each notification relayed, so its size also shows whether one was dropped or
    // skipped.
    std::vector<std::vector<DisplayRecord>> displays;
    std::vector<Source> sources;
    std::vector<Image> thumbnails;
    std::vector<Image> wallpapers;
    std::vector<FileMetaData> files;
    std::vector<ScreenParamType> changes;

private:
    // Needs a frame that is not null. The bytes are taken by size and not up to a terminator, so
    // image data with zero bytes in it stays whole.
    static Image image(const std::string& id, VideoFrame* frame)
    {
        Image out;
        out.id = id;
        out.bytes.assign(static_cast<const char*>(frame->GetData()), frame->GetSize());
        out.width = frame->GetWidth();
        out.height = frame->GetHeight();
        out.codec = frame->GetCodec();
        out.type = frame->GetType();
        return out;
    }
};

// Position and size are fractions of the display, not pixels: x = 0.5 on a display 1920 wide means
// pixel 960. The animation values are fixed so that the test can check they pass through
// unchanged.
DisplaySourceParams source(const std::string& id, double x, double y, double width, double height)
{
    DisplaySourceParams s;
    s.moderationSourceID = id;
    s.positionX = x;
    s.positionY = y;
    s.width = width;
    s.height = height;
    s.animationType = "fade";
    s.animationTime = 250;
    return s;
}

// Unlike its sources, the display itself is given in whole pixels. Its position is always (10,
// 20), which the first test expects back as it is.
DisplayObjectsParams display(const std::string& id, int32_t width, int32_t height,
                             std::vector<DisplaySourceParams> sources)
{
    DisplayObjectsParams d;
    d.displayID = id;
    d.name = "Display " + id;
    d.positionX = 10;
    d.positionY = 20;
    d.width = width;
    d.height = height;
    d.sources = std::move(sources);
    return d;
}

} // namespace

// The session's methods are called directly and nothing connects, so this covers only the step
// from a notification to the stream's records. The first number passed is what decides whether a
// notification is older: 6 is taken, 5 is then skipped, 7 is taken again.
TEST(GenerationClientRelays, DisplayListsBecomeRecordsInTheDisplaysPixels)
{
    Lumacast2ClientUP client;
    RecordingStream stream;
    std::shared_ptr<MyUnifiedClient> session = client.GetSessionClient();
    // Nothing open yet: the notification is dropped.
    session->upSenderOnModerationDisplayList(1, {display("d0", 100, 100, {})});
    ASSERT_EQ(client.OpenStream(&stream, 1, true, true), 0);

    session->upSenderOnModerationDisplayList(
        6, {display("d1", 1920, 1080,
                    {source("low-right", 0.5, 0.5, 0.5, 0.5), source("top", 0.25, 0.1, 0.5, 0.25),
                     source("low-left", 0.0, 0.5, 0.5, 0.5)}),
            display("d2", 1280, 720, {})});
    // An older notification after a newer one is skipped.
    session->upSenderOnModerationDisplayList(5, {display("stale", 1, 1, {})});
    // One entry shows that neither the list sent before the stream was open nor the stale one got
    // through. It is an ASSERT because the lines below index into the list.
    ASSERT_EQ(stream.displays.size(), 1u);
    const std::vector<DisplayRecord>& list = stream.displays[0];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].displayID, "d1");
    EXPECT_EQ(list[0].name, "Display d1");
    EXPECT_EQ(list[0].positionX, 10);
    EXPECT_EQ(list[0].positionY, 20);
    EXPECT_EQ(list[0].width, 1920);
    EXPECT_EQ(list[0].height, 1080);
    EXPECT_TRUE(list[1].sources.empty());
    // Each value is the fraction times the display's width or height. For "top" on 1920 x 1080: x
    // = 0.25 * 1920 = 480, y = 0.1 * 1080 = 108, width = 0.5 * 1920 = 960, height = 0.25 * 1080 =
    // 270. The sources were sent in another order than this one, so the sorting is tested as well.
    struct Expected {
        const char* id;
        int32_t x, y, width, height;
    };
    // Larger y first; for equal y, smaller x first.
    const Expected expected[] = {{"low-left", 0, 540, 960, 540},
                                 {"low-right", 960, 540, 960, 540},
                                 {"top", 480, 108, 960, 270}};
    ASSERT_EQ(list[0].sources.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].id);
        const DisplaySourceRecord& s = list[0].sources[i];
        EXPECT_EQ(s.moderationSourceID, expected[i].id);
        EXPECT_EQ(s.reserved, "");
        EXPECT_EQ(s.x, expected[i].x);
        EXPECT_EQ(s.y, expected[i].y);
        EXPECT_EQ(s.width, expected[i].width);
        EXPECT_EQ(s.height, expected[i].height);
        EXPECT_EQ(s.animationType, "fade");
        EXPECT_EQ(s.animationTime, 250);
    }

    // The receiver's numbers are hostile input: geometry beyond what a pixel
    // count holds is clamped, and a position that is no number is 0.
    const double huge = 1e300;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // "wide" has harmless-looking fractions that overflow only after scaling: 2.0 * 2000000000 is
    // 4000000000 and 1.5 * 2000000000 is 3000000000, both above the int32 maximum of 2147483647.
    // C++ leaves converting such a double to int32 undefined, and NaN likewise, so the bounds have
    // to be applied before the conversion.
    session->upSenderOnModerationDisplayList(
        7, {display("d3", 2000000000, 1000, {source("wild", huge, -huge, nan, inf), source("wide", 2.0, 0, 1.5, 0)})});
    ASSERT_EQ(stream.displays.size(), 2u);
    const std::vector<DisplaySourceRecord>& wild = stream.displays[1][0].sources;
    ASSERT_EQ(wild.size(), 2u);
    constexpr int32_t most = std::numeric_limits<int32_t>::max();
    constexpr int32_t least = std::numeric_limits<int32_t>::min();
    // The order changes here too: "wide" has y = 0 and "wild" has y clamped to the minimum, so
    // "wide" comes first although it was sent second.
    EXPECT_EQ(wild[0].moderationSourceID, "wide");
    EXPECT_EQ(wild[0].x, most);
    EXPECT_EQ(wild[0].y, 0);
    EXPECT_EQ(wild[0].width, most);
    EXPECT_EQ(wild[1].moderationSourceID, "wild");
    EXPECT_EQ(wild[1].x, most);
    EXPECT_EQ(wild[1].y, least);
    // The zero rule holds for sizes as well as positions: this width was NaN. The infinite height
    // below is clamped like any other value that is too large.
    EXPECT_EQ(wild[1].width, 0);
    EXPECT_EQ(wild[1].height, most);
}

TEST(GenerationClientRelays, SourcesImagesAndFilesReachTheOpenStream)
{
    Lumacast2ClientUP client;
    RecordingStream stream;
    ASSERT_EQ(client.OpenStream(&stream, 1, true, true), 0);
    std::shared_ptr<MyUnifiedClient> session = client.GetSessionClient();

    // Source actions: share 1, unshare 2, disconnect 3, anything else 0.
    std::vector<SourcesNotificationParams> list;
    for (int action : {1, 2, 3, 0, 7}) {
        SourcesNotificationParams s;
        s.moderationSourceID = "s" + std::to_string(action);
        s.name = "Sender " + std::to_string(action);
        s.action = static_cast<ModerationAction>(action);
        list.push_back(s);
    }
    session->upSenderOnModerationSourceList(list);
    ASSERT_EQ(stream.sources.size(), 5u);
    // Matched to the list by position. The last entry was sent as 7 and arrives as 0, while its id
    // "s7" and its name keep the number, so only the action is translated.
    const int32_t actions[] = {1, 2, 3, 0, 0};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(stream.sources[i].id, list[i].moderationSourceID);
        EXPECT_EQ(stream.sources[i].name, list[i].name);
        EXPECT_EQ(stream.sources[i].action, actions[i]);
    }

    // Images: JPEG is codec 4, PNG 100, any other type 0; the bytes, size and
    // resolution as received, a thumbnail frame.
    struct Case {
        MimeType mime;
        int32_t codec;
    };
    const Case cases[] = {{MIME_IMAGE_JPG, 4}, {MIME_IMAGE_PNG, 100}, {MIME_ANY, 0}, {static_cast<MimeType>(9), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mime));
        // The type's number is part of the bytes, so each round sends different content and an
        // image left over from an earlier round cannot match.
        std::string bytes = "image " + std::to_string(c.mime);
        ModerationSendThumbnailParams thumbnail;
        thumbnail.moderationSourceID = "src";
        thumbnail.horResolution = 320;
        thumbnail.verResolution = 180;
        thumbnail.mimeType = c.mime;
        // The two image calls take their arguments in opposite order: size then pointer here,
        // pointer then size for the wallpaper below.
        session->upSenderOnModerationThumbnailReceived(thumbnail, static_cast<uint32_t>(bytes.size()), &bytes[0]);
        WallpaperNotificationParams wallpaper;
        wallpaper.displayID = "wall";
        wallpaper.horResolution = 1280;
        wallpaper.verResolution = 720;
        wallpaper.mimeType = c.mime;
        session->upSenderOnModerationWallpaperReceived(wallpaper, bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Checked before back() is used, which is undefined on an empty vector.
        ASSERT_FALSE(stream.thumbnails.empty());
        ASSERT_FALSE(stream.wallpapers.empty());
        const RecordingStream::Image& t = stream.thumbnails.back();
        EXPECT_EQ(t.id, "src");
        EXPECT_EQ(t.bytes, bytes);
        EXPECT_EQ(t.width, 320);
        EXPECT_EQ(t.height, 180);
        EXPECT_EQ(t.codec, c.codec);
        EXPECT_EQ(t.type, kFrameTypeThumbnail);
        const RecordingStream::Image& w = stream.wallpapers.back();
        EXPECT_EQ(w.id, "wall");
        EXPECT_EQ(w.bytes, bytes);
        EXPECT_EQ(w.width, 1280);
        EXPECT_EQ(w.height, 720);
        EXPECT_EQ(w.codec, c.codec);
    }

    FileMetaData file;
    file.id = 3;
    file.name = "minutes.pdf";
    file.description = "the minutes";
    session->upSenderOnFileAttached(file);
    ASSERT_EQ(stream.files.size(), 1u);
    EXPECT_EQ(stream.files[0].id, 3);
    EXPECT_EQ(stream.files[0].name, "minutes.pdf");
    EXPECT_EQ(stream.files[0].description, "the minutes");

    // A closed stream hears nothing more.
    stream.CloseStream();
    session->upSenderOnModerationSourceList(list);
    session->upSenderOnFileAttached(file);
    // The same calls as before leave the counts alone; had they been relayed, there would be 10
    // sources and 2 files. The destructor then closes the stream a second time, so CloseStream has
    // to bear being repeated.
    EXPECT_EQ(stream.sources.size(), 5u);
    EXPECT_EQ(stream.files.size(), 1u);
}

TEST(GenerationClientRelays, ThumbnailFormatTakesJpegPngOrJpegInstead)
{
    Lumacast2ClientUP client;
    RecordingStream stream;
    std::shared_ptr<MyUnifiedClient> session = client.GetSessionClient();
    // Not opened: the session's format stays as it was.
    const ModerationThumbnailSourceParams initial = session->getThumbnailFormat();
    // If this call reached the session, the width compared below would read 1.
    stream.SetThumbnailFormat(1, 1, 1, 100, nullptr);
    EXPECT_EQ(session->getThumbnailFormat().horResolution, initial.horResolution);
    ASSERT_EQ(client.OpenStream(&stream, 1, true, true), 0);
    struct Case {
        int32_t format;
        MimeType mime;
    };
    // The order matters: the unknown format 7 follows PNG, so its JPEG result cannot be left over
    // from the round before. The widths differ too (484, 580, 487), which shows that each call
    // took effect.
    for (const Case& c : {Case{4, MIME_IMAGE_JPG}, Case{100, MIME_IMAGE_PNG}, Case{7, MIME_IMAGE_JPG}}) {
        SCOPED_TRACE(c.format);
        stream.SetThumbnailFormat(480 + c.format, 270, 750, c.format, nullptr);
        const ModerationThumbnailSourceParams format = session->getThumbnailFormat();
        EXPECT_EQ(format.moderationSourceID, "");
        EXPECT_EQ(format.horResolution, 480 + c.format);
        EXPECT_EQ(format.verResolution, 270);
        EXPECT_EQ(format.timeInterval, 750);
        EXPECT_EQ(format.mimeType, c.mime);
    }
}

// Against the test receiver: a second Start with another size while the
// source shows is granted that size, which reaches the stream as a request
// to change its parameters (the rest of them as started). The first
// Start's grant comes while the source is being shown: whether it is seen
// before or after depends on the event thread, so it may come as a request
// too, but only with the size that Start returned.
TEST(GenerationClientRelays, ResolutionGrantedWhileShownBecomesAChangeRequest)
{
    TestReceiver receiver;
    ASSERT_TRUE(receiver.started()) << receiver.error();
    receiverPki();
    Lumacast2ClientUP client;
    // Set before Connect, which has to reach the test receiver's own port.
    client.SetControlPort(receiver.port());
    ASSERT_EQ(client.Connect("127.0.0.1", 0, 5), 0) << receiver.log();
    RecordingStream stream;
    ASSERT_EQ(client.OpenStream(&stream, 1, true, true), 0);
    ScreenParamType param = DefaultScreenParam();
    param.AudioParam = AudioParamType(kAudioCodecPcm, 22050, 1, 16);
    ASSERT_EQ(stream.Start(&param, LAYOUT_ACTION_AUTO), 0) << receiver.log();
    // The second Start must meet a source that is being shown, so the test waits until the
    // receiver has recorded the setup.
    ASSERT_TRUE(receiver.waitFor("setupSource")) << receiver.log();

    ScreenParamType smaller = param;
    smaller.VideoParam.usWidth = 1280;
    smaller.VideoParam.usHeight = 720;
    ASSERT_EQ(stream.Start(&smaller, LAYOUT_ACTION_AUTO), 0) << receiver.log();
    auto changedTo = [](const ScreenParamType& change, int width, int height) {
        return change.VideoParam.usWidth == width && change.VideoParam.usHeight == height;
    };
    // The predicate locks the mutex for each look and releases it between looks; held throughout,
    // it would keep the event thread from recording the change. It looks at the last entry because
    // the first Start's grant may be recorded ahead of it.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(stream.mutex);
            return !stream.changes.empty() && changedTo(stream.changes.back(), 1280, 720);
        },
        10s))
        << receiver.log();
    // Taken only now, since the predicate above locks the same mutex and std::mutex cannot be
    // locked twice by one thread.
    std::lock_guard<std::mutex> lock(stream.mutex);
    // Built from the first Start's parameters with only the size replaced, so the comparison also
    // catches any other field that changed.
    ScreenParamType expected = param;
    expected.VideoParam.usWidth = 1280;
    expected.VideoParam.usHeight = 720;
    EXPECT_TRUE(stream.changes.back() == expected);
    // Covers all entries but the last. Writing i + 1 < size avoids size() - 1, which would wrap
    // around on an empty list.
    for (size_t i = 0; i + 1 < stream.changes.size(); ++i)
        EXPECT_TRUE(changedTo(stream.changes[i], param.VideoParam.usWidth, param.VideoParam.usHeight)) << i;
    client.Disconnect();
}

// A placement of a source moderation never reported as shared sends nothing
// and answers 1000 once the reply wait (10 s unless set) has passed.
TEST(GenerationClientRelays, PlacementOfAnUnknownSourceAnswers1000AfterTheReplyWait)
{
    TestReceiver receiver({"--version", "1.1"});
    ASSERT_TRUE(receiver.started()) << receiver.error();
    receiverPki();
    Lumacast2ClientUP client;
    client.SetControlPort(receiver.port());
    ASSERT_EQ(client.Connect("127.0.0.1", 0, 5), 0) << receiver.log();
    RecordingStream stream;
    // A stream that is not open answers with another code, so the 1000 below belongs to the open
    // stream's wait.
    EXPECT_EQ(stream.AddSourceToDisplay("nobody", "display", 0, 0, true), -6527004) << "not opened";
    ASSERT_EQ(client.OpenStream(&stream, 1, true, true), 0);
    // A steady clock, so that a change of the system time cannot falsify the wait. Only the lower
    // bound is checked, as a slow machine may take longer.
    const auto start = Clock::now();
    EXPECT_EQ(stream.AddSourceToDisplay("nobody", "display", 0, 0, true), 1000);
    EXPECT_GE(Clock::now() - start, 10s);
    // Takes effect for a stream that is already open: the removal below waits 300 ms instead of
    // the default.
    client.SetReplyWait(300ms);
    const auto again = Clock::now();
    EXPECT_EQ(stream.RemoveSourceFromDisplay("nobody", "display"), 1000);
    EXPECT_GE(Clock::now() - again, 300ms);
    // Checked after both waits, which gave a message sent by mistake time to show up at the
    // receiver.
    EXPECT_TRUE(receiver.events("addSourceToDisplay").empty()) << receiver.log();
    EXPECT_TRUE(receiver.events("removeSourceFromDisplay").empty()) << receiver.log();
    client.Disconnect();
}

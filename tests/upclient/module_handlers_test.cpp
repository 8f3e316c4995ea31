// The resource, moderation and base-module adapters fed directly as their
// modules would feed them: hostile segment tables of a pushed file (under
// ASan), the exact 9,999,999-byte limit, the reuse of moderation image
// buffers, one base unit per session, and the receiver's compositor requests
// a sender cannot serve refused rather than left waiting.
#include "platform/debug_output.h"
#include "upclient/base_protocol_handler.h"
#include "upclient/c_base_platform.h"
#include "upclient/compositor_protocol_handler.h"
#include "upclient/moderation_module_handler.h"
#include "upclient/resource_protocol_handler.h"

#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/support/compositor_test_kit.h"
#include "unifiedprotocol/support/resource_test_kit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace unifiedprotocol;

namespace {

struct ReceivedFiles : ResourceProtocolHandler::Delegate {
    void onResourceModuleReadyToSend() override {}
    void onResourceModuleReadyToShow(std::string) override {}
    void onResourceReceived(std::string id, const uint8_t* data, uint32_t size) override
    {
        // The bytes are copied during the call, so later checks do not depend on how long the
        // handler keeps its buffer.
        files.emplace_back(id, std::string(reinterpret_cast<const char*>(data), size));
    }
    std::vector<std::pair<std::string, std::string>> files;
};

// A segment as the peer announces it. Neither number has to fit the file, which is what the
// hostile tables make use of.
struct Segment {
    uint32_t offset;
    uint32_t length;
};

// Offers a file of totalSize and feeds it the segments; the bytes are a
// pattern that tells positions apart.
struct Push {
    bool accepted = false;
    ErrorCodes code = ERR_INVALID;
};

// Multiplies the position, lets the product wrap at 32 bits and keeps the top byte: position 1
// gives 0x9E, and position 2 wraps to 0x3C6EF362 and gives 0x3C. Shifted or swapped segments
// therefore show up in a comparison, which a constant fill would hide.
std::string pattern(uint32_t size)
{
    std::string bytes(size, '\0');
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 24);
    return bytes;
}

// Plays the part of the module: it offers the file, and feeds the segments in the order of the
// table only if the handler accepts. Expected failures are returned to the test and not asserted
// here.
Push push(ResourceProtocolHandler& handler, const std::string& id, uint32_t totalSize,
          const std::vector<Segment>& segments, const std::string& bytes)
{
    Resource resource;
    resource.resourceID = id;
    resource.mimeType = "any";
    resource.totalSize = totalSize;
    Push result;
    bool deliver = false;
    std::string message;
    // The values start out opposite to what the handler should write. A refusal has to turn
    // accepted to false and replace the code, and an acceptance has to turn deliver to true, so an
    // untouched value cannot pass for an answer.
    result.code = ERR_INVALID;
    result.accepted = true;
    handler.addResourceRequestEvent(&resource, totalSize, result.accepted, deliver, result.code, message);
    if (!result.accepted)
        return result;
    EXPECT_TRUE(deliver);
    uint32_t n = 0;
    for (const Segment& s : segments) {
        // Segments are numbered from 1, so the last one carries the same number as the total
        // count.
        ++n;
        // The data behind the pointer is only as long as the segment says.
        const std::string piece = s.offset < bytes.size() ? bytes.substr(s.offset, s.length) : std::string();
        // The copy is cut to exactly the announced length, so that ASan notices a read past it.
        // Where the file has fewer bytes, zeros fill the rest: 600 bytes at offset 600 of a
        // 1000-byte file are 400 real ones and 200 zeros. A start beyond the file gives zeros
        // alone, because substr would throw there.
        std::string copy = piece;
        copy.resize(s.length);
        handler.segmentReceivedEvent(&resource, totalSize, static_cast<uint32_t>(segments.size()), n,
                                     reinterpret_cast<const uint8_t*>(copy.data()), s.length, s.offset);
    }
    return result;
}

// The last segment takes what is left: 2500 cut by 1000 gives 1000, 1000 and 500. A total of zero
// gives an empty list. The size must not be zero, or the offset would never advance.
std::vector<Segment> evenSegments(uint32_t total, uint32_t size)
{
    std::vector<Segment> out;
    for (uint32_t offset = 0; offset < total; offset += size)
        out.push_back({offset, std::min(size, total - offset)});
    return out;
}

} // namespace

TEST(ResourceProtocolHandler, FileOfExactlyTheBufferSizeArrivesIntact)
{
    CBasePlatform platform;
    ReceivedFiles files;
    // The module pointers may be null here because the events are called directly and the handler
    // has nothing to send.
    ResourceProtocolHandler handler(&platform, nullptr, nullptr);
    handler.setDelegate(&files);
    // Constructing the handler does not yet set up the large receive buffer.
    EXPECT_FALSE(handler.hasReceiveBuffer());
    const uint32_t total = 9999999; // nine segments of 1,048,576 and one of 562,815
    const std::string bytes = pattern(total);
    const std::vector<Segment> segments = evenSegments(total, 1048576);
    ASSERT_EQ(segments.size(), 10u);
    ASSERT_EQ(segments.back().length, 562815u);
    testing::internal::CaptureStdout();
    const Push result = push(handler, "file-1", total, segments, bytes);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(result.accepted);
    ASSERT_EQ(files.files.size(), 1u);
    EXPECT_EQ(files.files[0].first, "file-1");
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of ten million
    // bytes.
    EXPECT_TRUE(files.files[0].second == bytes);
}

TEST(ResourceProtocolHandler, HostileSegmentTablesNeverReachTheDelegate)
{
    // The two outcomes are separate. The offer is judged by its size alone, so a bad table can
    // still be accepted at first; delivered then says how many files came out in the end.
    struct Case {
        const char* name;
        uint32_t total;
        std::vector<Segment> segments;
        bool accepted;
        size_t delivered;
    };
    const uint32_t mib = 1048576;
    // Some tables aim at particular shortcuts. In the repeated segment, the first two lengths add
    // up to the full 2000 although the second half is missing. In the offset case, 0xFFFFFC18 +
    // 1000 is exactly 2^32, so a 32-bit sum wraps to 0 and seems to lie inside the file. The
    // zero-length case reaches segment 2 of 2 with 0 of 10 bytes.
    const std::vector<Case> cases{
        {"one byte over the buffer", 10000000, {{0, mib}}, false, 0},
        {"largest size the peer can name", 0xFFFFFFFFu, {{0, 16}}, false, 0},
        {"first segment longer than the file", 100, {{0, 200}}, true, 0},
        {"segment past the announced end", 1000, {{0, 600}, {600, 600}}, true, 0},
        {"a gap between segments", 3000, {{0, 1000}, {2000, 1000}}, true, 0},
        {"a segment repeated", 2000, {{0, 1000}, {0, 1000}, {1000, 1000}}, true, 0},
        {"offset near the 32-bit end", 2000, {{0, 1000}, {0xFFFFFC18u, 1000}}, true, 0},
        {"a short file never completed", 5000, {{0, 1000}, {1000, 1000}}, true, 0},
        {"zero-length segments only", 10, {{0, 0}, {0, 0}}, true, 0},
        {"well formed", 3000, {{0, 1000}, {1000, 1000}, {2000, 1000}}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBasePlatform platform;
        ReceivedFiles files;
        ResourceProtocolHandler handler(&platform, nullptr, nullptr);
        handler.setDelegate(&files);
        // The refusal is told on the debugger channel (the program's log),
        // never on the terminal.
        std::string warnings;
        // The listener refers to the local string of this round, so it is taken off again below
        // before the string goes.
        lumacast::platform::SetDebugOutputListener([&warnings](const std::string& line) { warnings += line; });
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const Push result = push(handler, "f", c.total, c.segments, pattern(c.total < 100000 ? c.total : 16));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        lumacast::platform::SetDebugOutputListener(nullptr);
        EXPECT_EQ(result.accepted, c.accepted);
        // The code and the warning are checked just for refused offers. The text names the limit,
        // which tells this refusal from one with another cause.
        if (!c.accepted) {
            EXPECT_EQ(result.code, ERR_RESOURCE_ADDITION_FAILED);
            EXPECT_NE(warnings.find("do not fit the 9999999 of the receive buffer"), std::string::npos) << warnings;
        }
        EXPECT_EQ(files.files.size(), c.delivered);
    }
}

TEST(ResourceProtocolHandler, SegmentsOfAnotherResourceAreIgnoredAndANewFileRestarts)
{
    CBasePlatform platform;
    ReceivedFiles files;
    ResourceProtocolHandler handler(&platform, nullptr, nullptr);
    handler.setDelegate(&files);
    testing::internal::CaptureStdout();
    const std::string first = pattern(2000);
    Resource a;
    a.resourceID = "a";
    // These are the handler's answers, passed by reference. The test does not look at them and
    // judges by what reaches the delegate.
    bool accept = true, deliver = false;
    ErrorCodes code = ERR_INVALID;
    std::string message;
    handler.addResourceRequestEvent(&a, 2000, accept, deliver, code, message);
    // The first half of the file: segment 1 of 2, at offset 0.
    handler.segmentReceivedEvent(&a, 2000, 2, 1, reinterpret_cast<const uint8_t*>(first.data()), 1000, 0);
    Resource stray;
    stray.resourceID = "b";
    // The stray segment fits the gap exactly in number, offset and length, but belongs to "b" and
    // carries the bytes of the first half. If it were taken, the file would either be delivered
    // now or end up with the wrong second half.
    handler.segmentReceivedEvent(&stray, 2000, 2, 2, reinterpret_cast<const uint8_t*>(first.data()), 1000, 1000);
    EXPECT_TRUE(files.files.empty());
    handler.segmentReceivedEvent(&a, 2000, 2, 2, reinterpret_cast<const uint8_t*>(first.data() + 1000), 1000, 1000);
    ASSERT_EQ(files.files.size(), 1u);
    // Equal content shows that the stray bytes neither completed the file nor stayed in the
    // buffer.
    EXPECT_EQ(files.files[0].second, first);
    testing::internal::GetCapturedStdout();
}

namespace {

// An image upload reports success only when the receiver acknowledged it:
// the sending thread waits for the answer while the client loop (here the
// test's thread, under the same callback lock) carries the upload.
TEST(ResourceProtocolHandler, OnlyAnAcknowledgedUploadCountsAsSent)
{
    struct Case {
        const char* name;
        bool receiverAnswers;
        bool receiverAccepts;
        std::string expected;
    };
    // The expected text is the return value of sendResource: "0" for success and an empty string
    // for both kinds of failure. In the last case the session is not pumped after the send, so
    // whether the receiver would accept plays no part.
    const Case cases[] = {
        {"acknowledged", true, true, "0"},
        {"refused", true, false, ""},
        {"no answer", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The receiver's listener outlives the session, whose modules tell it when they go.
        test::resourcekit::ServerEvents receiver;
        receiver.acceptAll = c.receiverAccepts;
        test::ModuleSession session;
        session.createModules(MODULE_RESOURCE);
        auto* uploader = session.clientModule<ResourceModuleClient>(MODULE_RESOURCE);
        auto* store = session.serverModule<ResourceModuleServer>(MODULE_RESOURCE);
        ASSERT_TRUE(uploader && store);
        store->setEventListener(&receiver);
        CBasePlatform host;
        ResourceProtocolHandler handler(&host, uploader, nullptr);
        // The receiver's limits have to reach the sender through the pump before the handler
        // reports that it is ready to send.
        store->setBufferingCapability(test::resourcekit::limits(9999999, 65536));
        session.pump();
        ASSERT_TRUE(handler.isReadyToSend());

        const std::string image = pattern(3000);
        std::atomic<bool> done{false};
        std::string result = "unset";
        const auto start = std::chrono::steady_clock::now();
        // sendResource blocks until it has an answer or gives up, so it needs a thread of its own
        // while this one carries the messages. The result is a plain string, written before done
        // is set and read after the join.
        std::thread sender([&] {
            result = handler.sendResource(reinterpret_cast<const uint8_t*>(image.data()),
                                          static_cast<uint32_t>(image.size()), "image/jpg");
            done = true;
        });
        while (!done) {
            if (c.receiverAnswers) {
                // The lock is taken anew for each pump and released before the sleep. Holding it
                // through the whole loop would shut the sending thread out of anything it does
                // under the same lock.
                std::lock_guard<std::recursive_mutex> loop(host.callbackMutex());
                session.pump();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        sender.join();
        EXPECT_EQ(result, c.expected);
        // The flag must tell the same story as the returned text, including false after a refusal
        // or a missing answer.
        EXPECT_EQ(handler.lastResourceAdded(), c.expected == "0");
        if (!c.receiverAnswers) {
            // The clock was started before the thread, so the measured time covers the whole wait.
            // Ending sooner would mean that the handler gave up without giving the receiver its
            // full time.
            EXPECT_GE(std::chrono::steady_clock::now() - start,
                      std::chrono::milliseconds(ResourceProtocolHandler::kAckWaitMs));
        }
    }
}

struct ModerationEvents : ModerationModuleHandler::Delegate {
    void onModerationControlStateChanged(bool) override {}
    void onModerationControl(bool, int32_t) override {}
    void onModerationDisplayList(const std::vector<DisplayObjectsParams>&) override {}
    void onModerationSourceList(const std::vector<SourcesNotificationParams>&) override {}
    void onModerationThumbnailReceived(ModerationSendThumbnailParams params, uint32_t size,
                                       const uint8_t* image) override
    {
        // The size given by the handler decides how much is copied, so a reused buffer that is
        // larger than the image does not add old bytes.
        thumbnails.emplace_back(params.moderationSourceID, std::string(reinterpret_cast<const char*>(image), size));
        // The address is kept just for comparison, to see whether two images came in the same
        // buffer. It is not read through later, when the buffer may be gone.
        pointers.push_back(image);
    }
    void onModerationAddToDisplay(int32_t) override {}
    void onModerationRemoveFromDisplay(int32_t) override {}
    void onModerationWallpaperReceived(const WallpaperNotificationParams&, const uint8_t*, const uint32_t&) override {}
    std::vector<std::pair<std::string, std::string>> thumbnails;
    std::vector<const uint8_t*> pointers;
};

} // namespace

TEST(ModerationModuleHandler, ThumbnailBuffersGrowOnlyWhenTooSmallAndRequestsAreAnswered)
{
    CBasePlatform platform;
    // A module without a connection: its replies fail, which the handler
    // must survive (and log) every time.
    Protocol protocol(&platform, true);
    ModerationModuleClient module(&platform, &protocol);
    ModerationModuleHandler handler(&platform, &module);
    ModerationEvents events;
    handler.setDelegate(&events);
    // Feeds one image of a single fill letter, with the same source name each time, so that the
    // calls compete for one buffer. The image itself is gone when the lambda returns.
    auto thumbnail = [&](uint32_t size, char fill) {
        ModerationSendThumbnailParams params;
        params.moderationSourceID = "source-1";
        auto request = std::make_shared<ModerationModuleClient::IncomingSendThumbnail>(params, &module, JsonRpcID(7));
        const std::string image(size, fill);
        handler.sendThumbnailRequestEvent(request, size, reinterpret_cast<const uint8_t*>(image.data()));
    };
    // Not moderating: dropped, no buffer.
    thumbnail(100, 'a');
    EXPECT_TRUE(events.thumbnails.empty());
    EXPECT_EQ(handler.imageAllocations(), 0u);

    StartModerationReply started;
    started.moderationID = "moderation-1";
    // Thumbnails are accepted from here on: the reply brings the moderation id, which the handler
    // holds until the stop reply.
    handler.startModerationReplyEvent(started, nullptr);
    // The sizes are chosen to show both paths. 10000 needs a first buffer, 8000 fits into it, and
    // 12000 does not and needs a second one, which makes 2 allocations for 3 images.
    thumbnail(10000, 'b');
    thumbnail(8000, 'c');
    thumbnail(12000, 'd');
    ASSERT_EQ(events.thumbnails.size(), 3u);
    EXPECT_EQ(handler.imageAllocations(), 2u);
    // The length must be that of the new image, 8000, and not that of the 10000-byte buffer, whose
    // tail may still hold the letter 'b'.
    EXPECT_EQ(events.thumbnails[1].second, std::string(8000, 'c'));
    EXPECT_EQ(events.thumbnails[2].second, std::string(12000, 'd'));
    // The same address twice confirms the reuse from the delegate's side, next to the handler's
    // own count.
    EXPECT_EQ(events.pointers[0], events.pointers[1]);

    // The stop reply frees every buffer.
    handler.stopModerationReplyEvent(ErrorParams(), nullptr);
    EXPECT_TRUE(handler.getModerationId().empty());
    // With the id gone the handler is back where it began, and the image is dropped as it was
    // before the start.
    thumbnail(10, 'e');
    EXPECT_EQ(events.thumbnails.size(), 3u);
}

// The receiver names the sources of its thumbnails, and each source keeps a
// buffer the application may still read: a receiver inventing source after
// source must not make the sender hold their images without end.
TEST(ModerationModuleHandler, ImagesOfSourcesBeyondTheLimitAreDropped)
{
    CBasePlatform platform;
    Protocol protocol(&platform, true);
    ModerationModuleClient module(&platform, &protocol);
    ModerationModuleHandler handler(&platform, &module);
    ModerationEvents events;
    handler.setDelegate(&events);
    StartModerationReply started;
    started.moderationID = "moderation-1";
    handler.startModerationReplyEvent(started, nullptr);
    // One size for all sources, so a buffer never has to grow and the allocation count equals the
    // number of sources held.
    const std::string image(1000, 'x');
    auto thumbnail = [&](const std::string& source) {
        ModerationSendThumbnailParams params;
        params.moderationSourceID = source;
        auto request = std::make_shared<ModerationModuleClient::IncomingSendThumbnail>(params, &module, JsonRpcID(7));
        handler.sendThumbnailRequestEvent(request, static_cast<uint32_t>(image.size()),
                                          reinterpret_cast<const uint8_t*>(image.data()));
    };
    // 200 different names are offered and 64 are kept. Sources past the limit are dropped without
    // reaching the delegate, and they do not push out the ones already held.
    for (int i = 0; i < 200; ++i)
        thumbnail("source-" + std::to_string(i));
    EXPECT_EQ(events.thumbnails.size(), 64u);
    EXPECT_EQ(handler.imageAllocations(), 64u);
    // A source already held still gets its new thumbnails.
    thumbnail("source-3");
    ASSERT_EQ(events.thumbnails.size(), 65u);
    EXPECT_EQ(events.thumbnails.back().first, "source-3");
    // "source-3" was among the first 64 and still had its buffer. Had it been pushed out by later
    // names, its return would have cost a 65th allocation or been dropped.
    EXPECT_EQ(handler.imageAllocations(), 64u);
}

namespace {

struct OfferedModules : BaseProtocolHandler::Delegate {
    void onCompositorModuleAvailable(const RoleType&) override {}
    void onResourceModuleAvailable(const RoleType&) override {}
    void onModerationModuleAvailable(const RoleType&) override {}
    void onPointerModuleAvailable(const RoleType&) override {}
    void onWhiteBoardModuleAvailable(const RoleType&) override {}
    // Notes the version offered for each call, so the list shows both how often a base unit was
    // asked for and which version was picked. Returning null means that no module is created,
    // which the handler has to accept.
    ExtensionModule* onVantaboardModuleAvailable(Version version) override
    {
        baseUnits.push_back(version);
        return nullptr;
    }
    void onConfigureModulesDone() override {}
    std::vector<Version> baseUnits;
};

} // namespace

TEST(BaseProtocolHandler, OneBaseUnitPerSessionWhateverTheReceiverRepeats)
{
    CBasePlatform platform;
    BaseProtocolHandler handler(nullptr, &platform, nullptr);
    OfferedModules offered;
    handler.setDelegate(&offered);
    // Builds one entry as a receiver would list it. The tests of name, role and version below
    // differ in just these three values.
    auto entry = [](const char* name, RoleType role, std::set<Version> versions) {
        ExtensionModuleCapability capability;
        capability.name = name;
        capability.roles = {role};
        capability.versions = std::move(versions);
        return capability;
    };
    CapsNotificationParams caps;
    caps.extensionModules = {
        entry("vantaboard", ROLE_CLIENT, {Version(1, 0)}),           // not a base unit
        entry("other", ROLE_SERVER, {Version(1, 0)}),                // not ours
        entry("vantaboard", ROLE_SERVER, {Version(1, 0), Version(1, 1)}),
        entry("vantaboard", ROLE_SERVER, {Version(1, 0)}),           // a repeat: ignored
    };
    handler.capsNotificationEvent(caps);
    // One call with the higher of the two common versions. A wrong role or name would add entries,
    // and the repeated one would add a Version(1, 0) after it.
    EXPECT_EQ(offered.baseUnits, std::vector<Version>{Version(1, 1)});
}

TEST(CompositorProtocolHandler, RequestsItCannotServeAreRefusedNotLeftWaiting)
{
    test::CompositorSession session(Version(1, 0), false);
    session.receiver->setEventListener(&session.receiverEvents);
    CBasePlatform platform;
    CompositorProtocolHandler handler(&platform, session.sender);
    // The requests of the receiver reach the handler through this registration, so it has to be in
    // place before the first pump.
    session.sender->setEventListener(&handler);
    // The capability is delivered before the sources are set, so the sender already knows what the
    // receiver can take when it offers them.
    session.receiver->setReceiverCapability(test::fullCapability());
    session.pump();
    session.sender->setSources(test::twoSources());
    session.pump();

    // The sender offers its sources itself: a request for one is refused.
    session.receiver->requestSource("screen", nullptr);
    session.pump();
    ASSERT_EQ(session.receiverEvents.count("requestSourceReply"), 1u);
    // The code alone would not be enough: received shows that an answer really came back and that
    // the request was not left open.
    EXPECT_TRUE(session.receiverEvents.lastReply.received);
    EXPECT_EQ(session.receiverEvents.lastReply.code, ERR_SHARING_NOT_ALLOWED);

    // A set-up asked for a slot this sender does not share.
    session.senderTexts();
    // The request is written as raw text with an id of its own, 41, so that the answer can be
    // matched to it on the wire.
    session.fromReceiver(R"({"jsonrpc":"2.0","method":"compositor.requestSetupSource",)"
                         R"("params":{"sharedSourceID":"slot-9"},"id":41})");
    // The earlier call took away the texts collected so far, so what is returned here is the
    // answer to this request alone.
    const std::vector<std::string> answers = session.senderTexts();
    ASSERT_EQ(answers.size(), 1u);
    // A JSON-RPC answer must repeat the id of its request, or the receiver could not tell which
    // one was refused.
    EXPECT_NE(answers[0].find("\"id\":41"), std::string::npos) << answers[0];
    EXPECT_NE(answers[0].find("\"code\":" + std::to_string(ERR_SLOT_DOES_NOT_EXIST)), std::string::npos)
        << answers[0];
}

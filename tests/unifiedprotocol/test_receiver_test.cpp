// A sender session against the test receiver (tests/peers/up_test_receiver)
// started as its own process: TLS on 127.0.0.1, null or PIN authentication,
// module set-up, the compositor exchange, then the encrypted data plane to
// the media port the receiver announced. The receiver's JSON lines must
// report every source, request and frame, with checksums of the payloads.
#include "unifiedprotocol/dataplane/data_packet_stream_client_side.h"
#include "unifiedprotocol/engine/client_tls_context.h"
#include "unifiedprotocol/engine/default_packet_channel.h"
#include "unifiedprotocol/engine/networked_channel.h"
#include "unifiedprotocol/engine/vocabulary.h"
#include "unifiedprotocol/modules/vantaboard_module_client.h"
#include "unifiedprotocol/support/compositor_test_kit.h"
#include "unifiedprotocol/support/dataplane_test_kit.h"
#include "unifiedprotocol/support/fake_platform.h"
#include "unifiedprotocol/support/session_hosts.h"
#include "unifiedprotocol/support/test_pki.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <openssl/sha.h>

#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using namespace unifiedprotocol;
using namespace unifiedprotocol::test;
using unifiedprotocoldataplane::DataPacketStreamClientSide;
using unifiedprotocoldataplane::FrameHeader;
using uptest::testPki;

namespace {

// Gives the digest as 64 lower-case hex digits, high half of a byte first, so a byte 0xAF becomes
// "af". The tests compare this text directly with the "sha256" member of the receiver's JSON
// lines, so the case and the digit order are part of the comparison.
std::string sha256Hex(const std::string& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : digest) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// The sender's base-module listener hands the compositor its listener the
// moment the module exists, before the receiver's first notification.
class SenderBase : public BaseEvents {
public:
    // Keeps a reference, so the SenderEvents object must outlive this listener. In the fixture it
    // is a member that is assigned a fresh value between rounds but never moves, so the reference
    // holds through stopAll().
    explicit SenderBase(SenderEvents& events) : events_(events) {}
    void modulesConfiguredEvent(std::vector<std::pair<ModuleType, Module*>> modules, RoleType role) override
    {
        // The base class records the event first, so the counts and replies that tests read from
        // compositorBase stay complete; the code below only adds the hand-over to the compositor.
        BaseEvents::modulesConfiguredEvent(modules, role);
        for (const auto& [type, module] : modules)
            if (type == MODULE_COMPOSITOR) {
                compositor = dynamic_cast<CompositorModuleClient*>(module);
                compositor->setEventListener(&events_);
            }
    }
    // Null until a module set-up has produced a compositor. setUpCompositor() copies it into the
    // fixture after the receiver's notification and asserts that it is set. Nothing here deletes
    // it.
    CompositorModuleClient* compositor = nullptr;

private:
    SenderEvents& events_;
};

// What the base unit's extension module tells the sender.
struct BaseUnitEvents : VantaboardClientEventListener {
    // Counts each notification and keeps only the newest parameters. The tests wait for the
    // counter to reach 1 before they read the room name, because the default parameters would
    // otherwise look like an answer.
    void baseUnitNotificationEvent(const BaseUnitNotificationParams& params) override
    {
        ++notifications;
        last = params;
    }
    int notifications = 0;
    BaseUnitNotificationParams last;
};

// The sender's end of a session: it announces its modules, routes the base module's events to
// compositorBase and can replace the authentication offer. The capabilities are built in two
// steps, since the module part is known at construction but the extension part needs the
// negotiated version.
class Sender : public SenderHost {
public:
    Sender(Platform* platform, Protocol* protocol, NetworkedChannel* channel, SenderEvents& events)
        : SenderHost(platform, protocol, channel), compositorBase(events)
    {
        // These two are all the optional modules this sender announces.
        // SetsUpOnlyWhatTheSenderAnnouncedAndOnlyOnce depends on the pointer module being absent
        // here, so adding it would turn that refusal into an ordinary set-up.
        caps.optionalModules = {{MODULE_COMPOSITOR, {ROLE_CLIENT}}, {MODULE_RESOURCE, {ROLE_CLIENT}}};
    }
    void baseModuleCreatedEvent(BaseModule* module) override
    {
        // Records the creation, then makes compositorBase the module's listener. That has to
        // happen before the capabilities go in, so that no later event of the base module misses
        // the object the tests watch.
        RecordingListener::baseModuleCreatedEvent(module);
        module->setEventListener(&compositorBase);
        // As the sender client does: the base unit's extension in the client
        // role, at the session's version.
        caps.extensionModules = {{VantaboardModuleClient::kName, {ROLE_CLIENT}, {protocol->getNegotiatedVersion()}}};
        module->setCapability(caps);
    }
    // When set, the box types offered instead of the handler's own.
    void channelConnectedEvent() override
    {
        // An empty offer leaves the choice to SenderHost. Only tests that pass a list to
        // connectSender() take the path below.
        if (offer.empty()) {
            SenderHost::channelConnectedEvent();
            return;
        }
        // Repeats the connection steps by hand with the chosen list. The handler exists and has
        // its delegate before the negotiation starts, so a passcode request or a failure already
        // has somewhere to go when the answer arrives.
        RecordingListener::channelConnectedEvent();
        handler = std::make_unique<AuthenticationProtocolHandler>(platform, protocol->getAuthenticationModule());
        handler->setDelegate(this);
        protocol->getAuthenticationModule()->authenticationNegotiate(offer, nullptr);
    }
    SenderBase compositorBase;
    std::vector<AuthenticationType> offer;
};

// The default of connectSender(): with both versions offered, the receiver's own --version
// argument decides the outcome, 1.1 when it is left out and 1.0 when it is given as "1.0".
const std::set<Version> kBothVersions{Version(1, 0), Version(1, 1)};

// Holds one sender in this process and one receiver in a child process. The sender has no thread
// of its own: its channels are read and its clock moves only inside step(), mostly through
// runUntil(). The receiver is observed through the replies it sends and the JSON lines in its
// output file, so a test waits on one of the two and then checks values.
class TestReceiver : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The receiver is started with a certificate from the same test PKI, so the authority has
        // to be in place before connectSender() opens the TLS connection.
        setReceiverAuthorityFile(testPki().caPem);
        // The TLS layer and the PIN box print certificate notes on stdout.
        ::testing::internal::CaptureStdout();
    }

    void TearDown() override
    {
        // The session ends while stdout is still captured, so notes printed during the shutdown
        // are swallowed too. The capture begun in SetUp() must be ended here, because the test
        // framework allows one capture at a time and the next test starts its own.
        stopAll();
        setReceiverAuthorityFile("");
        ::testing::internal::GetCapturedStdout();
    }

    // Ends the sender and the receiver, for the next round of a table.
    void stopAll()
    {
        // The order follows the plain pointers. The stream goes first because it owns the media
        // channel, and the pointers step() polls are cleared with it. The client goes before
        // vantaboard, sender and packets, since it was handed a pointer to each of them.
        stream.reset();
        mediaChannel = nullptr;
        extraMedia.clear();
        client.reset();
        vantaboard.reset();
        sender.reset();
        packets.reset();
        channel = nullptr;
        receiver.reset();
        compositor = nullptr;
        // A fresh record brings every event count back to zero, which waits such as "== 1" in
        // setUpCompositor() and shareScreen() rely on. The receivers counter is left alone on
        // purpose of file naming: the next receiver writes to a new file, so count() starts from
        // zero as well.
        events = SenderEvents();
    }

    // The sender's clock follows the steady clock, so its timers (alive
    // messages and checks, keep-alive) run at the receiver's pace.
    void syncClock()
    {
        // Measured from the creation of the fixture, not from the last call, so rounding to whole
        // milliseconds does not add up over many steps.
        const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                clockStart)
                              .count();
        // The fake clock only moves forward, by the difference: at now() 100 and 103 ms of real
        // time it advances by 3. Calls within the same millisecond do nothing, and the comparison
        // keeps the unsigned subtraction from wrapping when the fake clock is ahead.
        if (static_cast<uint64_t>(real) > platform.now())
            platform.advance(static_cast<uint32_t>(real - platform.now()));
    }

    // Starts a receiver with its own port and output file and returns once it listens. The extra
    // arguments follow the fixed ones, so a test only names the options it is about.
    void startReceiver(const std::vector<std::string>& extra)
    {
        port = uptest::freeLoopbackPort();
        std::vector<std::string> argv{LUMACAST_BINARY_DIR "/tests/peers/up_test_receiver", "--port",
                                      std::to_string(port), "--cert", testPki().serverCert, "--key",
                                      testPki().serverKey};
        argv.insert(argv.end(), extra.begin(), extra.end());
        // Counted up before the file names are built, so output(), which uses the current count,
        // names the file of the receiver started last.
        ++receivers;
        receiver = std::make_unique<uptest::ChildProcess>(argv, dir.file("out" + std::to_string(receivers) + ".jsonl"),
                                                          dir.file("err" + std::to_string(receivers) + ".txt"));
        // Without this wait the sender could dial a port nobody listens on yet. No client exists
        // at this point, so the wait only reads the file and moves the clock on.
        ASSERT_TRUE(waitForLine([](const Json::Value& l) { return l["event"] == "listening"; }));
        // The "listening" line is the first one written. The control port was chosen here, but the
        // media port is the receiver's own choice and becomes known through this line.
        mediaPort = lines().front()["mediaPort"].asInt();
    }

    std::string output() const { return dir.file("out" + std::to_string(receivers) + ".jsonl"); }

    // Every JSON line the receiver has written so far.
    std::vector<Json::Value> lines()
    {
        std::vector<Json::Value> out;
        std::istringstream in(uptest::readFile(output()));
        std::string text;
        Json::CharReaderBuilder builder;
        while (std::getline(in, text)) {
            Json::Value line;
            std::string errors;
            std::istringstream one(text);
            // The file is read while the other process writes it, so its last line may be half
            // there. Text that does not parse is dropped without an error, and since each call
            // reads the whole file again, the finished line turns up next time.
            if (Json::parseFromStream(builder, one, &line, &errors))
                out.push_back(line);
        }
        return out;
    }

    // Counts over the receiver's whole output, not since the last call. A test that repeats
    // something within one session therefore takes the count beforehand and waits for that number
    // plus one.
    size_t count(const std::string& event)
    {
        size_t n = 0;
        for (const Json::Value& line : lines())
            n += line["event"] == event ? 1 : 0;
        return n;
    }

    // Looks at every line from the start of the file, so a line written before the call satisfies
    // it at once. It suits events that happen once per receiver; repeated ones need count().
    bool waitForLine(const std::function<bool(const Json::Value&)>& match, std::chrono::milliseconds limit = 20s)
    {
        return runUntil(
            [&] {
                for (const Json::Value& line : lines())
                    if (match(line))
                        return true;
                return false;
            },
            limit);
    }

    // Polls the sender's channels and moves its clock on, once.
    void step()
    {
        // startReceiver() steps before there is a client, when channel is still null. Asking the
        // client for its packet channel keeps the plain pointer from being used when no session
        // stands behind it.
        if (client && client->getPacketChannel())
            channel->poll();
        if (mediaChannel)
            mediaChannel->poll();
        for (NetworkedChannel* media : extraMedia)
            media->poll();
        // The clock moves after the channels were read, so data that has already arrived is
        // handled before the timers that measure silence get any further.
        syncClock();
    }

    // Drives the sender until the condition holds or the limit passes.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s)
    {
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < giveUp) {
            // Tested before stepping, so a condition that already holds returns without touching
            // the channels or the clock.
            if (done())
                return true;
            step();
            std::this_thread::sleep_for(200us);
        }
        // One last look after the limit: the final step may have brought what was awaited, and the
        // loop would have ended without checking it.
        return done();
    }

    // Builds the sender for the port startReceiver() chose, so that call comes first. It returns
    // before anything is negotiated; the tests drive the connection on with runUntil().
    void connectSender(const std::set<Version>& versions = kBothVersions,
                       const std::vector<AuthenticationType>& offer = {})
    {
        channel = new NetworkedChannel(&platform, 0, true);
        channel->setPeerAddress("127.0.0.1", port);
        channel->setTimeout(5);
        channel->startRecordingReceivedData();
        channel->startRecordingSentData();
        packets = std::make_unique<DefaultPacketChannel>(&platform, channel);
        client = std::make_unique<Protocol>(&platform, true);
        sender = std::make_unique<Sender>(&platform, client.get(), channel, events);
        // Read in channelConnectedEvent(), so it has to be set before the channel can connect.
        sender->offer = offer;
        client->setEventListener(sender.get());
        ConnectConfig config;
        config.vendor = "Velto";
        config.productName = "Lumacast";
        config.userName = "tester";
        config.supportedProtocols = versions;
        client->configure(config);
        // The last step: listener, offer and configuration are in place before the client gets a
        // channel to work with, so its first events are recorded and its request carries the right
        // versions.
        client->setPacketChannel(packets.get());
    }

    // Brings a session from the connection to a usable compositor. With a PIN receiver the
    // passcode must have been entered before, or the first wait runs into its limit. An ASSERT
    // that fails here leaves only this helper.
    void setUpCompositor()
    {
        ASSERT_TRUE(runUntil([&] { return client->getStateName() == "CONNECTED"; }));
        // Being connected is not enough: the receiver's capabilities arrive in a notification of
        // their own, and the set-up request is made only after they are known.
        ASSERT_TRUE(runUntil([&] { return !sender->compositorBase.lastCaps.optionalModules.empty(); }));
        SetupModulesParams setup;
        setup.optionalModules = {MODULE_COMPOSITOR};
        client->getBaseModule()->setupModules(setup, nullptr);
        // The receiver's notification is the last thing awaited, because it carries the media port
        // and the encryption keys that the media tests take from events.capability. The exact
        // count of 1 needs an event record that starts empty.
        ASSERT_TRUE(runUntil([&] { return events.count("receiverNotification") == 1; }));
        compositor = sender->compositorBase.compositor;
        ASSERT_NE(compositor, nullptr);
    }

    // The sender's two sources announced and "screen" set up and shared;
    // true once the share was answered.
    bool shareScreen(uint32_t width = 1280, uint32_t height = 720)
    {
        // Announcing, setting up and sharing are sent one after another without waiting in
        // between. The receiver handles them in that order, so the source is known by the time its
        // set-up arrives.
        compositor->setSources(twoSources());
        SetupSourceParams setup;
        setup.sourceID = "screen";
        setup.width = width;
        setup.height = height;
        setup.encryptionType = ENCRYPTION_SALSA20;
        compositor->setupSource(setup, nullptr);
        compositor->shareSource({"screen", LAYOUT_FULL}, nullptr);
        // The reply is recorded under a different name in each protocol version, and one session
        // gives only one of them, so the sum works for both. Since it must be exactly 1, this
        // helper can be used once per session.
        return runUntil([&] { return events.count("shareSourceReplyV1_1") + events.count("shareSourceReply") == 1; });
    }

    // What the sender client writes on a media connection before the stream's
    // first message: session id and medium.
    void writePreamble(NetworkedChannel* media, const std::string& sessionId, const std::string& medium)
    {
        // One zero byte, one byte with the length, then the text. For session "session-99" and
        // medium "audio" the text is "session-99/1/2/audio", 20 characters, so the bytes begin 00
        // 14. The single length byte limits the text to 255 characters.
        const std::string text = sessionId + "/1/2/" + medium;
        const std::string preamble = std::string(1, '\0') + std::string(1, static_cast<char>(text.size())) + text;
        media->write(preamble.data(), static_cast<int>(preamble.size()));
    }

    // Declared first and so destroyed last: the channels, the client and the streams are all given
    // a pointer to it.
    FakePlatform platform;
    uptest::TempDir dir;
    int port = 0;
    // Taken from the "listening" line. Tests that check the capability compare it with the port
    // announced over the control session.
    int mediaPort = 0;
    std::unique_ptr<uptest::ChildProcess> receiver;
    SenderEvents events;
    NetworkedChannel* channel = nullptr;
    std::unique_ptr<DefaultPacketChannel> packets;
    std::unique_ptr<Protocol> client;
    std::unique_ptr<Sender> sender;
    // Set by setUpCompositor() and cleared by stopAll(). It points at a module of the current
    // session, so it must not be kept across rounds.
    CompositorModuleClient* compositor = nullptr;
    NetworkedChannel* mediaChannel = nullptr; // owned by the stream
    std::vector<NetworkedChannel*> extraMedia; // owned by their streams
    std::unique_ptr<DataPacketStreamClientSide> stream;
    std::unique_ptr<VantaboardModuleClient> vantaboard;
    // How many receivers this test has started. It numbers their output files and is not reset, so
    // the files of earlier rounds stay readable on disk until the directory goes.
    int receivers = 0;
    const std::chrono::steady_clock::time_point clockStart = std::chrono::steady_clock::now();
};

} // namespace

// Runs the whole path of a 1.1 session in order, with each stage supplying what the next one
// needs: the PIN opens the session, the session brings the capability with port and keys, and the
// shared source permits frames.
TEST_F(TestReceiver, MirroringSessionWithPinFramesAndThumbnail)
{
    startReceiver({"--pin", "4711"});
    connectSender();
    ASSERT_TRUE(runUntil([&] { return sender->passcodeRequested; }));
    // The passcode can be given only after the request, since the handler is what asked for it and
    // is waiting for the answer on this channel.
    sender->handler->setPasscode("4711", channel);
    setUpCompositor();
    ASSERT_EQ(client->getNegotiatedVersion(), Version(1, 1));

    // The receiver's capabilities name its media port and the keys.
    const ReceiverCapability& capability = events.capability;
    EXPECT_EQ(capability.mediaPort, mediaPort);
    // Asserted rather than expected, because element 0 is used for the keys throughout the rest of
    // the test.
    ASSERT_EQ(capability.encryptions.size(), 1u);
    EXPECT_EQ(capability.encryptions[0].encryptionType, ENCRYPTION_SALSA20);

    ASSERT_TRUE(shareScreen(1920, 1080));
    ASSERT_EQ(events.count("shareSourceReplyV1_1"), 1u);
    EXPECT_EQ(events.lastShareV1_1.sharedSourceID, "slot-1");
    EXPECT_EQ(events.lastShareV1_1.sourceState, SOURCE_STATE_SHARING);
    EXPECT_EQ(events.lastSetup.width, 1920u);

    // The media connection: preamble, encryption start, frames.
    mediaChannel = new NetworkedChannel(&platform, 1, false);
    mediaChannel->setPeerAddress("127.0.0.1", capability.mediaPort);
    stream = std::make_unique<DataPacketStreamClientSide>(&platform);
    testsupport::RecordingStreamListener feedback;
    stream->setEventListener(&feedback);
    // The keys go in before the channel, so the stream can already answer when the receiver starts
    // the encryption in response to the preamble.
    ASSERT_TRUE(stream->setKeys(capability.encryptions[0].encryptionKey, capability.encryptions[0].authenticationKey));
    stream->setChannel(mediaChannel);
    writePreamble(mediaChannel, client->getSessionId(), "video");
    // Frames may not be sent earlier: the preamble travels as plain bytes, and the data that
    // follows it has to go through the encrypted stream.
    ASSERT_TRUE(runUntil([&] { return stream->isEncrypted(); }));

    // A fixed seed gives the same bytes in every run, so a checksum that differs can be
    // reproduced.
    std::mt19937 random(11);
    std::vector<std::string> frames;
    // Sizes go up and down between 17 bytes and 1048534, with the smallest right after a large
    // one. If the receiver took a frame's end from the wrong place, the next checksum or size
    // would show it.
    for (uint32_t size : {1000u, 65536u, 300000u, 17u, 1048534u}) {
        std::string data(size, '\0');
        for (auto& c : data)
            c = static_cast<char>(random());
        frames.push_back(data);
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        FrameHeader header;
        header.version = 1;
        header.kind = 3;
        header.width = 1920;
        header.height = 1080;
        // Numbering starts at 1 on each connection; the receiver reports a first frame numbered 2
        // as a violation. payloadSize must likewise equal the bytes that follow.
        header.frameNumber = static_cast<uint32_t>(i + 1);
        header.payloadSize = static_cast<uint32_t>(frames[i].size());
        // The five frames go out without waiting for feedback. This receiver runs without
        // --feedback-delay, so credit comes back as it reads;
        // SlowFeedbackHoldsASenderToItsSendCredit shows what happens when it does not.
        ASSERT_TRUE(stream->sendFrame(header, reinterpret_cast<const uint8_t*>(frames[i].data()),
                                      static_cast<uint32_t>(frames[i].size())));
    }
    ASSERT_TRUE(runUntil([&] { return count("frame") == frames.size(); }, 30s));
    size_t seen = 0;
    // The number of frame lines was asserted to equal frames.size() just above, so seen stays
    // within the vector. Using it as the index also proves that the frames were reported in the
    // order they were sent.
    for (const Json::Value& line : lines()) {
        if (line["event"] != "frame")
            continue;
        EXPECT_EQ(line["session"].asString(), client->getSessionId());
        EXPECT_EQ(line["kind"].asString(), "video");
        EXPECT_EQ(line["frameNumber"].asUInt(), seen + 1);
        EXPECT_EQ(line["size"].asUInt(), frames[seen].size());
        EXPECT_EQ(line["sha256"].asString(), sha256Hex(frames[seen]));
        ++seen;
    }
    ASSERT_TRUE(runUntil([&] { return feedback.message51.size() == frames.size(); }))
        << "each frame is answered with a feedback message";

    // The four leading bytes are the usual start of a JPEG file and the rest is filler, 5004 bytes
    // in all. It is no real picture, which is enough because the receiver's report is compared by
    // checksum.
    const std::string jpeg = std::string("\xff\xd8\xff\xe0", 4) + std::string(5000, 'j');
    ThumbnailNotificationParams thumbnail;
    thumbnail.sourceID = "screen";
    // Thumbnails are a call of the 1.1 client module only. The cast yields a module here because
    // the negotiated version was asserted above; in a 1.0 session it gives null, as the next test
    // checks.
    dynamic_cast<CompositorModuleClientV1_1*>(compositor)
        ->sendThumbnail(thumbnail, static_cast<uint32_t>(jpeg.size()), reinterpret_cast<const uint8_t*>(jpeg.data()));
    compositor->unshareSource("slot-1", nullptr);
    ASSERT_TRUE(runUntil([&] { return events.count("unshareSourceReply") == 1; }));
    EXPECT_FALSE(events.lastError.received);
    ASSERT_TRUE(waitForLine([&](const Json::Value& l) { return l["event"] == "thumbnail"; }));

    std::vector<std::string> order;
    // Frame lines were checked on their own, and statistics lines depend on how long the run
    // takes. Without both, the sequence is the same each time and can be compared as a whole.
    // "sourceState" stands in it twice, for the start and for the end of sharing.
    for (const Json::Value& line : lines())
        if (line["event"] != "frame" && line["event"] != "statistics")
            order.push_back(line["event"].asString());
    EXPECT_EQ(order, (std::vector<std::string>{"listening", "session", "connected", "capabilities", "setupRequest",
                                               "compositor", "sources",
                                               "setupSource", "shareSource", "sourceState", "media", "encrypted",
                                               "thumbnail", "unshareSource", "sourceState"}));
    for (const Json::Value& line : lines()) {
        if (line["event"] == "session") {
            EXPECT_EQ(line["authentication"].asString(), "pin");
        }
        if (line["event"] == "sources") {
            EXPECT_EQ(line["sources"].size(), 2u);
        }
        if (line["event"] == "thumbnail") {
            EXPECT_EQ(line["sha256"].asString(), sha256Hex(jpeg));
        }
    }
    // Keys, the PIN and its proofs never appear in what the receiver reports.
    const std::string reported = uptest::readFile(output());
    EXPECT_EQ(reported.find(capability.encryptions[0].encryptionKey), std::string::npos);
    EXPECT_EQ(reported.find(capability.encryptions[0].authenticationKey), std::string::npos);
    // The quotes matter: the bare digits 4711 could turn up by chance in a checksum or a port
    // number, whereas a PIN reported as a string value would carry them.
    EXPECT_EQ(reported.find("\"4711\""), std::string::npos);
    for (const char* member : {"messageAuth", "clientAuthVerify", "serverAuthVerify", "serverChallenge"}) {
        EXPECT_EQ(reported.find(member), std::string::npos) << member;
    }
}

TEST_F(TestReceiver, NullAuthenticationVersionOneZeroAndAnUnknownSession)
{
    startReceiver({"--version", "1.0"});
    connectSender();
    setUpCompositor();
    EXPECT_EQ(client->getNegotiatedVersion(), Version(1, 0));
    EXPECT_EQ(dynamic_cast<CompositorModuleClientV1_1*>(compositor), nullptr);
    // Only the second source, "slides", is announced and it is shared without a set-up, so
    // shareScreen() does not fit here. The answer comes in the 1.0 form, under its own event name
    // and in lastShare.
    compositor->setSources({twoSources()[1]});
    compositor->shareSource({"slides", LAYOUT_QUADRANT2}, nullptr);
    ASSERT_TRUE(runUntil([&] { return events.count("shareSourceReply") == 1; }));
    EXPECT_EQ(events.lastShare.sharedSourceID, "slot-1");

    // A media connection that names no session of the receiver is refused.
    mediaChannel = new NetworkedChannel(&platform, 2, false);
    mediaChannel->setPeerAddress("127.0.0.1", mediaPort);
    stream = std::make_unique<DataPacketStreamClientSide>(&platform);
    testsupport::RecordingStreamListener heard;
    stream->setEventListener(&heard);
    // No keys are set, because this connection is meant to end at its preamble and must never
    // reach encryption.
    stream->setChannel(mediaChannel);
    writePreamble(mediaChannel, "session-99", "audio");
    ASSERT_TRUE(waitForLine([](const Json::Value& l) { return l["event"] == "mediaRefused"; }));
    EXPECT_FALSE(stream->isEncrypted());
    for (const Json::Value& line : lines()) {
        if (line["event"] == "session") {
            EXPECT_EQ(line["authentication"].asString(), "null");
        }
    }
}

// Runs one table of breaches against a single session, each on a media connection of its own. The
// cases with a rule get past the preamble and break it in an encrypted message; the others fail at
// the preamble. Either way the receiver must close that connection and leave the session alone.
TEST_F(TestReceiver, MediaConnectionsRefuseWhatASenderNeverWrites)
{
    startReceiver({});
    connectSender();
    setUpCompositor();
    ASSERT_TRUE(shareScreen());
    // Refers into events, so it stays valid only as long as stopAll() is not called; the whole
    // table shares one session and one set of keys.
    const EncryptionParams& keys = events.capability.encryptions.at(0);
    const std::string session = client->getSessionId();
    // The declared size is a parameter apart from the bytes sent, so a case can make them
    // disagree: frame(1, 1, 5) sent with 4 bytes gives "frame size 5 names 4 bytes".
    auto frame = [](uint16_t version, uint32_t number, uint32_t declared) {
        FrameHeader header;
        header.version = version;
        header.kind = 1;
        header.width = 1280;
        header.height = 720;
        header.frameNumber = number;
        header.payloadSize = declared;
        return header;
    };
    // Correct for 4 bytes of samples when last is 127. The cases change one value at a time, so
    // that the reported rule can only be the one the case is about.
    auto samples = [](uint8_t last) {
        unifiedprotocoldataplane::Message100Header header;
        header.payloadSize = 4;
        header.sampleRate = 22050;
        header.channels = 1;
        header.bitsPerSample = 16;
        header.field21 = last;
        return header;
    };
    const std::string bytes = "data";
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    using Send = std::function<void(DataPacketStreamClientSide&)>;
    const struct {
        const char* what;
        std::string preamble; // after the session id
        Send send; // what the sender writes once encrypted
        const char* rule; // the reported rule (start of it); null: refused at the preamble
    } cases[] = {
        {"preamble without 1/2", "/video", nullptr, nullptr},
        {"preamble of another medium", "/1/2/screen", nullptr, nullptr},
        {"preamble with a trailing byte", "/1/2/video ", nullptr, nullptr},
        {"frame header version 2", "/1/2/video", [&](auto& s) { s.sendFrame(frame(2, 1, 4), data, 4); },
         "frame header version 2"},
        {"frame size names other bytes", "/1/2/video", [&](auto& s) { s.sendFrame(frame(1, 1, 5), data, 4); },
         "frame size 5 names 4 bytes"},
        {"first frame numbered 2", "/1/2/video", [&](auto& s) { s.sendFrame(frame(1, 2, 4), data, 4); },
         "frame number 2 after 0"},
        {"frame number repeated", "/1/2/video",
         [&](auto& s) {
             // The first frame is valid and must be taken; the second repeats its number and is
             // the breach. This is why the check further down expects one more frame in this case.
             s.sendFrame(frame(1, 1, 4), data, 4);
             s.sendFrame(frame(1, 1, 4), data, 4);
         },
         "frame number 1 after 1"},
        {"frame shorter than its header", "/1/2/video", [&](auto& s) { s.writeMessage(data, 4, 50); },
         "frame shorter than its header"},
        {"samples on the video connection", "/1/2/video", [&](auto& s) { s.sendMessage100(samples(127), data, 4); },
         "message type 100 on the video connection"},
        {"frame on the audio connection", "/1/2/audio", [&](auto& s) { s.sendFrame(frame(1, 1, 4), data, 4); },
         "message type 50 on the audio connection"},
        {"sample header without its fixed 127", "/1/2/audio", [&](auto& s) { s.sendMessage100(samples(0), data, 4); },
         "sample header fixed bytes"},
        {"sample size names other bytes", "/1/2/audio",
         [&](auto& s) {
             // The header names 3 bytes while 4 are sent, so the size check has to compare the
             // header with the message itself.
             auto header = samples(127);
             header.payloadSize = 3;
             s.sendMessage100(header, data, 4);
         },
         "sample size 3 names 4 bytes"},
        {"feedback from the sender", "/1/2/video", [&](auto& s) { s.sendMessage51({}); },
         "message type 51 on the video connection"},
        {"an encryption start from the sender", "/1/2/audio",
         [&](auto& s) { s.writeMessage(reinterpret_cast<const uint8_t*>(std::string(33, '\1').data()), 33, 1); },
         "message type 1 on the audio connection"},
        {"unknown message type", "/1/2/video", [&](auto& s) { s.writeMessage(data, 4, 7); },
         "message type 7 on the video connection"},
        {"alive message with a payload", "/1/2/audio", [&](auto& s) { s.writeMessage(data, 4, 5); },
         "alive message with a payload"},
    };
    for (const auto& c : cases) {
        // The receiver's output grows through the whole table, so each case is judged by how far
        // the counts moved since these three were taken.
        const size_t refusedBefore = count("mediaRefused");
        const size_t violationsBefore = count("mediaViolation");
        const size_t takenBefore = count("frame") + count("audio");
        auto media = std::make_unique<DataPacketStreamClientSide>(&platform);
        testsupport::RecordingStreamListener heard;
        media->setEventListener(&heard);
        ASSERT_TRUE(media->setKeys(keys.encryptionKey, keys.authenticationKey));
        // Stored in the member and not in a local variable, because step() polls only the channels
        // the fixture knows; otherwise no wait in this loop would receive anything.
        mediaChannel = new NetworkedChannel(&platform, 3, false);
        mediaChannel->setPeerAddress("127.0.0.1", mediaPort);
        media->setChannel(mediaChannel);
        // Built here instead of through writePreamble(), which would put in the correct "/1/2/"
        // and leave no way to write a broken text.
        const std::string text = session + c.preamble;
        const std::string preamble = std::string(1, '\0') + std::string(1, static_cast<char>(text.size())) + text;
        mediaChannel->write(preamble.data(), static_cast<int>(preamble.size()));
        // A case without a rule must be turned away before encryption, and so has nothing to send.
        if (!c.rule) {
            ASSERT_TRUE(runUntil([&] { return count("mediaRefused") == refusedBefore + 1; })) << c.what;
            EXPECT_FALSE(media->isEncrypted()) << c.what;
        } else {
            ASSERT_TRUE(runUntil([&] { return media->isEncrypted(); })) << c.what;
            c.send(*media);
            ASSERT_TRUE(runUntil([&] { return count("mediaViolation") == violationsBefore + 1; })) << c.what;
            std::string reported;
            // Each match overwrites the last, so the loop ends with the newest violation, which is
            // this case's: the count has just gone up by one.
            for (const Json::Value& line : lines())
                if (line["event"] == "mediaViolation")
                    reported = line["rule"].asString();
            // Finding the rule at position 0 means the report starts with it; further detail may
            // follow in the receiver's text.
            EXPECT_EQ(reported.rfind(c.rule, 0), 0u) << c.what << ": " << reported;
            const size_t kept = std::string(c.what) == "frame number repeated" ? 1 : 0;
            EXPECT_EQ(count("frame") + count("audio"), takenBefore + kept)
                << c.what << ": nothing that breaks a rule is taken";
        }
        ASSERT_TRUE(runUntil([&] { return !heard.disconnects.empty(); })) << c.what << ": the receiver closes it";
        // Cleared before the stream is destroyed, since the stream owns the channel and the next
        // step() would otherwise poll a deleted one.
        mediaChannel = nullptr;
        media.reset();
    }
    EXPECT_EQ(count("sessionEnded"), 0u) << "the control session stays up";
}

// Sends the same five frames twice on one session, first paced by feedback and then all at once.
// The first pass shows that the delay alone does no harm, so the violation in the second can only
// come from the missing wait.
TEST_F(TestReceiver, SlowFeedbackHoldsASenderToItsSendCredit)
{
    startReceiver({"--feedback-delay", "300"});
    connectSender();
    setUpCompositor();
    ASSERT_TRUE(shareScreen());
    const EncryptionParams& keys = events.capability.encryptions.at(0);
    const std::string picture(1000, 'p');
    // Each pass opens a fresh connection, on which numbering and credit start anew. The counts
    // taken here separate the second pass from the frames of the first.
    for (const bool waitsForCredit : {true, false}) {
        const size_t violationsBefore = count("mediaViolation");
        const size_t framesBefore = count("frame");
        auto media = std::make_unique<DataPacketStreamClientSide>(&platform);
        testsupport::RecordingStreamListener heard;
        media->setEventListener(&heard);
        ASSERT_TRUE(media->setKeys(keys.encryptionKey, keys.authenticationKey));
        mediaChannel = new NetworkedChannel(&platform, 3, false);
        mediaChannel->setPeerAddress("127.0.0.1", mediaPort);
        media->setChannel(mediaChannel);
        writePreamble(mediaChannel, client->getSessionId(), "video");
        ASSERT_TRUE(runUntil([&] { return media->isEncrypted(); }));
        for (uint32_t number = 1; number <= 5; ++number) {
            // Two frames go on the starting credit, each further one on a feedback.
            if (waitsForCredit && number > 2) {
                // The number of feedbacks needed trails the frame number by two: frame 3 waits for
                // one, frame 4 for two and frame 5 for three. At most two frames are then
                // unanswered at a time.
                ASSERT_TRUE(runUntil([&] { return heard.message51.size() >= number - 2; })) << number;
            }
            FrameHeader header;
            header.version = 1;
            header.kind = 1;
            header.width = 1280;
            header.height = 720;
            header.frameNumber = number;
            header.payloadSize = static_cast<uint32_t>(picture.size());
            // The result is not checked, because in the second pass the receiver may close the
            // connection while later frames are still being written.
            media->sendFrame(header, reinterpret_cast<const uint8_t*>(picture.data()),
                             static_cast<uint32_t>(picture.size()));
        }
        if (waitsForCredit) {
            ASSERT_TRUE(runUntil([&] { return heard.message51.size() == 5; }));
            EXPECT_EQ(count("frame"), framesBefore + 5);
            EXPECT_EQ(count("mediaViolation"), violationsBefore);
            EXPECT_TRUE(heard.disconnects.empty());
        } else {
            ASSERT_TRUE(runUntil([&] { return count("mediaViolation") == violationsBefore + 1; }));
            // Frames 1 and 2 use up the starting credit, frame 3 breaks the rule and ends the
            // connection, and so 4 and 5 are not counted although they were sent.
            EXPECT_EQ(count("frame"), framesBefore + 2) << "the third frame came without credit";
            bool named = false;
            for (const Json::Value& line : lines())
                named = named || (line["event"] == "mediaViolation" &&
                                  line["rule"].asString().rfind("frame beyond the send credit", 0) == 0);
            EXPECT_TRUE(named);
            ASSERT_TRUE(runUntil([&] { return !heard.disconnects.empty(); }));
        }
        mediaChannel = nullptr;
        media.reset();
    }
}

TEST_F(TestReceiver, NoFrameBeforeTheSourceShows)
{
    // Sends one frame on a fresh video connection of the session; true when
    // the receiver took it, false when it refused it as early.
    auto oneFrame = [&]() -> bool {
        const size_t violationsBefore = count("mediaViolation");
        const size_t framesBefore = count("frame");
        // Looked up on each call, because stopAll() clears the events and the second half of the
        // test runs with another receiver's keys.
        const EncryptionParams& keys = events.capability.encryptions.at(0);
        auto media = std::make_unique<DataPacketStreamClientSide>(&platform);
        // These checks are EXPECT and not ASSERT, since a fatal assertion returns without a value
        // and cannot stand in a lambda that returns bool.
        EXPECT_TRUE(media->setKeys(keys.encryptionKey, keys.authenticationKey));
        mediaChannel = new NetworkedChannel(&platform, 3, false);
        mediaChannel->setPeerAddress("127.0.0.1", mediaPort);
        media->setChannel(mediaChannel);
        writePreamble(mediaChannel, client->getSessionId(), "video");
        EXPECT_TRUE(runUntil([&] { return media->isEncrypted(); }));
        const std::string picture(100, 'p');
        FrameHeader header;
        header.version = 1;
        // The frame follows the other rules, with version 1, number 1 and a matching size, so
        // being early is the one thing it can be refused for.
        header.frameNumber = 1;
        header.payloadSize = static_cast<uint32_t>(picture.size());
        media->sendFrame(header, reinterpret_cast<const uint8_t*>(picture.data()),
                         static_cast<uint32_t>(picture.size()));
        // Waits for either outcome, so a refusal is seen as soon as it is reported and does not
        // have to run into the time limit.
        EXPECT_TRUE(runUntil([&] {
            return count("frame") > framesBefore || count("mediaViolation") > violationsBefore;
        }));
        // The stream is local and takes the channel with it when the lambda returns, so the
        // pointer step() polls is cleared first.
        mediaChannel = nullptr;
        return count("frame") > framesBefore;
    };
    auto lastRule = [&] {
        std::string rule;
        for (const Json::Value& line : lines())
            if (line["event"] == "mediaViolation")
                rule = line["rule"].asString();
        return rule;
    };

    // 1.0: a share must have been granted.
    startReceiver({"--version", "1.0"});
    connectSender();
    setUpCompositor();
    compositor->setSources(twoSources());
    // The sources are announced at this point but none is shared, which shows that an announcement
    // alone does not open the way for frames.
    EXPECT_FALSE(oneFrame());
    EXPECT_EQ(lastRule(), "frame before the source was shown as sharing");
    compositor->shareSource({"screen", LAYOUT_FULL}, nullptr);
    ASSERT_TRUE(runUntil([&] { return events.count("shareSourceReply") == 1; }));
    // The refused connection does not count against the session: after the share, a new connection
    // with the same frame number 1 is accepted.
    EXPECT_TRUE(oneFrame());

    // 1.1: the source must have been said to be sharing; a receiver that
    // never says so never gets a frame.
    stopAll();
    startReceiver({"--no-source-state"});
    connectSender();
    setUpCompositor();
    ASSERT_TRUE(shareScreen());
    EXPECT_EQ(events.lastShareV1_1.sourceState, SOURCE_STATE_CONNECTED) << "the answer does not say sharing either";
    EXPECT_FALSE(oneFrame());
    EXPECT_EQ(lastRule(), "frame before the source was shown as sharing");
}

// What the receiver is set up for decides, not the place in the list. In both accepted cases the
// fitting type comes second, and in the refused ones it is missing, even when two others are
// offered.
TEST_F(TestReceiver, PicksOnlyABoxTheSenderOffered)
{
    const struct {
        std::vector<std::string> receiverArgs;
        std::vector<AuthenticationType> offer;
        bool refused;
    } cases[] = {
        {{"--pin", "4711"}, {AUTH_NULL}, true},
        {{}, {AUTH_PA}, true},
        {{}, {AUTH_DCAP, AUTH_DCA}, true},
        {{"--pin", "4711"}, {AUTH_DCAP, AUTH_PA}, false},
        {{}, {AUTH_PA, AUTH_NULL}, false},
    };
    for (const auto& c : cases) {
        const std::string what = ::testing::PrintToString(c.receiverArgs) + " offered " + ::testing::PrintToString(c.offer);
        // Stopped at the start of a round rather than at its end, so the first pass clears an
        // empty fixture and the last one is left to TearDown().
        stopAll();
        startReceiver(c.receiverArgs);
        connectSender(kBothVersions, c.offer);
        if (c.refused) {
            ASSERT_TRUE(runUntil([&] { return sender->failed; })) << what;
            // The refusal is checked at both ends: the sender must learn the reason as an error
            // code before the connection closes, and the receiver must report it without ever
            // reporting a connection.
            EXPECT_EQ(sender->failedCode, ERR_NO_COMMON_AUTHENTICATION_BOX) << what;
            EXPECT_TRUE(waitForLine([](const Json::Value& l) {
                return l["event"] == "authenticationRefused" && l["code"] == 5002;
            })) << what;
            EXPECT_TRUE(runUntil([&] { return sender->count("channelDisconnected") > 0; })) << what;
            EXPECT_EQ(count("connected"), 0u) << what;
        } else if (c.receiverArgs.empty()) {
            // Without a PIN the null type needs no input, so the session goes straight through to
            // connected.
            ASSERT_TRUE(runUntil([&] { return client->getStateName() == "CONNECTED"; })) << what;
        } else {
            // No passcode is entered: the request itself proves which type was picked, and the
            // next round ends the waiting session.
            ASSERT_TRUE(runUntil([&] { return sender->passcodeRequested; })) << what;
            EXPECT_EQ(count("authenticationRefused"), 0u) << what;
        }
    }
}

// All requests go through one session in which "screen" holds slot-1. The refusals must leave that
// state untouched, because the accepted cases at the end of the table and the final unshare build
// on it.
TEST_F(TestReceiver, CompositorRefusesSourcesSlotsAndResourcesItNeverHeardOf)
{
    startReceiver({});
    connectSender();
    setUpCompositor();
    ASSERT_TRUE(shareScreen()); // "screen" and "slides" announced, "screen" shared in slot-1
    ASSERT_EQ(events.lastShareV1_1.sharedSourceID, "slot-1");
    // Written raw: the sender's own module would not even send most of these.
    auto request = [&](const std::string& method, const Json::Value& params, const char* reply) {
        // Counted per reply name, because several cases share one. The message is sent in the
        // compositor's name, so its answer reaches the same listener as the answers to the
        // module's own calls.
        const size_t before = events.count(reply);
        JsonRpcMessage message;
        message.setType(JSONRPC_REQUEST);
        message.setMethod(method);
        message.setParams(params);
        client->sendRequestMessage(message, compositor, nullptr);
        return runUntil([&] { return events.count(reply) == before + 1; });
    };
    auto object = [](std::initializer_list<std::pair<const char*, Json::Value>> members) {
        Json::Value value(Json::objectValue);
        for (const auto& [key, member] : members)
            value[key] = member;
        return value;
    };
    const struct {
        const char* what;
        const char* method;
        Json::Value params;
        const char* reply;
        int code; // 0: accepted
    } cases[] = {
        {"set-up of a source never announced", "compositor.setupSource",
         object({{"sourceID", "camera"}, {"width", 640}, {"height", 480}, {"encryptionType", "SALSA20"}}),
         "setupSourceReply", ERR_INVALID_PARAMETER_RECEIVED},
        {"set-up of a slot never granted", "compositor.setupSource",
         object({{"sharedSourceID", "slot-9"}, {"width", 640}, {"height", 480}, {"encryptionType", "SALSA20"}}),
         "setupSourceReply", ERR_SLOT_DOES_NOT_EXIST},
        {"set-up without encryption", "compositor.setupSource",
         object({{"sourceID", "slides"}, {"width", 640}, {"height", 480}, {"encryptionType", "NULL"}}),
         "setupSourceReply", ERR_INVALID_PARAMETER_RECEIVED},
        {"set-up naming no encryption", "compositor.setupSource",
         object({{"sourceID", "slides"}, {"width", 640}, {"height", 480}}), "setupSourceReply",
         ERR_INVALID_PARAMETER_RECEIVED},
        {"share of a source never announced", "compositor.shareSource",
         object({{"sourceID", "camera"}, {"layoutOption", "auto"}}), "shareSourceReplyV1_1",
         ERR_INVALID_PARAMETER_RECEIVED},
        {"unshare of a slot never granted", "compositor.unshareSource", object({{"sharedSourceID", "slot-9"}}),
         "unshareSourceReply", ERR_SLOT_DOES_NOT_EXIST},
        {"replace in a slot never granted", "compositor.replaceSource",
         object({{"sourceID", "slides"}, {"sharedSourceID", "slot-9"}}), "replaceSourceReply",
         ERR_SLOT_DOES_NOT_EXIST},
        {"replace by a source never announced", "compositor.replaceSource",
         object({{"sourceID", "camera"}, {"sharedSourceID", "slot-1"}}), "replaceSourceReply",
         ERR_INVALID_PARAMETER_RECEIVED},
        {"show of a resource never sent", "compositor.showResource",
         object({{"sourceID", "slides"}, {"resourceID", "picture-1"}}), "showResourceReply",
         ERR_INVALID_PARAMETER_RECEIVED},
        {"set-up of the shared slot again", "compositor.setupSource",
         object({{"sharedSourceID", "slot-1"}, {"width", 640}, {"height", 480}, {"encryptionType", "SALSA20"}}),
         "setupSourceReply", 0},
        {"replace by the other announced source", "compositor.replaceSource",
         object({{"sourceID", "slides"}, {"sharedSourceID", "slot-1"}}), "replaceSourceReply", 0},
    };
    for (const auto& c : cases) {
        const size_t refusedBefore = count("compositorRefused");
        ASSERT_TRUE(request(c.method, c.params, c.reply)) << c.what;
        const std::string reply = c.reply;
        // Each kind of reply leaves its error in a different place: set-ups in lastSetup, shares
        // in lastShareV1_1, the rest in lastError. The cast gives the branches one common type, so
        // the result is a reference to the recorded object and not a copy.
        const ErrorParams& error = reply == "setupSourceReply"       ? static_cast<const ErrorParams&>(events.lastSetup)
                                   : reply == "shareSourceReplyV1_1" ? events.lastShareV1_1
                                                                     : events.lastError;
        // received tells whether the reply carried an error, so it must be set for the cases with
        // a code and clear for those with 0.
        EXPECT_EQ(error.received, c.code != 0) << c.what;
        if (c.code != 0) {
            EXPECT_EQ(error.code, c.code) << c.what;
            EXPECT_TRUE(waitForLine([&](const Json::Value& l) {
                return l["event"] == "compositorRefused" && l["code"] == c.code;
            })) << c.what;
        } else {
            EXPECT_EQ(count("compositorRefused"), refusedBefore) << c.what;
        }
    }
    // The slot shows "slides" now: its unshare ends that source's sharing.
    compositor->unshareSource("slot-1", nullptr);
    // Two, not one: the table already had an unshare of "slot-9" answered, with an error, under
    // the same name.
    ASSERT_TRUE(runUntil([&] { return events.count("unshareSourceReply") == 2; }));
    EXPECT_FALSE(events.lastError.received);
    ASSERT_TRUE(runUntil([&] { return events.state.sourceState == SOURCE_STATE_CONNECTED; }));
    EXPECT_EQ(events.state.sourceID, "slides");
    EXPECT_EQ(count("sessionEnded"), 0u);
}

// The expected version is the highest one both sides have. The table covers each side being the
// narrower one as well as two pairs with nothing in common, where the receiver must answer with an
// error and then close.
TEST_F(TestReceiver, AnswersTheHighestCommonVersionAndRefusesWhenThereIsNone)
{
    const struct {
        std::vector<std::string> receiverArgs;
        std::set<Version> senderOffers;
        const char* expected; // null: refused
    } cases[] = {
        {{}, kBothVersions, "1.1"},
        {{}, {Version(1, 0)}, "1.0"},
        {{"--version", "1.0"}, kBothVersions, "1.0"},
        {{"--version", "1.0,1.1"}, {Version(1, 1)}, "1.1"},
        {{"--version", "1.1"}, {Version(1, 0)}, nullptr},
        {{"--version", "1.0"}, {Version(1, 1)}, nullptr},
    };
    for (const auto& c : cases) {
        const std::string what = ::testing::PrintToString(c.receiverArgs) + " offered " +
                                 std::to_string(c.senderOffers.size()) + " -> " + (c.expected ? c.expected : "refused");
        stopAll();
        startReceiver(c.receiverArgs);
        connectSender(c.senderOffers);
        // This is the sender's own record and comes with the reply to its connect request, whether
        // that is an acceptance or an error. count("connected") further down reads the receiver's
        // lines and means an accepted session.
        ASSERT_TRUE(runUntil([&] { return sender->count("connected") == 1; })) << what;
        if (c.expected) {
            EXPECT_FALSE(sender->lastReply.error.received) << what;
            EXPECT_EQ(versionToString(client->getNegotiatedVersion()), c.expected) << what;
            ASSERT_TRUE(runUntil([&] { return client->getStateName() == "CONNECTED"; })) << what;
            ASSERT_TRUE(waitForLine([&](const Json::Value& l) {
                // The receiver's report must name the same version as the sender's result, so a
                // disagreement between the two ends would show.
                return l["event"] == "connected" && l["version"] == c.expected;
            })) << what;
        } else {
            EXPECT_TRUE(sender->lastReply.error.received) << what;
            EXPECT_EQ(sender->lastReply.error.code, ERR_INVALID_PARAMETER_RECEIVED) << what;
            EXPECT_NE(client->getStateName(), "CONNECTED") << what;
            EXPECT_TRUE(waitForLine([](const Json::Value& l) { return l["event"] == "connectRefused"; })) << what;
            EXPECT_TRUE(runUntil([&] { return sender->count("channelDisconnected") > 0; })) << what
                << ": the receiver closes a session it cannot serve";
            EXPECT_EQ(count("connected"), 0u) << what;
        }
    }
}

TEST_F(TestReceiver, SourceStateFollowsShareAndUnshareInOneOne)
{
    startReceiver({});
    connectSender();
    setUpCompositor();
    ASSERT_EQ(client->getNegotiatedVersion(), Version(1, 1));
    ASSERT_TRUE(shareScreen());
    ASSERT_TRUE(runUntil([&] { return events.count("sourceState") == 1; }))
        << "a sender waits for the sharing state before it streams";
    EXPECT_EQ(events.state.sourceID, "screen");
    EXPECT_EQ(events.state.sourceState, SOURCE_STATE_SHARING);

    compositor->unshareSource(events.lastShareV1_1.sharedSourceID, nullptr);
    // Waits for both events in whatever order they come. A wrong order then fails in the
    // comparison below with both names printed, not as a time-out.
    ASSERT_TRUE(runUntil([&] { return events.count("sourceState") == 2 && events.count("unshareSourceReply") == 1; }));
    EXPECT_EQ(events.state.sourceID, "screen");
    EXPECT_EQ(events.state.sourceState, SOURCE_STATE_CONNECTED);
    // The state comes before the answer: a sender that ends its session on
    // the answer has heard it already.
    EXPECT_EQ(std::vector<std::string>(events.events.end() - 2, events.events.end()),
              (std::vector<std::string>{"sourceState", "unshareSourceReply"}));
}

// The same steps as in the test before, with the receiver told to answer first. The two expected
// orders are each other's reverse, so together they show that the option changes the order and
// nothing else about the final state.
TEST_F(TestReceiver, StateAfterUnshareOptionAnswersFirst)
{
    startReceiver({"--state-after-unshare"});
    connectSender();
    setUpCompositor();
    ASSERT_TRUE(shareScreen());
    ASSERT_TRUE(runUntil([&] { return events.count("sourceState") == 1; }));
    compositor->unshareSource(events.lastShareV1_1.sharedSourceID, nullptr);
    ASSERT_TRUE(runUntil([&] { return events.count("sourceState") == 2 && events.count("unshareSourceReply") == 1; }));
    EXPECT_EQ(events.state.sourceState, SOURCE_STATE_CONNECTED);
    EXPECT_EQ(std::vector<std::string>(events.events.end() - 2, events.events.end()),
              (std::vector<std::string>{"unshareSourceReply", "sourceState"}));
}

// Checks for each combination of options that what the receiver announces, what it sets up and
// what it refuses agree. The last row repeats the base unit at version 1.0, because an extension
// is offered for particular versions.
TEST_F(TestReceiver, ResourceModuleAndBaseUnitAreOptions)
{
    const struct {
        std::vector<std::string> args;
        bool resource;
        bool baseUnit;
    } cases[] = {
        {{}, true, false},
        {{"--base-unit"}, true, true},
        {{"--no-resource"}, false, false},
        {{"--no-resource", "--base-unit", "--version", "1.0"}, false, true},
    };
    // Reads through the sender member at each call, so after stopAll() and connectSender() it
    // counts the new sender's replies, starting from zero.
    auto setupReplies = [&] {
        const auto& seen = sender->compositorBase.events;
        return std::count(seen.begin(), seen.end(), "setupReply");
    };
    for (const auto& c : cases) {
        const std::string what = ::testing::PrintToString(c.args);
        stopAll();
        startReceiver(c.args);
        connectSender();
        ASSERT_TRUE(runUntil([&] { return client->getStateName() == "CONNECTED"; })) << what;
        ASSERT_TRUE(runUntil([&] { return !sender->compositorBase.lastCaps.optionalModules.empty(); })) << what;
        const CapsNotificationParams& caps = sender->compositorBase.lastCaps;
        // The server role is required because this sender is the client of the module; a receiver
        // that named the module only as a client would be of no use to it.
        const bool resource = std::any_of(caps.optionalModules.begin(), caps.optionalModules.end(), [](const auto& m) {
            return m.type == MODULE_RESOURCE && m.roles.count(ROLE_SERVER);
        });
        EXPECT_EQ(resource, c.resource) << what;
        const Version version = client->getNegotiatedVersion();
        // An extension is known by its name, not by a type, and counts as offered only if the
        // negotiated version is in its list.
        const bool baseUnit = std::any_of(caps.extensionModules.begin(), caps.extensionModules.end(), [&](const auto& m) {
            return m.name == "vantaboard" && m.roles.count(ROLE_SERVER) && m.versions.count(version);
        });
        EXPECT_EQ(baseUnit, c.baseUnit) << what;

        SetupModulesParams setup;
        setup.optionalModules = {MODULE_COMPOSITOR};
        if (c.resource)
            setup.optionalModules.insert(MODULE_RESOURCE);
        BaseUnitEvents heard;
        if (c.baseUnit) {
            // The set-up request carries a pointer to this module, so it has to exist first. Its
            // listener is attached before the request as well, so that the notification following
            // the set-up is not missed.
            vantaboard = std::make_unique<VantaboardModuleClient>(&platform, client.get(), version);
            vantaboard->setEventListener(&heard);
            setup.extensionModules.push_back({VantaboardModuleClient::kName, version, vantaboard.get()});
        }
        client->getBaseModule()->setupModules(setup, nullptr);
        ASSERT_TRUE(runUntil([&] { return setupReplies() == 1; })) << what;
        // received is false when the reply carries no error; code and message are printed to name
        // the reason if it does.
        EXPECT_FALSE(sender->compositorBase.lastReply.received)
            << what << ": " << sender->compositorBase.lastReply.code << " " << sender->compositorBase.lastReply.message;
        if (c.baseUnit) {
            ASSERT_TRUE(runUntil([&] { return heard.notifications == 1; })) << what;
            EXPECT_EQ(heard.last.roomName, "Test room") << what;
            EXPECT_FALSE(heard.last.baseUnitVersion.empty()) << what;
        }
        // Continues in the same session, after the compositor was set up successfully, so the
        // refusal concerns the resource module alone.
        if (!c.resource) {
            // A set-up of what was not offered is refused by the receiver
            // (the library would not even send it: the request goes raw).
            JsonRpcMessage request;
            request.setType(JSONRPC_REQUEST);
            request.setMethod(BaseNames::Method::setupModules);
            Json::Value modules(Json::arrayValue);
            Json::Value element(Json::objectValue);
            element["name"] = "resource";
            modules.append(element);
            request.setParams(modules);
            client->sendRequestMessage(request, client->getBaseModule(), nullptr);
            // The second reply of this session; the first belonged to the compositor's set-up
            // above.
            ASSERT_TRUE(runUntil([&] { return setupReplies() == 2; })) << what;
            EXPECT_TRUE(sender->compositorBase.lastReply.received) << what;
            EXPECT_EQ(sender->compositorBase.lastReply.code, ERR_INVALID_PARAMETER_RECEIVED) << what;
            EXPECT_TRUE(waitForLine([](const Json::Value& l) { return l["event"] == "setupRefused"; })) << what;
        }
    }
}

// Three set-ups in a row: one refused for a module the sender lacks, one accepted, and one refused
// for a module already in use. The accepted one in the middle shows that an earlier refusal does
// not spoil the session.
TEST_F(TestReceiver, SetsUpOnlyWhatTheSenderAnnouncedAndOnlyOnce)
{
    startReceiver({});
    connectSender();
    ASSERT_TRUE(runUntil([&] { return client->getStateName() == "CONNECTED"; }));
    ASSERT_TRUE(runUntil([&] { return !sender->compositorBase.lastCaps.optionalModules.empty(); }));
    auto setupReplies = [&] {
        const auto& seen = sender->compositorBase.events;
        return std::count(seen.begin(), seen.end(), "setupReply");
    };
    // Written raw: the sender's base module checks its own capabilities.
    auto rawSetup = [&](std::initializer_list<const char*> names) {
        // Taken before sending, so that the helper works before and after the ordinary set-up,
        // whatever number of replies has come in by then.
        const auto before = setupReplies();
        JsonRpcMessage request;
        request.setType(JSONRPC_REQUEST);
        request.setMethod(BaseNames::Method::setupModules);
        Json::Value modules(Json::arrayValue);
        for (const char* name : names) {
            Json::Value element(Json::objectValue);
            element["name"] = name;
            modules.append(element);
        }
        request.setParams(modules);
        client->sendRequestMessage(request, client->getBaseModule(), nullptr);
        return runUntil([&] { return setupReplies() == before + 1; });
    };
    // Gives the newest refusal, as each match replaces the one before. The second refusal would
    // otherwise be compared with the text of the first.
    auto lastRefusal = [&] {
        std::string reason;
        for (const Json::Value& line : lines())
            if (line["event"] == "setupRefused")
                reason = line["reason"].asString();
        return reason;
    };
    // The receiver offers the pointer module; this sender never announced it.
    ASSERT_TRUE(rawSetup({"pointer"}));
    EXPECT_TRUE(sender->compositorBase.lastReply.received);
    EXPECT_EQ(sender->compositorBase.lastReply.code, ERR_INVALID_PARAMETER_RECEIVED);
    // The text names the cause, because the same error code is also used for modules the receiver
    // does not offer.
    EXPECT_EQ(lastRefusal(), "module not announced by the sender as its client: pointer");

    SetupModulesParams setup;
    setup.optionalModules = {MODULE_COMPOSITOR};
    client->getBaseModule()->setupModules(setup, nullptr);
    ASSERT_TRUE(runUntil([&] { return events.count("receiverNotification") == 1; }));
    EXPECT_FALSE(sender->compositorBase.lastReply.received);

    // The resource module on its own would be acceptable, being announced by the sender and
    // offered by the receiver. Paired with a compositor that already exists it must not be set up
    // either: the list is taken whole or not at all.
    ASSERT_TRUE(rawSetup({"compositor", "resource"}));
    EXPECT_TRUE(sender->compositorBase.lastReply.received);
    EXPECT_EQ(lastRefusal(), "module already set up: compositor");
    EXPECT_EQ(count("compositor"), 1u) << "the compositor the sender uses stays";
    EXPECT_EQ(count("resourceModule"), 0u) << "a refused set-up sets up nothing";
    EXPECT_EQ(count("sessionEnded"), 0u);
}

// Pairs an announced ability with its use: the receiver says it can show messages, so a request
// must be answered without an error and appear in its output with the title and text unchanged.
TEST_F(TestReceiver, AnnouncesOnlyWhatItDoesAndShowsMessages)
{
    startReceiver({});
    connectSender();
    ASSERT_TRUE(runUntil([&] { return client->getStateName() == "CONNECTED"; }));
    ASSERT_TRUE(runUntil([&] { return !sender->compositorBase.lastCaps.optionalModules.empty(); }));
    EXPECT_TRUE(sender->compositorBase.lastCaps.canShowMessages);
    EXPECT_FALSE(sender->compositorBase.lastCaps.canResumeSession) << "it never takes a lost session up again";
    ShowMessageParams message;
    message.title = "Notice";
    message.message = "Meeting ends in 5 minutes";
    message.level = SHOW_LOG_WARNING;
    client->getBaseModule()->showMessage(message, nullptr);
    ASSERT_TRUE(runUntil([&] {
        const auto& seen = sender->compositorBase.events;
        return std::count(seen.begin(), seen.end(), "showMessageReply") == 1;
    })) << "a message request is answered";
    EXPECT_FALSE(sender->compositorBase.lastReply.received);
    ASSERT_TRUE(waitForLine([](const Json::Value& l) {
        return l["event"] == "showMessage" && l["message"] == "Meeting ends in 5 minutes" && l["title"] == "Notice";
    }));
}

namespace {

// A sender session paced as a real one, long enough for every alive check,
// statistics report and keep-alive on both ends to run several times. It has
// a ctest entry of its own (it takes half a minute, run beside the rest).
class TestReceiverPacedSession : public TestReceiver {
protected:
    // Covers three reporting periods of ten seconds, of which the checks at the end require two.
    static constexpr int kSeconds = 30;
    static constexpr int kFramesPerSecond = 30;
    static constexpr int kAudioBlockMs = 20;

    // One media connection with what it has heard. The channel pointer serves for polling and for
    // the final connection check, and is valid as long as the stream is.
    struct Media {
        std::unique_ptr<DataPacketStreamClientSide> stream;
        NetworkedChannel* channel = nullptr; // owned by the stream
        testsupport::RecordingStreamListener heard;
    };

    // Opens one media connection as the sender client does: keys, a check
    // that its counter windows stay apart from the other connection's (both
    // run under the same keys), the channel, then the preamble.
    void openMedia(Media& media, const std::string& medium, const Media& other)
    {
        const EncryptionParams& keys = events.capability.encryptions.at(0);
        // The number grows with the connections already open, 2 for the first and 3 for the
        // second, so the two differ from each other and from the control channel's 0.
        media.channel = new NetworkedChannel(&platform, static_cast<uint8_t>(2 + extraMedia.size()), false);
        media.channel->setPeerAddress("127.0.0.1", events.capability.mediaPort);
        media.stream = std::make_unique<DataPacketStreamClientSide>(&platform);
        media.stream->setEventListener(&media.heard);
        ASSERT_TRUE(media.stream->setKeys(keys.encryptionKey, keys.authenticationKey));
        // Holds a reference to the other connection, so both Media objects must exist before
        // either is opened. The first one opened finds no stream on the other side and passes.
        // Since both carry the check, whichever becomes encrypted second makes the real
        // comparison.
        media.stream->setCounterCheck([&other](const unifiedprotocoldataplane::EncryptionCounters& counters) {
            return !other.stream || !other.stream->isEncrypted() ||
                   counters.apartFrom(other.stream->encryptionCounters());
        });
        media.stream->setChannel(media.channel);
        // Listed so that step() polls it together with the other one; the single mediaChannel
        // member would not hold two.
        extraMedia.push_back(media.channel);
        writePreamble(media.channel, client->getSessionId(), medium);
    }
};

} // namespace

TEST_F(TestReceiverPacedSession, ThirtySecondsOfVideoAndAudioWithoutADrop)
{
    startReceiver({});
    connectSender();
    setUpCompositor();
    ASSERT_TRUE(shareScreen());
    // Version 1.1 lets frames in only after the source was said to be sharing, so the first frame
    // waits for that notification and not just for the answer to the share.
    ASSERT_TRUE(runUntil([&] { return events.count("sourceState") == 1; }));

    Media video, audio;
    openMedia(video, "video", audio);
    openMedia(audio, "audio", video);
    ASSERT_TRUE(runUntil([&] { return video.stream->isEncrypted() && audio.stream->isEncrypted(); }));
    EXPECT_TRUE(video.stream->encryptionCounters().apartFrom(audio.stream->encryptionCounters()));

    const std::string picture(20000, 'v');
    // One block of 20 ms at 48000 samples a second, 2 channels and 2 bytes a sample: 960 samples
    // times 4 bytes make 3840.
    const std::string sound(3840, 'a');
    uint32_t framesSent = 0;
    uint32_t blocksSent = 0;
    const auto start = std::chrono::steady_clock::now();
    auto dropped = [&] { return !video.heard.disconnects.empty() || !audio.heard.disconnects.empty(); };
    for (;;) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= kSeconds * 1000 || dropped())
            break;
        // One frame and one block at a time, with the sender's channels read
        // and its clock moved on between them as its own loop does: a test
        // process that fell behind on a busy machine catches up without
        // leaving its connections unread (and its clock standing) for as
        // long as a whole burst takes.
        bool sent = false;
        // What is due follows from the time passed, not from the last send, so delays do not
        // accumulate. At 33 ms the division gives 990 / 1000 = 0 and nothing is due; at 34 ms it
        // gives 1 and the first frame goes. Multiplying before dividing keeps that precision.
        if (framesSent < elapsed * kFramesPerSecond / 1000) {
            FrameHeader header;
            header.version = 1;
            header.kind = 3;
            header.width = 1280;
            header.height = 720;
            // Counted up before use, so the first frame carries number 1 and framesSent is also
            // the number of frames sent so far.
            header.frameNumber = ++framesSent;
            header.payloadSize = static_cast<uint32_t>(picture.size());
            ASSERT_TRUE(video.stream->sendFrame(header, reinterpret_cast<const uint8_t*>(picture.data()),
                                                static_cast<uint32_t>(picture.size())));
            sent = true;
        }
        // The same reckoning for audio: the first block is due at 20 ms, and at 100 ms five should
        // have gone.
        if (blocksSent < elapsed / kAudioBlockMs) {
            unifiedprotocoldataplane::Message100Header block;
            block.payloadSize = static_cast<uint32_t>(sound.size());
            block.sampleRate = 48000;
            block.channels = 2;
            block.bitsPerSample = 16;
            block.field21 = 127; // the sender client's fixed last byte
            ++blocksSent;
            ASSERT_TRUE(audio.stream->sendMessage100(block, reinterpret_cast<const uint8_t*>(sound.data()),
                                                     static_cast<uint32_t>(sound.size())));
            sent = true;
        }
        step();
        // Sleeps only when nothing was due, so a sender that is behind goes straight on to its
        // next frame or block.
        if (!sent)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(dropped()) << "video: " << ::testing::PrintToString(video.heard.disconnects)
                            << " audio: " << ::testing::PrintToString(audio.heard.disconnects);
    // Waits, not bounds: a receiver held up on a busy machine catches up.
    ASSERT_TRUE(runUntil([&] { return count("frame") == framesSent && count("audio") == blocksSent; }, 60s));
    // Feedback is awaited separately from the frame lines, because it has to travel back and be
    // read here after the receiver has reported the frame.
    ASSERT_TRUE(runUntil([&] { return video.heard.message51.size() == framesSent; }, 60s));
    // Checked again, since a connection could also have been lost while the waits above let both
    // ends catch up.
    EXPECT_FALSE(dropped());
    EXPECT_TRUE(video.channel->isConnected() && audio.channel->isConnected());
    EXPECT_EQ(client->getStateName(), "CONNECTED");
    EXPECT_EQ(sender->count("channelDisconnected"), 0u);
    EXPECT_EQ(count("mediaEnded"), 0u);
    EXPECT_EQ(count("sessionEnded"), 0u);

    // Statistics both ways: every ten seconds each end reports what it sent
    // and received, alive messages (one a second) included.
    for (const Media* media : {&video, &audio}) {
        // 30 / 10 - 1 gives 2: the third report falls at about the end of the run and may not have
        // been made yet.
        ASSERT_GE(media->heard.statistics.size(), size_t(kSeconds / 10 - 1));
        for (const auto& [elapsedMs, s] : media->heard.statistics) {
            // Accepts 8.5 to 11.5 seconds between reports, as the timers are looked at only when
            // step() runs and a busy machine delays that.
            EXPECT_NEAR(static_cast<double>(elapsedMs), 10000.0, 1500.0);
            // About ten alive messages fit into one period; 8 leaves room for those that fall just
            // outside it.
            EXPECT_GE(s.encryptedMessagesReceived, 8u) << "the receiver's alive messages";
            EXPECT_GE(s.encryptedMessagesSent, 8u);
        }
    }
    size_t reports = 0;
    for (const Json::Value& line : lines()) {
        if (line["event"] != "statistics")
            continue;
        ++reports;
        EXPECT_GE(line["encryptedSent"].asUInt(), 8u) << line["medium"].asString();
        EXPECT_GE(line["encryptedReceived"].asUInt(), 8u) << line["medium"].asString();
    }
    // At least two reports for each of the two connections, so 4 in all, since both media write to
    // the same output.
    EXPECT_GE(reports, size_t(2 * (kSeconds / 10 - 1)));
    // video and audio are local and take their channels with them at the end of the test, so the
    // list of plain pointers is emptied while they are still valid.
    extraMedia.clear();
}

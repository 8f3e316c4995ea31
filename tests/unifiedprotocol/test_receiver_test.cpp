// A sender session against the test receiver (tests/peers/up_test_receiver)
// started as its own process: TLS on 127.0.0.1, null or PIN authentication,
// module set-up, the compositor exchange, then the encrypted data plane to
// the media port the receiver announced. The receiver's JSON lines must
// report every source, request and frame, with checksums of the payloads.
#include "unifiedprotocol/dataplane/data_packet_stream_client_side.h"
#include "unifiedprotocol/engine/client_tls_context.h"
#include "unifiedprotocol/engine/default_packet_channel.h"
#include "unifiedprotocol/engine/networked_channel.h"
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
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using namespace unifiedprotocol;
using namespace unifiedprotocol::test;
using unifiedprotocoldataplane::DataPacketStreamClientSide;
using unifiedprotocoldataplane::FrameHeader;
using uptest::testPki;

namespace {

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
    explicit SenderBase(SenderEvents& events) : events_(events) {}
    void modulesConfiguredEvent(std::vector<std::pair<ModuleType, Module*>> modules, RoleType role) override
    {
        BaseEvents::modulesConfiguredEvent(modules, role);
        for (const auto& [type, module] : modules)
            if (type == MODULE_COMPOSITOR) {
                compositor = dynamic_cast<CompositorModuleClient*>(module);
                compositor->setEventListener(&events_);
            }
    }
    CompositorModuleClient* compositor = nullptr;

private:
    SenderEvents& events_;
};

class Sender : public SenderHost {
public:
    Sender(Platform* platform, Protocol* protocol, NetworkedChannel* channel, SenderEvents& events)
        : SenderHost(platform, protocol, channel), compositorBase(events)
    {
        caps.optionalModules = {{MODULE_COMPOSITOR, {ROLE_CLIENT}}};
    }
    void baseModuleCreatedEvent(BaseModule* module) override
    {
        RecordingListener::baseModuleCreatedEvent(module);
        module->setEventListener(&compositorBase);
        module->setCapability(caps);
    }
    SenderBase compositorBase;
};

class TestReceiver : public ::testing::Test {
protected:
    void SetUp() override
    {
        setReceiverAuthorityFile(testPki().caPem);
        // The TLS layer and the PIN box print certificate notes on stdout.
        ::testing::internal::CaptureStdout();
    }

    void TearDown() override
    {
        stream.reset();
        client.reset();
        sender.reset();
        packets.reset();
        receiver.reset();
        setReceiverAuthorityFile("");
        ::testing::internal::GetCapturedStdout();
    }

    void startReceiver(const std::vector<std::string>& extra)
    {
        port = uptest::freeLoopbackPort();
        std::vector<std::string> argv{LUMACAST_BINARY_DIR "/tests/peers/up_test_receiver", "--port",
                                      std::to_string(port), "--cert", testPki().serverCert, "--key",
                                      testPki().serverKey};
        argv.insert(argv.end(), extra.begin(), extra.end());
        receiver = std::make_unique<uptest::ChildProcess>(argv, dir.file("out.jsonl"), dir.file("err.txt"));
        ASSERT_TRUE(waitForLine([](const Json::Value& l) { return l["event"] == "listening"; }));
        mediaPort = lines().front()["mediaPort"].asInt();
    }

    // Every JSON line the receiver has written so far.
    std::vector<Json::Value> lines()
    {
        std::vector<Json::Value> out;
        std::istringstream in(uptest::readFile(dir.file("out.jsonl")));
        std::string text;
        Json::CharReaderBuilder builder;
        while (std::getline(in, text)) {
            Json::Value line;
            std::string errors;
            std::istringstream one(text);
            if (Json::parseFromStream(builder, one, &line, &errors))
                out.push_back(line);
        }
        return out;
    }

    size_t count(const std::string& event)
    {
        size_t n = 0;
        for (const Json::Value& line : lines())
            n += line["event"] == event ? 1 : 0;
        return n;
    }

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

    // Drives the sender (network polls, one virtual millisecond a round)
    // until the condition holds or the limit passes.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s)
    {
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < giveUp) {
            if (done())
                return true;
            if (client && client->getPacketChannel())
                channel->poll();
            if (mediaChannel)
                mediaChannel->poll();
            platform.advance(1);
            std::this_thread::sleep_for(200us);
        }
        return done();
    }

    void connectSender()
    {
        channel = new NetworkedChannel(&platform, 0, true);
        channel->setPeerAddress("127.0.0.1", port);
        channel->setTimeout(5);
        channel->startRecordingReceivedData();
        channel->startRecordingSentData();
        packets = std::make_unique<DefaultPacketChannel>(&platform, channel);
        client = std::make_unique<Protocol>(&platform, true);
        sender = std::make_unique<Sender>(&platform, client.get(), channel, events);
        client->setEventListener(sender.get());
        ConnectConfig config;
        config.vendor = "Velto";
        config.productName = "Lumacast";
        config.userName = "tester";
        config.supportedProtocols = {Version(1, 0), Version(1, 1)};
        client->configure(config);
        client->setPacketChannel(packets.get());
    }

    void setUpCompositor()
    {
        ASSERT_TRUE(runUntil([&] { return client->getStateName() == "CONNECTED"; }));
        ASSERT_TRUE(runUntil([&] { return !sender->compositorBase.lastCaps.optionalModules.empty(); }));
        SetupModulesParams setup;
        setup.optionalModules = {MODULE_COMPOSITOR};
        client->getBaseModule()->setupModules(setup, nullptr);
        ASSERT_TRUE(runUntil([&] { return events.count("receiverNotification") == 1; }));
        compositor = sender->compositorBase.compositor;
        ASSERT_NE(compositor, nullptr);
    }

    FakePlatform platform;
    uptest::TempDir dir;
    int port = 0;
    int mediaPort = 0;
    std::unique_ptr<uptest::ChildProcess> receiver;
    SenderEvents events;
    NetworkedChannel* channel = nullptr;
    std::unique_ptr<DefaultPacketChannel> packets;
    std::unique_ptr<Protocol> client;
    std::unique_ptr<Sender> sender;
    CompositorModuleClient* compositor = nullptr;
    NetworkedChannel* mediaChannel = nullptr; // owned by the stream
    std::unique_ptr<DataPacketStreamClientSide> stream;
};

} // namespace

TEST_F(TestReceiver, MirroringSessionWithPinFramesAndThumbnail)
{
    startReceiver({"--pin", "4711"});
    connectSender();
    ASSERT_TRUE(runUntil([&] { return sender->passcodeRequested; }));
    sender->handler->setPasscode("4711", channel);
    setUpCompositor();
    ASSERT_EQ(client->getNegotiatedVersion(), Version(1, 1));

    // The receiver's capabilities name its media port and the keys.
    const ReceiverCapability& capability = events.capability;
    EXPECT_EQ(capability.mediaPort, mediaPort);
    ASSERT_EQ(capability.encryptions.size(), 1u);
    EXPECT_EQ(capability.encryptions[0].encryptionType, ENCRYPTION_SALSA20);

    compositor->setSources(twoSources());
    SetupSourceParams setup;
    setup.sourceID = "screen";
    setup.width = 1920;
    setup.height = 1080;
    setup.encryptionType = ENCRYPTION_SALSA20;
    compositor->setupSource(setup, nullptr);
    compositor->shareSource({"screen", LAYOUT_FULL}, nullptr);
    ASSERT_TRUE(runUntil([&] { return events.count("shareSourceReplyV1_1") == 1; }));
    EXPECT_EQ(events.lastShareV1_1.sharedSourceID, "slot-1");
    EXPECT_EQ(events.lastShareV1_1.sourceState, SOURCE_STATE_SHARING);
    EXPECT_EQ(events.lastSetup.width, 1920u);

    // The media connection: preamble, encryption start, frames.
    mediaChannel = new NetworkedChannel(&platform, 1, false);
    mediaChannel->setPeerAddress("127.0.0.1", capability.mediaPort);
    stream = std::make_unique<DataPacketStreamClientSide>(&platform);
    testsupport::RecordingStreamListener feedback;
    stream->setEventListener(&feedback);
    ASSERT_TRUE(stream->setKeys(capability.encryptions[0].encryptionKey, capability.encryptions[0].authenticationKey));
    stream->setChannel(mediaChannel);
    const std::string text = client->getSessionId() + "/1/2/video";
    const std::string preamble = std::string(1, '\0') + std::string(1, static_cast<char>(text.size())) + text;
    mediaChannel->write(preamble.data(), static_cast<int>(preamble.size()));
    ASSERT_TRUE(runUntil([&] { return stream->isEncrypted(); }));

    std::mt19937 random(11);
    std::vector<std::string> frames;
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
        header.frameNumber = static_cast<uint32_t>(i + 1);
        header.payloadSize = static_cast<uint32_t>(frames[i].size());
        ASSERT_TRUE(stream->sendFrame(header, reinterpret_cast<const uint8_t*>(frames[i].data()),
                                      static_cast<uint32_t>(frames[i].size())));
    }
    ASSERT_TRUE(runUntil([&] { return count("frame") == frames.size(); }, 30s));
    size_t seen = 0;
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

    const std::string jpeg = std::string("\xff\xd8\xff\xe0", 4) + std::string(5000, 'j');
    ThumbnailNotificationParams thumbnail;
    thumbnail.sourceID = "screen";
    dynamic_cast<CompositorModuleClientV1_1*>(compositor)
        ->sendThumbnail(thumbnail, static_cast<uint32_t>(jpeg.size()), reinterpret_cast<const uint8_t*>(jpeg.data()));
    compositor->unshareSource("slot-1", nullptr);
    ASSERT_TRUE(runUntil([&] { return events.count("unshareSourceReply") == 1; }));
    EXPECT_FALSE(events.lastError.received);
    ASSERT_TRUE(waitForLine([&](const Json::Value& l) { return l["event"] == "thumbnail"; }));

    std::vector<std::string> order;
    for (const Json::Value& line : lines())
        if (line["event"] != "frame" && line["event"] != "statistics")
            order.push_back(line["event"].asString());
    EXPECT_EQ(order, (std::vector<std::string>{"listening", "session", "connected", "compositor", "sources",
                                               "setupSource", "shareSource", "media", "encrypted", "thumbnail",
                                               "unshareSource"}));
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
    // Keys never appear in what the receiver reports.
    EXPECT_EQ(uptest::readFile(dir.file("out.jsonl")).find(capability.encryptions[0].encryptionKey), std::string::npos);
}

TEST_F(TestReceiver, NullAuthenticationVersionOneZeroAndAnUnknownSession)
{
    startReceiver({"--version", "1.0"});
    connectSender();
    setUpCompositor();
    EXPECT_EQ(client->getNegotiatedVersion(), Version(1, 0));
    EXPECT_EQ(dynamic_cast<CompositorModuleClientV1_1*>(compositor), nullptr);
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
    stream->setChannel(mediaChannel);
    const std::string text = "session-99/1/2/audio";
    const std::string preamble = std::string(1, '\0') + std::string(1, static_cast<char>(text.size())) + text;
    mediaChannel->write(preamble.data(), static_cast<int>(preamble.size()));
    ASSERT_TRUE(waitForLine([](const Json::Value& l) { return l["event"] == "mediaRefused"; }));
    EXPECT_FALSE(stream->isEncrypted());
    for (const Json::Value& line : lines()) {
        if (line["event"] == "session") {
            EXPECT_EQ(line["authentication"].asString(), "null");
        }
    }
}

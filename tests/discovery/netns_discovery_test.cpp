// The discovery service against real peers: every receiver lives in a
// network namespace of its own, joined to the client's namespace by a veth
// pair, and the discovery code runs inside the client namespace.
#include "discovery/device_discovery.h"
#include "discovery/lumacast_v1_discovery.h"
#include "discovery/mdns_discovery.h"
#include "discovery/mdns_message.h"
#include "discovery/socket_poller.h"
#include "discovery/ssdp_message.h"
#include "discovery/udp_socket.h"
#include "discovery/support/broadcast_responder.h"
#include "discovery/support/log_capture.h"
#include "discovery/support/peers.h"
#include "discovery/support/recording_listener.h"
#include "discovery/support/wire_builders.h"
#include "support/netns_lab.h"
#include "support/threads.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <thread>

using devicediscovery::DeviceDiscovery;
using discoverytest::BroadcastResponder;
using discoverytest::RecordingListener;
using discoverytest::startAvahi;
using discoverytest::startCapture;
using discoverytest::startGmediarender;
using discoverytest::startMinissdpd;
using discoverytest::startSsdpResponder;
using testsupport::NetnsEntry;
using testsupport::NetnsLab;

namespace {

using namespace std::chrono_literals;

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body,
// after the lab is built and before anything uses its namespaces.
#define SKIP_WITHOUT_NAMESPACES(lab)                                  \
    if (!(lab).skipReason().empty())                                  \
    GTEST_SKIP() << "network namespaces unavailable: " << (lab).skipReason()

// Service operations that start threads run inside the client namespace.
template <typename F>
auto inClient(const NetnsLab& lab, F&& f)
{
    // The calling thread stays in the client namespace for as long as entry lives. Threads started
    // by f() inherit that namespace and keep it after the caller has left, which is why start()
    // goes through here.
    NetnsEntry entry(lab.client());
    // A failed entry is recorded but does not return, so f() still runs and the caller always gets
    // a value.
    if (!entry.entered())
        ADD_FAILURE() << "could not enter " << lab.client();
    return f();
}

// Lets properties be compared without regard to key order. Text that is not a JSON object gives an
// empty object.
QJsonObject json(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// Builds the XML service file that makes avahi-daemon announce one service. The type goes in
// without the ".local" domain, and the values are inserted as they are, so they must not contain
// XML markup characters.
std::string serviceFile(const std::string& instance, const std::string& type, int port,
                        const std::vector<std::string>& txt)
{
    std::string xml = "<?xml version=\"1.0\" standalone='no'?>\n<service-group>\n  <name>" + instance +
                      "</name>\n  <service>\n    <type>" + type + "</type>\n    <port>" + std::to_string(port) +
                      "</port>\n";
    for (const std::string& t : txt)
        xml += "    <txt-record>" + t + "</txt-record>\n";
    return xml + "  </service>\n</service-group>\n";
}

// The values come back changed: "ABCDERoom 1" is reported as "Room 1", without its first five
// characters, and family 3 with subModel 3 as vendorId 0x20000040 and productId 768, which is 3 *
// 256.
std::vector<uint8_t> firstGenerationRecord()
{
    discoverytest::V1Record r;
    r.family = 3;
    r.subModel = 3;
    r.name = "ABCDERoom 1";
    r.port = 8080;
    r.address[0] = 1;  // the discoverer takes the source address instead
    return discoverytest::v1Reply(r, 160);
}

// CommonProperty is a JSON string that itself holds JSON, hence the escaped quotes; the record
// carries it unescaped. 268435456 is 0x10000000 and 8192 is 0x2000, the forms the test compares
// with.
const char kUpcReply[] =
    R"(lmc2disr{"BaseunitProperty":{"HostName":"Hall 9","WiFiSSID":"UpcNet","VendorID":268435456,"ProductID":8192},)"
    R"("CommonProperty":"{\"ProtocolType\":20}"})";

// PROTOCOL makes this a type 2 receiver, although SSDP also finds type 3. VID 3 becomes vendorId
// 0x20000040 and PID 4 becomes productId 1024, which is 4 * 256. ROOMNAME turns into hostName and
// SSID into name.
const char kLmc1SsdpAnswer[] =
    "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nST: urn:velto-com:device:Lumacast:1\r\n"
    "PROTOCOL: LMC1\r\nVID: 3\r\nPID: 4\r\nROOMNAME: Annex\r\nSSID: AnnexNet\r\nSERIALNUMBER: SN-6\r\n\r\n";

// Serves both as the target to search for and as the text that must appear in the renderer's
// answer.
constexpr char kMediaRenderer[] = "urn:schemas-upnp-org:device:MediaRenderer:1";

// Sends an M-SEARCH for target from address once a second until an answer
// comes (or limit passes) and returns the answer's text.
std::string searchFrom(const std::string& address, const std::string& target, std::chrono::milliseconds limit)
{
    // Uses a socket of its own instead of a discoverer, so the raw answer can be looked at. It has
    // to be opened inside the client namespace, because a socket belongs to the namespace it was
    // created in.
    devicediscovery::UdpSocket socket;
    in_addr local{};
    inet_pton(AF_INET, address.c_str(), &local);
    // inet_pton writes network byte order, while the socket class takes addresses in host order,
    // as the group constant below shows.
    const uint32_t host = ntohl(local.s_addr);
    // Port 0 lets the system choose a free port, to which answers are sent back. A failure is
    // returned as text, so it shows up in the caller's assertion message.
    if (!socket.bind(host, 0, false) || !socket.setMulticastInterface(host, 0))
        return "cannot open a socket: " + socket.errorText();
    const std::string search = devicediscovery::buildSsdpSearch(target);
    devicediscovery::SocketPoller poller;
    std::vector<uint8_t> buffer(65536);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The limit is checked between rounds only, so the call can last up to one wait longer than
    // asked.
    while (std::chrono::steady_clock::now() < deadline) {
        socket.sendTo(search.data(), search.size(), 0xEFFFFFFA, 1900);
        // The result has one flag per socket passed in. An answer ends the wait early, and a
        // timeout leads to the next search.
        if (poller.wait({&socket}, 1000ms)[0]) {
            uint32_t source = 0;
            const long size = socket.receiveFrom(buffer.data(), buffer.size(), source);
            if (size > 0)
                return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(size));
        }
    }
    return "no answer";
}

// The type belongs to the key because one address can be reported under two types, as the start
// and stop test does with 10.200.1.1. The pointer leads into the vector, so it holds only while
// that vector lives unchanged.
const tuapi::BaseUnitProperties* byAddress(const std::vector<tuapi::BaseUnitProperties>& devices,
                                           const std::string& address, int32_t type)
{
    for (const auto& d : devices)
        if (d.ipAddress == address && d.discoveryType == type)
            return &d;
    return nullptr;
}

std::string describe(const std::vector<tuapi::BaseUnitProperties>& devices)
{
    std::string text;
    for (const auto& d : devices)
        text += d.ipAddress + "/" + std::to_string(d.discoveryType) + " ";
    return text;
}

TEST(DiscoveryInNamespaces, EveryGenerationIsReportedOnceOnTheCallbackThread)
{
    // Receiver n answers from 10.200.n.1, so an address in the results tells which peer was found.
    NetnsLab lab(7);
    SKIP_WITHOUT_NAMESPACES(lab);
    // Taken before the two broadcast responders exist; the comparison at the end has to add their
    // threads.
    const size_t threadsBefore = testsupport::threadCount();
    auto listener = std::make_shared<RecordingListener>();
    DeviceDiscovery service;
    inClient(lab, [&] {
        // The listener is in place before start(), so no early report can be missed.
        service.setEventListener(listener);
        service.clearDevices();
        return service.start();
    });
    // The receivers come up while discovery runs.
    BroadcastResponder firstGeneration(lab, 1, firstGenerationRecord(), "");
    ASSERT_EQ(firstGeneration.error(), "");
    // Each responder gets an answer for one generation only and an empty one for the other, so
    // each accounts for a single device.
    BroadcastResponder unified(lab, 2, {}, kUpcReply);
    ASSERT_EQ(unified.error(), "");
    startAvahi(lab, 3, "roomseven", serviceFile("Room 7", "_lumacast2s._tcp", 1234, {"WiFiSSID=Lab", "VendorId=16"}));
    startAvahi(lab, 4, "hallthree", serviceFile("Hall 3", "_lumacast2upc._tcp", 6542, {"WiFiSSID=Guest", "ProductId=768"}));
    std::string why;
    ASSERT_TRUE(startMinissdpd(lab, 5, devicediscovery::kBaseUnitSearchTarget, "VBK/2", &why)) << why;
    startSsdpResponder(lab, 6, kLmc1SsdpAnswer);
    auto& renderer = startGmediarender(lab, 7);

    // Six of the seven peers are receivers; the seventh is the media renderer, which must not be
    // counted.
    ASSERT_TRUE(listener->waitForDevices(6, 20s)) << listener->devices().size() << " found";
    // The renderer is up and answers its own search, in a form the SSDP
    // discoverer refuses; it never answers the receivers' searches.
    const std::string rendererAnswer =
        inClient(lab, [&] { return searchFrom(NetnsLab::clientAddress(7), kMediaRenderer, 20s); });
    // Shows that the renderer was up and reachable. Without this, its absence from the device list
    // could simply mean that it never started.
    EXPECT_NE(rendererAnswer.find(kMediaRenderer), std::string::npos) << rendererAnswer;
    EXPECT_FALSE(devicediscovery::parseSsdpMessage(reinterpret_cast<const uint8_t*>(rendererAnswer.data()),
                                                   rendererAnswer.size(),
                                                   {devicediscovery::kBaseUnitSearchTarget,
                                                    devicediscovery::kDeviceSearchTarget}));
    // Further rounds of every protocol add nothing.
    std::this_thread::sleep_for(2000ms);
    EXPECT_TRUE(renderer.running());
    // The byAddress() pointers below lead into this vector, so they are no longer valid once it is
    // assigned again after the second phase.
    auto devices = listener->devices();
    EXPECT_EQ(devices.size(), 6u);

    const auto* v1 = byAddress(devices, "10.200.1.1", 2);
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->name, "Room 1");
    EXPECT_EQ(v1->port, 8080);
    EXPECT_EQ(v1->vendorId, 0x20000040u);
    EXPECT_EQ(v1->productId, 768u);

    // This receiver and number 4 share type 4 but are found in different ways: this one by the
    // JSON broadcast, the other by its mDNS service name.
    const auto* upc = byAddress(devices, "10.200.2.1", 4);
    ASSERT_TRUE(upc);
    EXPECT_EQ(upc->hostName, "Hall 9");
    EXPECT_EQ(upc->name, "UpcNet");
    EXPECT_EQ(upc->vendorId, 0x10000000u);
    EXPECT_EQ(upc->productId, 0x2000u);
    EXPECT_EQ(upc->commonProperty, R"({"ProtocolType":20})");

    // The name comes from the TXT key WiFiSSID, and hostName from the instance name in the service
    // file.
    const auto* lmc2 = byAddress(devices, "10.200.3.1", 3);
    ASSERT_TRUE(lmc2);
    EXPECT_EQ(lmc2->hostName, "Room 7");
    EXPECT_EQ(lmc2->name, "Lab");
    EXPECT_EQ(lmc2->port, 1234);
    EXPECT_EQ(lmc2->vendorId, 16u);
    EXPECT_EQ(json(lmc2->commonProperty), (QJsonObject{{"WiFiSSID", "Lab"}, {"VendorId", "16"}}));

    const auto* upcMdns = byAddress(devices, "10.200.4.1", 4);
    ASSERT_TRUE(upcMdns);
    EXPECT_EQ(upcMdns->hostName, "Hall 3");
    EXPECT_EQ(upcMdns->port, 6542);
    EXPECT_EQ(upcMdns->productId, 768u);

    // Type 3 again, this time from SSDP. The product text given to minissdpd comes back as
    // prodname.
    const auto* baseUnit = byAddress(devices, "10.200.5.1", 3);
    ASSERT_TRUE(baseUnit);
    EXPECT_EQ(baseUnit->commonProperty, R"({"prodname":"VBK/2"})");

    const auto* annex = byAddress(devices, "10.200.6.1", 2);
    ASSERT_TRUE(annex);
    EXPECT_EQ(annex->hostName, "Annex");
    EXPECT_EQ(annex->name, "AnnexNet");
    EXPECT_EQ(annex->vendorId, 0x20000040u);
    EXPECT_EQ(annex->productId, 1024u);
    EXPECT_EQ(annex->commonProperty, R"({"serialnumber":"SN-6"})");

    for (const auto& d : devices)
        EXPECT_NE(d.ipAddress, "10.200.7.1") << "the MediaRenderer is not a receiver";
    // The discoverers run on several threads, yet every report must arrive on one and the same
    // thread, and not on the one that called start().
    const auto threads = listener->threads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    EXPECT_TRUE(listener->errors().empty());

    // The service lists first-generation records first, then the JSON
    // broadcast, mDNS and SSDP ones, each group by address.
    std::vector<std::pair<std::string, int32_t>> listed;
    for (const auto& d : service.getDevices())
        listed.emplace_back(d.ipAddress, d.discoveryType);
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, int32_t>>{{"10.200.1.1", 2},
                                                                     {"10.200.2.1", 4},
                                                                     {"10.200.3.1", 3},
                                                                     {"10.200.4.1", 4},
                                                                     {"10.200.5.1", 3},
                                                                     {"10.200.6.1", 2}}));

    // What the engine does five seconds in: the first generation stops and
    // SSDP keeps only the base-unit search. Cleared tables fill again without
    // the receivers only those searches find.
    inClient(lab, [&] {
        // Stopping comes before clearing. The other way round, receivers 1 and 6 could answer a
        // search that is still running and be reported once more.
        service.stop({2});
        service.clearDevices();
        return true;
    });
    // The listener keeps what it has already heard, so the total is the first 6 plus the 4
    // receivers that can still be found.
    ASSERT_TRUE(listener->waitForDevices(10, 20s));
    // Gives an unwanted eleventh report time to arrive before the exact count is checked.
    std::this_thread::sleep_for(1500ms);
    devices = listener->devices();
    ASSERT_EQ(devices.size(), 10u);
    std::set<std::string> again;
    // The first six entries belong to the phase before the tables were cleared. The set drops the
    // order, which depends on who answers first.
    for (size_t i = 6; i < devices.size(); ++i)
        again.insert(devices[i].ipAddress);
    EXPECT_EQ(again, (std::set<std::string>{"10.200.2.1", "10.200.3.1", "10.200.4.1", "10.200.5.1"}));

    service.stop();
    EXPECT_EQ(testsupport::threadCount(), threadsBefore + 2) << "stop() returns after every thread ended "
                                                                "(the two broadcast responders' threads remain)";
}

}  // namespace

namespace {

// Compares the whole payload, so a datagram that merely contains the bytes does not count.
bool hasDatagram(const std::vector<discoverytest::CapturedDatagram>& captured, const std::string& bytes)
{
    return std::any_of(captured.begin(), captured.end(), [&](const auto& d) { return d.bytes == bytes; });
}

// Built from the range so that zero bytes survive. An mDNS query begins with them, and a
// conversion through a C string would come out empty.
std::string bytesOf(const std::vector<uint8_t>& v)
{
    return std::string(v.begin(), v.end());
}

TEST(DiscoveryInNamespaces, QueriesGoOutAsTheProtocolsWriteThem)
{
    NetnsLab lab(1);
    SKIP_WITHOUT_NAMESPACES(lab);
    const std::string r = lab.receiver(1);
    const std::string vr = NetnsLab::receiverInterface(1);
    std::map<int, std::string> folders;
    // Every capture has to listen before the service starts, or the first queries could go
    // unrecorded.
    for (const int port : {1047, 1048, 1049, 5353, 1900}) {
        folders[port] = lab.dir() + "/heard-" + std::to_string(port);
        // The mDNS and SSDP ports need their multicast group; the other three ports get broadcasts
        // and have none to join.
        const std::string group = port == 5353 ? "224.0.0.251" : port == 1900 ? "239.255.255.250" : "";
        startCapture(lab, r, vr, static_cast<uint16_t>(port), group, folders[port]);
    }
    const std::string lmc2Query = bytesOf(devicediscovery::buildMdnsQuery(devicediscovery::kLmc2ServiceType));
    const std::string upcQuery = bytesOf(devicediscovery::buildMdnsQuery(devicediscovery::kUpcServiceType));
    const std::string baseUnitSearch = devicediscovery::buildSsdpSearch(devicediscovery::kBaseUnitSearchTarget);
    const std::string deviceSearch = devicediscovery::buildSsdpSearch(devicediscovery::kDeviceSearchTarget);

    DeviceDiscovery service;
    inClient(lab, [&] { return service.start(); });
    using discoverytest::waitForCaptured;
    // The first-generation query must reach all three ports, while the JSON query is waited for on
    // 1047 only.
    for (const int port : {1047, 1048, 1049})
        EXPECT_TRUE(waitForCaptured(folders[port], [](const auto& c) { return hasDatagram(c, "VYRS"); })) << port;
    EXPECT_TRUE(waitForCaptured(folders[1047], [](const auto& c) { return hasDatagram(c, "lmc2disq"); }));
    // Both service types have to be asked for within the same capture, one query each.
    EXPECT_TRUE(waitForCaptured(folders[5353], [&](const auto& c) {
        return hasDatagram(c, lmc2Query) && hasDatagram(c, upcQuery);
    }));
    EXPECT_TRUE(waitForCaptured(folders[1900], [&](const auto& c) {
        return hasDatagram(c, baseUnitSearch) && hasDatagram(c, deviceSearch);
    }));
    service.stop();

    // The waits above show that the right queries were sent. These loops go through all captured
    // datagrams to show that nothing else was.
    for (const int port : {1047, 1048, 1049}) {
        for (const auto& d : discoverytest::capturedDatagrams(folders[port])) {
            EXPECT_EQ(d.destination, "255.255.255.255") << port;
            if (d.bytes == "VYRS")
                EXPECT_EQ(d.sourcePort, std::to_string(port)) << "asked from the port it asks on";
            else
                EXPECT_EQ(d.bytes, "lmc2disq") << port;
        }
    }
    for (const auto& d : discoverytest::capturedDatagrams(folders[5353])) {
        EXPECT_TRUE(d.bytes == lmc2Query || d.bytes == upcQuery);
        // mDNS treats a query from any other source port as coming from a simple resolver and
        // answers it by unicast, so the port is part of what is being tested.
        EXPECT_EQ(d.sourcePort, "5353");
        EXPECT_EQ(d.destination, "224.0.0.251");
        EXPECT_EQ(d.ttl, "255");
    }
    for (const auto& d : discoverytest::capturedDatagrams(folders[1900])) {
        EXPECT_TRUE(d.bytes == baseUnitSearch || d.bytes == deviceSearch) << d.bytes;
        EXPECT_EQ(d.destination, "239.255.255.250");
        // A smaller TTL than the 255 of mDNS. The source port is not compared here.
        EXPECT_EQ(d.ttl, "4");
    }
}

TEST(DiscoveryInNamespaces, StartsAndStopsCleanlyAgainAndAgain)
{
    NetnsLab lab(1);
    SKIP_WITHOUT_NAMESPACES(lab);
    BroadcastResponder responder(lab, 1, firstGenerationRecord(), kUpcReply);
    ASSERT_EQ(responder.error(), "");
    // Taken with the responder already running, so its threads are part of the baseline and
    // nothing has to be added in the comparisons below.
    const size_t threadsBefore = testsupport::threadCount();
    DeviceDiscovery service;
    for (int round = 0; round < 4; ++round) {
        // A new listener each round makes the count start at zero, while the service object stays
        // the same throughout.
        auto listener = std::make_shared<RecordingListener>();
        inClient(lab, [&] {
            service.setEventListener(listener);
            // Without this, the later rounds would report nothing, since the receiver is still
            // known from the round before.
            service.clearDevices();
            // Rounds 0 and 2 run every protocol, rounds 1 and 3 only types 2 and 4. The single
            // receiver answers both broadcasts, so each round must find the same two records.
            return round % 2 ? service.start({2, 4}) : service.start();
        });
        EXPECT_TRUE(listener->waitFor([](const auto& devices) {
            return byAddress(devices, "10.200.1.1", 2) && byAddress(devices, "10.200.1.1", 4);
        }, 30s)) << "round " << round << ", found " << describe(listener->devices());
        service.stop();
        // Read after stop(), so no further report can change the count: exactly one for each type,
        // however many answers came in.
        EXPECT_EQ(listener->devices().size(), 2u) << "round " << round << ", found " << describe(listener->devices());
        EXPECT_EQ(testsupport::threadCount(), threadsBefore) << "round " << round;
    }

    // Without clearDevices the receivers stay known: nothing is reported again
    // although both generations' answers come in.
    auto listener = std::make_shared<RecordingListener>();
    inClient(lab, [&] {
        service.setEventListener(listener);
        return service.start();
    });
    // Waiting for repeated rounds shows that the listener stays empty because the receivers are
    // known, and not because no answers arrived.
    EXPECT_TRUE(responder.waitForRounds(1, 4));
    EXPECT_TRUE(responder.waitForRounds(2, 4));
    service.stop();
    EXPECT_TRUE(listener->devices().empty());
    // The records from the last round are still listed, as neither stop() nor a new start()
    // empties the tables.
    EXPECT_EQ(service.getDevices().size(), 2u);
}

TEST(DiscoveryInNamespaces, ReceiversFoundWithoutAListenerComeBackAfterClearDevices)
{
    NetnsLab lab(1);
    SKIP_WITHOUT_NAMESPACES(lab);
    BroadcastResponder responder(lab, 1, firstGenerationRecord(), "");
    ASSERT_EQ(responder.error(), "");
    DeviceDiscovery service;
    ASSERT_TRUE(inClient(lab, [&] { return service.start({2}); }));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // With no listener to wait on, the table itself is polled until the receiver appears or the
    // deadline passes.
    while (service.getDevices().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(service.getDevices().size(), 1u);

    auto listener = std::make_shared<RecordingListener>();
    // Set while discovery is running. It starts no thread and opens no socket, so it needs no
    // entry into the client namespace.
    service.setEventListener(listener);
    EXPECT_TRUE(responder.waitForRounds(1, 4));
    EXPECT_TRUE(listener->devices().empty()) << "the discoverer already knows the receiver";
    // Forgetting the receiver makes its next answer count as a discovery, which now has a listener
    // to go to. Discovery is not restarted for this.
    service.clearDevices();
    ASSERT_TRUE(listener->waitForDevices(1));
    service.stop();
    EXPECT_EQ(listener->devices()[0].name, "Room 1");
}

TEST(DiscoveryInNamespaces, WithoutAnInterfaceEachRunReportsNoSocketsOnce)
{
    NetnsLab lab(0);  // the client namespace alone: only loopback
    SKIP_WITHOUT_NAMESPACES(lab);
    const size_t threadsBefore = testsupport::threadCount();
    // The counts at the end cover both runs, so the log has to be empty before the first one.
    discoverytest::clearLog();
    auto listener = std::make_shared<RecordingListener>();
    DeviceDiscovery service;
    // The same listener serves both runs, so its errors add up: one after the first run, two after
    // the second.
    for (int run = 1; run <= 2; ++run) {
        // start() succeeds even without a usable interface; the failure arrives later through the
        // listener.
        EXPECT_TRUE(inClient(lab, [&] {
            service.setEventListener(listener);
            return service.start();
        }));
        ASSERT_TRUE(listener->waitForErrors(static_cast<size_t>(run)));
        // Several discoverers fail in the same run. The pause lets the slower ones do so before
        // the test checks that only one error was passed on.
        std::this_thread::sleep_for(300ms);
        service.stop();
        EXPECT_EQ(listener->errors(), std::vector<std::string>(static_cast<size_t>(run), "No sockets available."));
    }
    EXPECT_EQ(testsupport::threadCount(), threadsBefore);
    // One line per run from each discoverer named here, in contrast to the single error per run
    // that the listener gets.
    EXPECT_EQ(discoverytest::logCount("LumacastV2Broadcast::doNetworkThread return, no sockets available."), 2u);
    EXPECT_EQ(discoverytest::logCount("MDNSDiscovery: No sockets available."), 2u);
    EXPECT_EQ(discoverytest::logCount("SSDPDiscovery: No sockets available."), 2u);
}

TEST(DiscoveryInNamespaces, AFailedQueryIsReportedOncePerStart)
{
    NetnsLab lab(1);
    SKIP_WITHOUT_NAMESPACES(lab);
    BroadcastResponder responder(lab, 1, firstGenerationRecord(), "");
    ASSERT_EQ(responder.error(), "");
    discoverytest::clearLog();
    auto listener = std::make_shared<RecordingListener>();
    DeviceDiscovery service;
    inClient(lab, [&] {
        service.setEventListener(listener);
        return service.start();
    });
    // A found device proves that sockets were open and queries went out, so the error that follows
    // comes from the link going down.
    ASSERT_TRUE(listener->waitForDevices(1));
    // The link goes away under the sockets: every later query fails.
    ASSERT_TRUE(lab.ip(lab.client(), {"link", "set", NetnsLab::clientInterface(1), "down"}));
    ASSERT_TRUE(listener->waitForErrors(1));
    // Leaves time for more queries to fail, which must not lead to a second error.
    std::this_thread::sleep_for(1500ms);
    service.stop();
    EXPECT_EQ(listener->errors(), std::vector<std::string>{"Cannot send queries."});
    const size_t warnings = discoverytest::logCount("Error during sent query from 10.200.1.2: ");
    EXPECT_GE(warnings, 1u);
    EXPECT_LE(warnings, 4u) << "at most once for each discoverer";
}

TEST(DiscoveryInNamespaces, DiscoverersStartAndStopByType)
{
    NetnsLab lab(1);
    SKIP_WITHOUT_NAMESPACES(lab);
    startAvahi(lab, 1, "roomseven", serviceFile("Room 7", "_lumacast2s._tcp", 1234, {"WiFiSSID=Lab"}));
    discoverytest::clearLog();
    auto listener = std::make_shared<RecordingListener>();
    {
        devicediscovery::LumacastV1Discovery v1;
        // The first-generation discoverer handles type 2 only. Given none of its types, it returns
        // false, and the log check below shows that no thread began.
        EXPECT_FALSE(inClient(lab, [&] { return v1.start({3, 4}); }));
    }
    EXPECT_EQ(discoverytest::logCount("LumacastV1Discovery::doNetworkThread begins"), 0u);

    devicediscovery::MDNSDiscovery mdns;
    mdns.setEventListener(listener);
    // Type 2 is not searched for over mDNS, so this start is refused and leaves the object ready
    // for the next one.
    EXPECT_FALSE(inClient(lab, [&] { return mdns.start({2}); }));
    EXPECT_TRUE(inClient(lab, [&] { return mdns.start({3}); }));
    ASSERT_TRUE(listener->waitForDevices(1));
    EXPECT_EQ(listener->devices()[0].hostName, "Room 7");
    EXPECT_EQ(listener->devices()[0].ipAddress, "10.200.1.1");
    mdns.stop();
    // The table is not cleared between the two runs, so the device from the first one is still in
    // it.
    EXPECT_TRUE(inClient(lab, [&] { return mdns.start({3}); })) << "runs again after stop()";
    inClient(lab, [&] {
        mdns.stop({3});  // nothing left to search for: the thread ends
        return true;
    });
    // Two successful starts give two begins, and the refused one adds none. The matching count of
    // ends shows that stop() and stop({3}) both finish the thread.
    EXPECT_EQ(discoverytest::logCount("MDNSDiscovery::doNetworkThread begins"), 2u);
    EXPECT_EQ(discoverytest::logCount("MDNSDiscovery::doNetworkThread ends"), 2u);
    EXPECT_EQ(mdns.getDevices().size(), 1u) << "the table outlives the thread";
}

}  // namespace

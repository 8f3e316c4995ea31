// mDNS queries and the response parser.
#include "discovery/mdns_message.h"
#include "discovery/support/wire_builders.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using devicediscovery::buildMdnsQuery;
using devicediscovery::kLmc2ServiceType;
using devicediscovery::kUpcServiceType;
using devicediscovery::parseMdnsResponse;
using discoverytest::DnsRecord;
using discoverytest::dnsResponse;
using discoverytest::srvData;
using discoverytest::txtData;

namespace {

// Default for the active list of parse(); a test that narrows the search passes its own list
// instead.
const std::vector<std::string> kBoth = {kLmc2ServiceType, kUpcServiceType};
// Owner name shared by srv() and txt(). The first label comes back as hostName, and the second one
// makes the record discoveryType 3.
const std::vector<std::string> kService = {"Room 7", "_lumacast2s", "_tcp", "local"};

// An empty result means the datagram was refused as a whole. That differs from a record whose
// discoveryType is 0, which means it was read but held no usable SRV record.
std::optional<tuapi::BaseUnitProperties> parse(const std::vector<uint8_t>& bytes,
                                               const std::vector<std::string>& active = kBoth,
                                               std::vector<std::string>* diagnostics = nullptr)
{
    return parseMdnsResponse(bytes.data(), bytes.size(), active, diagnostics);
}

// Type 12 is PTR. The data is a compression pointer to offset 12, the first byte after the 12-byte
// DNS header, so it refers to a real name only while this record comes first in the response.
DnsRecord ptr() { return {{"_lumacast2s", "_tcp", "local"}, {}, 12, 120, {0xC0, 0x0C}}; }
// Type 33 is SRV. The target is the name that a() gives an address to, and the ttl can be set to 0
// to announce that the service is leaving.
DnsRecord srv(uint16_t port, uint32_t ttl = 120) { return {kService, {}, 33, ttl, srvData(port, "host.local")}; }
DnsRecord txt(std::vector<std::string> strings) { return {kService, {}, 16, 120, txtData(strings)}; }
DnsRecord a(uint8_t last) { return {{"host", "local"}, {}, 1, 120, {192, 168, 1, last}}; }

QJsonObject json(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

TEST(MdnsQuery, IsOnePtrQuestionForTheServiceType)
{
    // A 12-byte header whose only non-zero field is a question count of 1, then the name as
    // length-prefixed labels closed by a zero byte, then type 12 (PTR) and class 1 (IN).
    const std::vector<uint8_t> expected = {
        0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
        11, '_', 'l', 'u', 'm', 'a', 'c', 'a', 's', 't', '2', 's', 4, '_', 't', 'c', 'p', 5, 'l', 'o', 'c', 'a', 'l', 0,
        0, 12, 0, 1};
    EXPECT_EQ(buildMdnsQuery(kLmc2ServiceType), expected);
    // The name takes 14 + 5 + 6 bytes for its three labels with their length bytes and 1 for the
    // closing zero, 26 in all. Type and class add 4.
    EXPECT_EQ(buildMdnsQuery(kUpcServiceType).size(), 12u + 26u + 4u);
}

TEST(MdnsResponse, BuildsOneRecordFromSrvTxtAndA)
{
    const auto record = parse(dnsResponse({ptr(), srv(1234), txt({"WiFiSSID=Lab", "VendorId=16"}), a(20)}));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->hostName, "Room 7");
    EXPECT_EQ(record->name, "Lab");
    EXPECT_EQ(record->port, 1234);
    EXPECT_EQ(record->vendorId, 16u);
    EXPECT_EQ(record->ipAddress, "192.168.1.20");
    EXPECT_EQ(record->discoveryType, 3);
    // Compared as parsed objects, so the order of keys in the text does not matter. Values stay
    // strings here even where vendorId holds the number.
    EXPECT_EQ(json(record->commonProperty),
              (QJsonObject{{"WiFiSSID", "Lab"}, {"VendorId", "16"}}));

    const auto withoutA = parse(dnsResponse({ptr(), srv(1234), txt({"WiFiSSID=Lab"})}));
    ASSERT_TRUE(withoutA);
    EXPECT_EQ(withoutA->ipAddress, "") << "the discoverer puts in the source address";

    // The first address comes before the SRV record, so this also shows that A records count
    // wherever they stand in the answer.
    const auto twoA = parse(dnsResponse({a(1), srv(1), a(2)}));
    ASSERT_TRUE(twoA);
    EXPECT_EQ(twoA->ipAddress, "192.168.1.2") << "the last A record wins";
}

TEST(MdnsResponse, ReadsWhatAvahiAnswers)
{
    // avahi-daemon's multicast answer to the "_lumacast2s._tcp.local" query:
    // PTR, TXT, SRV, AAAA and A, all in the answer section, names compressed.
    const std::vector<uint8_t> avahi = {
        0x00, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x0b, 0x5f, 0x6c, 0x75, 0x6d, 0x61,
        0x63, 0x61, 0x73, 0x74, 0x32, 0x73, 0x04, 0x5f, 0x74, 0x63, 0x70, 0x05, 0x6c, 0x6f, 0x63, 0x61, 0x6c, 0x00,
        0x00, 0x0c, 0x00, 0x01, 0x00, 0x00, 0x11, 0x94, 0x00, 0x09, 0x06, 0x52, 0x6f, 0x6f, 0x6d, 0x20, 0x37, 0xc0,
        0x0c, 0xc0, 0x2e, 0x00, 0x10, 0x80, 0x01, 0x00, 0x00, 0x11, 0x94, 0x00, 0x19, 0x0c, 0x57, 0x69, 0x46, 0x69,
        0x53, 0x53, 0x49, 0x44, 0x3d, 0x4c, 0x61, 0x62, 0x0b, 0x56, 0x65, 0x6e, 0x64, 0x6f, 0x72, 0x49, 0x64, 0x3d,
        0x31, 0x36, 0xc0, 0x2e, 0x00, 0x21, 0x80, 0x01, 0x00, 0x00, 0x00, 0x78, 0x00, 0x0e, 0x00, 0x00, 0x00, 0x00,
        0x04, 0xd2, 0x05, 0x6c, 0x63, 0x64, 0x72, 0x31, 0xc0, 0x1d, 0xc0, 0x6e, 0x00, 0x1c, 0x80, 0x01, 0x00, 0x00,
        0x00, 0x78, 0x00, 0x10, 0xfe, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x88, 0x63, 0xab, 0xff, 0xfe, 0x55,
        0x5e, 0x8e, 0xc0, 0x6e, 0x00, 0x01, 0x80, 0x01, 0x00, 0x00, 0x00, 0x78, 0x00, 0x04, 0x0a, 0xc8, 0x01, 0x01};
    const auto record = parse(avahi);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->hostName, "Room 7");
    EXPECT_EQ(record->name, "Lab");
    EXPECT_EQ(record->port, 1234);
    EXPECT_EQ(record->vendorId, 16u);
    // The address comes from the A record; the AAAA record in the same answer leaves it alone.
    EXPECT_EQ(record->ipAddress, "10.200.1.1");
    EXPECT_EQ(record->discoveryType, 3);
}

TEST(MdnsResponse, OnlyAuthoritativeResponsesAreRead)
{
    // 0x85 has the response bit (0x80) and the authoritative bit (0x04) set like 0x84, but one
    // more bit as well, and is refused. 0x00 is a plain query.
    EXPECT_FALSE(parse(dnsResponse({srv(1)}, 0x85)));
    EXPECT_FALSE(parse(dnsResponse({srv(1)}, 0x00)));
    EXPECT_FALSE(parse({}));
    // Three bytes end inside the 12-byte header, so nothing can be read even though the flag byte
    // is right.
    EXPECT_FALSE(parse({0, 0, 0x84}));
    const auto empty = parse(dnsResponse({}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->discoveryType, 0) << "a response without a known SRV record";
}

TEST(MdnsResponse, ServiceLabelsAndTxtKeys)
{
    DnsRecord upc = srv(6542);
    upc.labels = {"Hall", "_lumacast2upc", "_tcp", "local"};
    // The result is dereferenced without a check because a well-formed response yields a record
    // whether or not its service is known.
    EXPECT_EQ(parse(dnsResponse({upc}))->discoveryType, 4);
    DnsRecord other = srv(80);
    other.labels = {"Printer", "_ipp", "_tcp", "local"};
    EXPECT_EQ(parse(dnsResponse({other}))->discoveryType, 0);

    // A string is split at its first equals sign: "k=a=b" sets k to "a=b", and the later "k=c"
    // replaces it. A split at the last sign would leave a key "k=a". "noequals" adds no key.
    const auto record = parse(dnsResponse({srv(1), txt({"vendor=Velto", "prodname=VBK-810", "noequals",
                                                        "ProductId=77abc", "VendorId=x5", "k=a=b", "k=c"})}));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->vendorId, 0x10000000u) << "a VendorId that is not a number changes nothing";
    // Leading digits are enough: "77abc" gives 77, while "x5" has none and leaves vendorId as the
    // earlier strings set it. The JSON keeps both texts unchanged.
    EXPECT_EQ(record->productId, 77u);
    EXPECT_EQ(json(record->commonProperty),
              (QJsonObject{{"vendor", "Velto"}, {"prodname", "VBK-810"}, {"ProductId", "77abc"},
                           {"VendorId", "x5"}, {"k", "c"}}));
    // 4294967296 is 2^32, one more than 32 bits can hold. The oversized VendorId does not disturb
    // the product number taken from prodname.
    EXPECT_EQ(parse(dnsResponse({txt({"prodname=VBK-210", "VendorId=4294967296"})}))->productId, 0x2000u);
    EXPECT_EQ(parse(dnsResponse({txt({"VendorId=4294967296"})}))->vendorId, 0u) << "does not fit 32 bits";
    // A TXT record that was read but is empty gives "{}", while a skipped or absent one leaves
    // commonProperty an empty string.
    EXPECT_EQ(parse(dnsResponse({txt({})}))->commonProperty, "{}");
}

TEST(MdnsResponse, TxtOfInactiveServiceTypesAndZeroTtlAreSkipped)
{
    // The records belong to the type 3 service but only the other service is active, so the TXT
    // record is passed over.
    const auto narrowed = parse(dnsResponse({srv(5), txt({"WiFiSSID=Lab"})}), {kUpcServiceType});
    ASSERT_TRUE(narrowed);
    EXPECT_EQ(narrowed->name, "");
    EXPECT_EQ(narrowed->commonProperty, "");
    EXPECT_EQ(narrowed->discoveryType, 3) << "SRV records still count";

    // In mDNS a TTL of 0 withdraws a record. The SRV record therefore sets neither type nor port,
    // but reading goes on and the A record after it still counts.
    const auto goodbye = parse(dnsResponse({srv(5, 0), a(3)}));
    ASSERT_TRUE(goodbye);
    EXPECT_EQ(goodbye->discoveryType, 0);
    EXPECT_EQ(goodbye->port, 0);
    EXPECT_EQ(goodbye->ipAddress, "192.168.1.3");
}

TEST(MdnsResponse, CompressedNamesAreFollowed)
{
    // The SRV name is "Room 7" followed by a pointer to the PTR record's name.
    DnsRecord compressed = srv(4321);
    // The labels are emptied because rawName supplies the owner name byte for byte.
    compressed.labels.clear();
    // A label of 6 bytes, then 0xC0 and 12, a pointer to offset 12. ptr() has to be the first
    // record, since its name is what stands there.
    compressed.rawName = {6, 'R', 'o', 'o', 'm', ' ', '7', 0xC0, 12};
    const auto record = parse(dnsResponse({ptr(), compressed}));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->hostName, "Room 7");
    EXPECT_EQ(record->port, 4321);
    EXPECT_EQ(record->discoveryType, 3);
}

TEST(MdnsResponse, UnknownTypesAreLoggedAndSkipped)
{
    std::vector<std::string> diagnostics;
    DnsRecord nsec{kService, {}, 47, 120, {1, 2, 3}};
    const auto record = parse(dnsResponse({nsec, srv(9)}), kBoth, &diagnostics);
    ASSERT_TRUE(record);
    // The SRV record comes after the unknown one, so a port of 9 proves that exactly the 3 data
    // bytes were skipped.
    EXPECT_EQ(record->port, 9);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0], "parseRecord: unknown type:47, skip 3 bytes");
}

// A datagram with damage in it and the discoveryType it must still yield: 3 when a good SRV record
// was read, 0 when none was, and -1 when parse() must return no record at all.
struct MalformedCase {
    const char* what;
    std::vector<uint8_t> bytes;
    int expectedType;  // what was read before the damage still counts
};

// Takes the bytes by value, so the same base can be extended afresh for each case.
std::vector<uint8_t> withTail(std::vector<uint8_t> bytes, std::initializer_list<uint8_t> tail)
{
    bytes.insert(bytes.end(), tail);
    return bytes;
}

std::vector<MalformedCase> malformedCases()
{
    std::vector<MalformedCase> cases;
    const std::vector<uint8_t> good = dnsResponse({srv(1)});
    // Bytes 6 and 7 of the header hold the answer count, high byte first. The data is not touched,
    // so the count can promise more records than there are.
    const auto withCount = [](std::vector<uint8_t> b, uint16_t count) {
        b[6] = static_cast<uint8_t>(count >> 8);
        b[7] = static_cast<uint8_t>(count);
        return b;
    };
    // Each case: a good SRV record, then a damaged second record (count 2).
    const std::vector<uint8_t> base = withCount(good, 2);
    cases.push_back({"record count beyond the data", withCount(good, 65535), 3});
    // The length byte announces 40 bytes, but only two follow.
    cases.push_back({"label past the end", withTail(base, {40, 'a', 'b'}), 3});
    // A pointer takes two bytes, and the datagram ends after the first.
    cases.push_back({"pointer past the end", withTail(base, {0xC0}), 3});
    // The low 14 bits give offset 16383, far beyond the end. The ten bytes after it form complete
    // fixed fields with a data length of 0, so the name alone is at fault.
    cases.push_back({"pointer outside the datagram", withTail(base, {0xFF, 0xFF, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0}), 3});
    // The offset is written as a single byte, which works only while base is shorter than 256
    // bytes.
    cases.push_back({"pointer to itself", withTail(base, {0xC0, static_cast<uint8_t>(base.size())}), 3});
    cases.push_back({"forward pointer", withTail(base, {0xC0, static_cast<uint8_t>(base.size() + 2), 0}), 3});
    {
        // Two pointers that lead to each other.
        std::vector<uint8_t> loop = base;
        const uint8_t at = static_cast<uint8_t>(loop.size());
        // The name at offset at is "x" plus a pointer to at + 4, and the name there is "y" plus a
        // pointer back to at. A reader without a limit would go round forever.
        loop.insert(loop.end(), {1, 'x', 0xC0, static_cast<uint8_t>(at + 4), 1, 'y', 0xC0, at});
        cases.push_back({"pointer loop", loop, 3});
    }
    cases.push_back({"header cut inside", {0, 0, 0x84, 0, 0, 1, 0}, -1});
    // An empty name, then three of the ten bytes that type, class, TTL and data length need.
    cases.push_back({"fixed fields cut", withTail(base, {0, 0, 33, 0}), 3});
    {
        DnsRecord longData = srv(7);
        // The claimed 500 bytes run past both records. Only the type is compared, not which of the
        // two ports was taken.
        longData.dataLengthOverride = 500;
        cases.push_back({"SRV data longer than the datagram", dnsResponse({longData, srv(8)}), 3});
        // The port sits in bytes 4 and 5 of SRV data, after priority and weight, so three bytes
        // cannot hold it and the type stays 0.
        DnsRecord shortSrv{kService, {}, 33, 120, {0, 0, 0}};
        cases.push_back({"SRV data too short for a port", dnsResponse({shortSrv}), 0});
        DnsRecord txtCut = txt({"WiFiSSID=Lab"});
        txtCut.data[0] = 200;  // the string claims more than the record holds
        cases.push_back({"TXT string longer than its record", dnsResponse({srv(1), txtCut}), 3});
        DnsRecord shortA{{"h"}, {}, 1, 120, {10, 0}};
        cases.push_back({"A data too short", dnsResponse({srv(1), shortA}), 3});
    }
    {
        // Each name is one label and a pointer to the name before it; the
        // last would read "Room._lumacast2s" and four 63-byte labels, longer
        // than the 255 bytes DNS allows.
        std::vector<DnsRecord> records;
        // Four labels of 63 bytes take 4 * 64 + 1 = 257 bytes on the wire, so the fourth record's
        // name is already too long. Only the sixth record is an SRV record, which would give type
        // 3 if the limit were ignored.
        for (int i = 0; i < 6; ++i) {
            const std::string label = i < 4 ? std::string(63, 'z') : i == 4 ? "_lumacast2s" : "Room";
            DnsRecord r{{}, {static_cast<uint8_t>(label.size())}, static_cast<uint16_t>(i < 5 ? 1 : 33), 120,
                        srvData(2, "h")};
            r.rawName.insert(r.rawName.end(), label.begin(), label.end());
            if (i == 0) {
                r.rawName.push_back(0);
            } else {
                // The size of a response without the newest record is the offset at which that
                // record's name starts. For i = 1 this is an empty response of 12 bytes, the
                // offset of the first name.
                const size_t previous = dnsResponse(std::vector<DnsRecord>(records.begin(), records.end() - 1)).size();
                // The offset is split into 6 high bits beside the 0xC0 marker and 8 low bits.
                // Offset 266, for instance, becomes 0xC1, 0x0A.
                r.rawName.push_back(static_cast<uint8_t>(0xC0 | (previous >> 8)));
                r.rawName.push_back(static_cast<uint8_t>(previous));
            }
            records.push_back(r);
        }
        cases.push_back({"name over 255 bytes", dnsResponse(records), 0});
    }
    return cases;
}

TEST(MdnsResponse, DamagedRecordsEndTheReadingSafely)
{
    for (const MalformedCase& c : malformedCases()) {
        const auto record = parse(c.bytes);
        if (c.expectedType < 0) {
            EXPECT_FALSE(record) << c.what;
            continue;
        }
        // A missing record ends the whole test here, so the cases after it do not run; a wrong
        // type only marks its own case as failed.
        ASSERT_TRUE(record) << c.what;
        EXPECT_EQ(record->discoveryType, c.expectedType) << c.what;
    }
}

}  // namespace

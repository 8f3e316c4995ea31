// SSDP searches and the answer/announcement parser.
#include "discovery/ssdp_message.h"

#include <gtest/gtest.h>

using devicediscovery::buildSsdpSearch;
using devicediscovery::kBaseUnitSearchTarget;
using devicediscovery::kDeviceSearchTarget;
using devicediscovery::parseSsdpMessage;

namespace {

// The order matters: the parser takes the first target of the list that it finds in the message,
// so the base unit target is tried before the device one.
const std::vector<std::string> kBoth = {kBaseUnitSearchTarget, kDeviceSearchTarget};

// Passes pointer and length rather than a C string, so a NUL byte inside the text reaches the
// parser. Without a warnings list, the parser gets null for it.
std::optional<tuapi::BaseUnitProperties> parse(const std::string& text,
                                               const std::vector<std::string>& targets = kBoth,
                                               std::vector<std::string>* warnings = nullptr)
{
    return parseSsdpMessage(reinterpret_cast<const uint8_t*>(text.data()), text.size(), targets, warnings);
}

// Each header passed in must end with its own CRLF, because the one added at the end is the blank
// line that closes the message.
std::string answer(const std::string& target, const std::string& headers)
{
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + target + "\r\n" + headers + "\r\n";
}

TEST(SsdpSearch, HasTheRequestLinesInOrder)
{
    // Compares the whole text, so header order, the quotes around ssdp:discover and the closing
    // blank line are all fixed by this test.
    EXPECT_EQ(buildSsdpSearch(kBaseUnitSearchTarget),
              "M-SEARCH * HTTP/1.1\r\n"
              "HOST: 239.255.255.250:1900\r\n"
              "MAN: \"ssdp:discover\"\r\n"
              "MX: 1\r\n"
              "ST: urn:velto-com:baseunit\r\n"
              "USER-AGENT: OS/version UPnP/2.0 Lumacast/2.0\r\n"
              "CPFN.UPNP.ORG: Varnelle\r\n"
              "\r\n");
}

TEST(SsdpMessage, BaseUnitAnswerWithoutProtocolIsSecondGeneration)
{
    // With the base unit target a missing PROTOCOL header is fine and gives discovery type 3; the
    // common properties stay an empty string, not an empty JSON object.
    const auto record = parse(answer(kBaseUnitSearchTarget, "SSID: Lab\r\nHOSTNAME: box-12\r\n"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->discoveryType, 3);
    EXPECT_EQ(record->name, "Lab");
    EXPECT_EQ(record->hostName, "box-12");
    EXPECT_EQ(record->commonProperty, "");
}

TEST(SsdpMessage, DeviceTypeAnswersNeedTheirProtocol)
{
    // Under the device target a message without PROTOCOL gives no record at all, even when it
    // carries a VID.
    EXPECT_FALSE(parse(answer(kDeviceSearchTarget, "VID: 3\r\n")));
    const auto lmc1 = parse(answer(kDeviceSearchTarget, "PROTOCOL: LMC1\r\nVID: 3\r\nPID: 3\r\n"));
    ASSERT_TRUE(lmc1);
    EXPECT_EQ(lmc1->discoveryType, 2);
    // For LMC1 the VID is looked up as a family code, here 3 to 0x20000040, and the PID moves up
    // one byte: 3 * 256 = 768.
    EXPECT_EQ(lmc1->vendorId, 0x20000040u);
    EXPECT_EQ(lmc1->productId, 768u);
    const auto upc = parse(answer(kDeviceSearchTarget, "PROTOCOL: UPC\r\nVID: 3\r\nPID: 3\r\n"));
    ASSERT_TRUE(upc);
    EXPECT_EQ(upc->discoveryType, 4);
    EXPECT_EQ(upc->vendorId, 3u) << "the family table is for the first generation only";
    EXPECT_FALSE(parse(answer(kDeviceSearchTarget, "protocol: lmc1\r\n"))) << "values keep their case";
    // Only the low bytes of the numbers are the family and sub-model codes.
    const auto wide = parse(answer(kDeviceSearchTarget, "PROTOCOL: LMC1\r\nVID: 259\r\nPID: 4\r\n"));
    ASSERT_TRUE(wide);
    // 259 is 0x103; its low byte is 3, so it finds the same family as VID 3 above. The PID gives 4
    // * 256 = 1024.
    EXPECT_EQ(wide->vendorId, 0x20000040u);
    EXPECT_EQ(wide->productId, 1024u);
}

TEST(SsdpMessage, HeaderNamesIgnoreCaseAndRoomNameWins)
{
    EXPECT_EQ(parse(answer(kBaseUnitSearchTarget, "roomname: Hall\r\n"))->hostName, "Hall");
    // ROOMNAME replaces a HOSTNAME read before it, and the next line shows that a later HOSTNAME
    // does not replace it back.
    EXPECT_EQ(parse(answer(kBaseUnitSearchTarget, "HOSTNAME: a\r\nROOMNAME: Hall\r\n"))->hostName, "Hall");
    EXPECT_EQ(parse(answer(kBaseUnitSearchTarget, "ROOMNAME: Hall\r\nHOSTNAME: a\r\n"))->hostName, "Hall");
    // Among repeated HOSTNAME headers the first one is kept.
    EXPECT_EQ(parse(answer(kBaseUnitSearchTarget, "HOSTNAME: a\r\nHOSTNAME: b\r\n"))->hostName, "a");
    // Spaces and tabs are cut at both ends of a value, while the space inside it stays.
    EXPECT_EQ(parse(answer(kBaseUnitSearchTarget, "SSID:   spaced out \t\r\n"))->name, "spaced out");
}

TEST(SsdpMessage, ALastLineWithoutLineBreakIsLost)
{
    // The ST line ends in CRLF and is enough for a record; the SSID line does not, so its value
    // never reaches the name.
    const std::string text = "HTTP/1.1 200 OK\r\nST: urn:velto-com:baseunit\r\nSSID: Lab";
    const auto record = parse(text);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, "");
}

TEST(SsdpMessage, BadNumbersWarnAndKeepParsing)
{
    std::vector<std::string> warnings;
    // "many" is no number and 99999999999 does not fit in 32 bits, so both ids stay 0 with one
    // warning each. The SSID after them is still read, and the empty VID at the end adds no third
    // warning.
    const auto record = parse(answer(kDeviceSearchTarget,
                                     "PROTOCOL: UPC\r\nVID: many\r\nPID: 99999999999\r\nSSID: Lab\r\nVID:\r\n"),
                              kBoth, &warnings);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->vendorId, 0u);
    EXPECT_EQ(record->productId, 0u);
    EXPECT_EQ(record->name, "Lab");
    ASSERT_EQ(warnings.size(), 2u);
    // rfind with position 0 is a starts-with test; the rest of the warning is exception text,
    // which can differ between standard libraries.
    EXPECT_EQ(warnings[0].rfind("Exception during parsing VID: ", 0), 0u);
    EXPECT_EQ(warnings[1].rfind("Exception during parsing PID: ", 0), 0u);
}

TEST(SsdpMessage, ServerAndSerialNumberBecomeCommonProperties)
{
    const auto record = parse(answer(kBaseUnitSearchTarget, "SERVER: Linux/5 UPnP/1.0 VBK/2\r\nSerialNumber: S-1\r\n"));
    ASSERT_TRUE(record);
    // SERVER is stored as prodname and the serial number under a lower-case key. An empty SERVER,
    // as below, adds no property, so the string stays empty.
    EXPECT_EQ(record->commonProperty, R"({"prodname":"Linux/5 UPnP/1.0 VBK/2","serialnumber":"S-1"})");
    EXPECT_EQ(parse(answer(kBaseUnitSearchTarget, "SERVER:\r\n"))->commonProperty, "");
}

TEST(SsdpMessage, WhatIsNotAReceiver)
{
    // Announcements carry their target in NT instead of ST. The same message with ssdp:byebye must
    // give no record, since the device is leaving.
    const std::string notify = "NOTIFY * HTTP/1.1\r\nNT: urn:velto-com:baseunit\r\nNTS: ssdp:alive\r\n\r\n";
    EXPECT_TRUE(parse(notify));
    EXPECT_FALSE(parse("NOTIFY * HTTP/1.1\r\nNT: urn:velto-com:baseunit\r\nNTS: ssdp:byebye\r\n\r\n"));
    // A search names the same target in its ST header, so the target alone must not be enough to
    // accept a message.
    EXPECT_FALSE(parse(buildSsdpSearch(kBaseUnitSearchTarget))) << "another control point's search";
    EXPECT_FALSE(parse(answer("urn:schemas-upnp-org:device:MediaRenderer:1", "SERVER: x\r\n")));
    EXPECT_FALSE(parse(notify, {kDeviceSearchTarget})) << "target not active";
    EXPECT_FALSE(parse("HTTP/1.1 404 Not Found\r\nST: urn:velto-com:baseunit\r\n\r\n"));
    EXPECT_FALSE(parse(""));
    // The explicit length keeps the bytes behind the NUL: 17 for the status line, 1 for the NUL
    // and 26 for the rest make 44. The target list is empty here, so no target can match.
    EXPECT_FALSE(parse(std::string("HTTP/1.1 200 OK\r\n\0ST: urn:velto-com:baseunit", 44), {}));
}

TEST(SsdpMessage, FirstActiveTargetInListOrderDecides)
{
    // The base unit target stands in a header other than ST and still counts, so the target is
    // looked for beyond the ST line.
    const std::string both = answer(kDeviceSearchTarget, "X-ALSO: urn:velto-com:baseunit\r\n");
    EXPECT_EQ(parse(both, {kBaseUnitSearchTarget, kDeviceSearchTarget})->discoveryType, 3);
    // With the device target first, that one decides; the missing PROTOCOL then rejects the
    // message, and the parser does not fall back to the second target.
    EXPECT_FALSE(parse(both, {kDeviceSearchTarget, kBaseUnitSearchTarget}));
}

}  // namespace

// First-generation device records and the JSON broadcast replies.
#include "lmc1/family_table.h"
#include "discovery/lumacast_v1_reply.h"
#include "discovery/lumacast_v2_reply.h"
#include "discovery/support/wire_builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using devicediscovery::parseLumacastV1Reply;
using devicediscovery::parseLumacastV2Reply;
using discoverytest::V1Record;
using discoverytest::v1Reply;

namespace {

std::optional<tuapi::BaseUnitProperties> parseV1(const std::vector<uint8_t>& bytes)
{
    // For an empty vector the size is 0 and the pointer may be null, a case the tests below use.
    return parseLumacastV1Reply(bytes.data(), bytes.size());
}

std::optional<tuapi::BaseUnitProperties> parseV2(const std::string& text)
{
    // The size is passed along, so a NUL byte inside the text reaches the parser rather than
    // ending the input.
    return parseLumacastV2Reply(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(LumacastV1Reply, ReadsTheRecordFields)
{
    V1Record in;
    in.family = 1;
    in.subModel = 8;
    in.name = "Meeting Room";
    // Two different bytes show a wrong byte order: swapped, they would read 0x3412.
    in.port = 0x1234;
    in.address[0] = 192;
    in.address[1] = 168;
    in.address[2] = 0;
    in.address[3] = 7;
    const auto record = parseV1(v1Reply(in));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, "Meeting Room");
    EXPECT_EQ(record->hostName, "");
    EXPECT_EQ(record->port, 0x1234);
    // This value tells the two reply kinds apart: 2 for these binary records, 4 for the JSON
    // replies.
    EXPECT_EQ(record->discoveryType, 2);
    EXPECT_EQ(record->vendorId, 0x20000000u);
    // The codes are mapped, not copied: family 1 with sub-model 8 gives product 256.
    EXPECT_EQ(record->productId, 256u);
    EXPECT_EQ(record->commonProperty, "");
    EXPECT_EQ(record->ipAddress, "192.168.0.7");
}

TEST(LumacastV1Reply, SizeAndMagicDecideWhetherItIsAReply)
{
    V1Record in;
    in.family = 9;
    in.subModel = 8;
    in.name = "Lab";
    // 128 bytes are the least that is accepted; one byte less is refused even though the magic is
    // right.
    EXPECT_TRUE(parseV1(v1Reply(in, 128)));
    EXPECT_FALSE(parseV1(v1Reply(in, 127)));
    EXPECT_FALSE(parseV1({}));

    // Of a longer datagram only the record is read.
    std::vector<uint8_t> longer = v1Reply(in, 300);
    // With 0xFF after byte 128, a read past the record would show up in the name or the product.
    std::fill(longer.begin() + 128, longer.end(), 0xFF);
    const auto record = parseV1(longer);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, "Lab");
    EXPECT_EQ(record->productId, 256u);

    std::vector<uint8_t> wrongMagic = v1Reply(in);
    // Index 3 lies within the magic, so one changed byte there is enough to refuse a record of the
    // right size.
    wrongMagic[3] = 'X';
    EXPECT_FALSE(parseV1(wrongMagic));
    EXPECT_EQ(parseV1(v1Reply(in))->ipAddress, "") << "an all-zero address gives no text";
}

// The first four fields go into the record, the last three are what the parser must make of them.
struct CodeCase {
    uint8_t family;
    uint8_t subModel;
    std::string name;
    std::string modelName;
    uint32_t vendorId;
    uint32_t productId;
    std::string expectedName;
};

class LumacastV1Codes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(LumacastV1Codes, MapToVendorAndProduct)
{
    const CodeCase& c = GetParam();
    V1Record in;
    in.family = c.family;
    in.subModel = c.subModel;
    in.name = c.name;
    in.modelName = c.modelName;
    const auto record = parseV1(v1Reply(in));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->vendorId, c.vendorId);
    EXPECT_EQ(record->productId, c.productId);
    EXPECT_EQ(record->name, c.expectedName);
}

// For family 3, sub-models 3 and 4 cut five characters from the name, so "ABC" and "ABCDE" both
// end up empty, while sub-model 7 keeps its name whole. The Trux names share their beginning yet
// give different products, so a longer one must not be taken for a shorter one. Code 200 read as a
// signed byte is -56, which is not above 1, so {0, 200} lets "Trux1K" decide. Where no model name
// and no family matches, the two codes themselves become vendor and product, as 24 and 3 do.
INSTANTIATE_TEST_SUITE_P(
    Tables, LumacastV1Codes,
    ::testing::Values(
        // The two models with a five-character name prefix lose it.
        CodeCase{3, 3, "ABCDEHall", "", 0x20000040, 768, "Hall"},
        CodeCase{3, 4, "ABCDEHall", "", 0x20000040, 1024, "Hall"},
        CodeCase{3, 7, "ABCDEHall", "", 0x20000040, 7, "ABCDEHall"},
        CodeCase{3, 3, "ABC", "", 0x20000040, 768, ""},
        CodeCase{3, 3, "ABCDE", "", 0x20000040, 768, ""},
        // Model names decide when neither code is above 1.
        CodeCase{1, 1, "n", "Trux1K5sPlus", 0x20000000, 0x15001, "n"},
        CodeCase{1, 0, "n", "Trux1K5", 0x20000000, 0x15000, "n"},
        CodeCase{0, 1, "n", "Trux1Ks", 0x20000000, 0x10001, "n"},
        CodeCase{0, 0, "n", "Trux1K", 0x20000000, 0x10000, "n"},
        CodeCase{0, 0, "n", "DRWT-2", 0x10000000, 32, "n"},
        CodeCase{0, 0, "n", "drwm", 0x10000000, 16, "n"},
        CodeCase{0, 0, "n", "Other", 0, 0, "n"},
        // Codes of 128 and above count as negative for that test only.
        CodeCase{200, 0, "n", "", 200, 0, "n"},
        CodeCase{200, 5, "n", "", 200, 5, "n"},
        CodeCase{0, 200, "n", "Trux1K", 0x20000000, 0x10000, "n"},
        CodeCase{13, 1, "n", "", 0x10000000, 32, "n"},
        CodeCase{10, 99, "n", "", 0x20000070, 64, "n"},
        CodeCase{23, 1, "n", "", 0x20001000, 16, "n"},
        CodeCase{24, 3, "n", "", 24, 3, "n"}));

// The texts hold 40 and 16 characters and bring no NUL along. A reader that went looking for a
// terminator would run on into the following bytes and return more than 40 characters. Codes 2 and
// 5 are above 1, so the model name plays no part in the result.
TEST(LumacastV1Reply, TextsWithoutTerminatorEndAtTheirField)
{
    V1Record in;
    in.family = 2;
    in.subModel = 5;
    in.name = std::string(40, 'N');
    in.modelName = std::string(16, 'M');
    std::vector<uint8_t> bytes = v1Reply(in);
    std::memset(bytes.data() + 56, 'X', 12);  // the next field holds text, no NUL
    const auto record = parseV1(bytes);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, std::string(40, 'N'));
}

// The table is asked directly, without the model names and the name prefix that the parser
// handles. Families 3, 10, 13 and 23 are missing here because the code cases above cover them.
TEST(FamilyTable, EveryFamilyRow)
{
    using devicediscovery::DeviceIds;
    using devicediscovery::familyTable;
    // Within family 1, sub-model 12 has a product of its own, whereas 99 has none and is passed on
    // as the product.
    EXPECT_EQ(familyTable(1, 12), (DeviceIds{0x20000000, 0x16000}));
    EXPECT_EQ(familyTable(1, 99), (DeviceIds{0x20000000, 99}));
    EXPECT_EQ(familyTable(2, 5), (DeviceIds{0x20000040, 512}));
    EXPECT_EQ(familyTable(4, 2), (DeviceIds{0x20000050, 0x9610}));
    EXPECT_EQ(familyTable(5, 2), (DeviceIds{0x20000010, 0x110}));
    EXPECT_EQ(familyTable(6, 6), (DeviceIds{0x20000080, 16}));
    EXPECT_EQ(familyTable(7, 7), (DeviceIds{0x20000020, 16}));
    EXPECT_EQ(familyTable(8, 3), (DeviceIds{0x20000090, 0x77000}));
    EXPECT_EQ(familyTable(9, 9), (DeviceIds{0x200000A0, 257}));
    EXPECT_EQ(familyTable(11, 0), (DeviceIds{0x20000070, 64}));
    EXPECT_EQ(familyTable(12, 7), (DeviceIds{0x200000B0, 0x3000}));
    EXPECT_EQ(familyTable(14, 1), (DeviceIds{0x200000D0, 0x9240}));
    EXPECT_EQ(familyTable(15, 1), (DeviceIds{0x200000E0, 16}));
    EXPECT_EQ(familyTable(16, 1), (DeviceIds{0x200000F0, 16}));
    EXPECT_EQ(familyTable(17, 1), (DeviceIds{0x20000030, 16}));
    EXPECT_EQ(familyTable(18, 1), (DeviceIds{0x20000100, 16}));
    EXPECT_EQ(familyTable(19, 1), (DeviceIds{0x20000110, 48}));
    EXPECT_EQ(familyTable(20, 2), (DeviceIds{0x20000200, 128}));
    EXPECT_EQ(familyTable(21, 1), (DeviceIds{0x20000400, 16}));
    EXPECT_EQ(familyTable(22, 1), (DeviceIds{0x20000800, 16}));
    // An unknown family passes both codes on as unsigned values: 255 stays 255 and does not become
    // a huge number through a sign.
    EXPECT_EQ(familyTable(255, 255), (DeviceIds{255, 255}));
}

TEST(LumacastV2Reply, ReadsTheBaseUnitProperties)
{
    // The prefix lmc2disr is followed directly by the JSON object. 536870976 is 0x20000040 in
    // decimal. CommonProperty is a string that itself contains JSON; it is unescaped once and
    // handed on as text, not parsed.
    const auto record = parseV2(
        R"(lmc2disr{"BaseunitProperty":{"HostName":"Hall 3","WiFiSSID":"Guest","VendorID":536870976,)"
        R"("ProductID":"768"},"CommonProperty":"{\"ProtocolType\":20}"})");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->hostName, "Hall 3");
    // The WiFiSSID ends up in name, and HostName has a field of its own.
    EXPECT_EQ(record->name, "Guest");
    EXPECT_EQ(record->vendorId, 0x20000040u);
    EXPECT_EQ(record->productId, 768u) << "a string holding a decimal number";
    EXPECT_EQ(record->commonProperty, R"({"ProtocolType":20})");
    EXPECT_EQ(record->discoveryType, 4);
    EXPECT_EQ(record->port, 0);
    EXPECT_EQ(record->ipAddress, "");
}

TEST(LumacastV2Reply, ValuesOfOtherKinds)
{
    // Values of an unexpected kind do not refuse the reply. Numbers and booleans become text where
    // text is wanted; where a number is wanted, "abc" and an array give 0.
    const auto record = parseV2(
        R"(lmc2disr{"BaseunitProperty":{"HostName":42,"WiFiSSID":true,"VendorID":"abc","ProductID":[1]},)"
        R"("CommonProperty":{"a":1}})");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->hostName, "42");
    EXPECT_EQ(record->name, "true");
    EXPECT_EQ(record->vendorId, 0u);
    EXPECT_EQ(record->productId, 0u);
    EXPECT_EQ(record->commonProperty, "") << "an object in place of the text";

    // 4294967295 is the largest 32-bit value and must survive unchanged. 1e300 does not fit and
    // becomes 0 rather than the largest value. The missing HostName and CommonProperty do no harm.
    const auto large = parseV2(R"(lmc2disr{"BaseunitProperty":{"VendorID":4294967295,"ProductID":1e300}})");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->vendorId, 0xFFFFFFFFu);
    EXPECT_EQ(large->productId, 0u);
}

TEST(LumacastV2Reply, RepeatedKeysKeepTheirLastValue)
{
    // Objects replaced by later values must be let go of (no leak under ASan).
    const auto record = parseV2(R"(lmc2disr{"BaseunitProperty":{"HostName":{"x":[1]},"HostName":"Last"},)"
                                R"("CommonProperty":{"a":{"b":1}},"CommonProperty":"text"} )");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->hostName, "Last");
    EXPECT_EQ(record->commonProperty, "text");
}

TEST(LumacastV2Reply, AnythingElseIsNotAReply)
{
    // The rows go from a short or wrong prefix over incomplete JSON to a BaseunitProperty that is
    // missing, empty or no object, and then to syntax that strict JSON forbids. The last one has
    // balanced brackets, so it is refused for its depth or for being an array, not for being cut
    // off.
    for (const std::string& text : {
             std::string(""), std::string("lmc2dis"), std::string("lmc2disr"), std::string("lmc2disq{}"),
             std::string("lmc2disr{"), std::string("lmc2disr[]"), std::string("lmc2disr{}"),
             std::string(R"(lmc2disr{"BaseunitProperty":{}})"),
             std::string(R"(lmc2disr{"BaseunitProperty":"x"})"),
             std::string(R"(lmc2disr{"BaseunitProperty":{"HostName":"a"}} trailing)"),
             std::string(R"(lmc2disr{"BaseunitProperty":{"HostName":"a",}})"),
             std::string(R"(lmc2disr{"BaseunitProperty":{"HostName":'a'}})"),
             "lmc2disr{\"BaseunitProperty\":" + std::string(100, '[') + std::string(100, ']') + "}",
         }) {
        EXPECT_FALSE(parseV2(text)) << text;
    }
}

// The datagram's whole rest is one JSON document in UTF-8: a NUL byte (which
// would end the reader's input early) or bytes that are not UTF-8 refuse it.
TEST(LumacastV2Reply, ANulByteOrTextThatIsNotUtf8IsNotAReply)
{
    // This half stops inside the HostName text and the other half closes it. Bytes put between
    // them become part of the name; bytes put after both lie behind the finished document.
    const std::string object = R"(lmc2disr{"BaseunitProperty":{"HostName":"Hall)";
    const std::string end = R"("}})";
    struct Case {
        const char* what;
        std::string reply;
        bool accepted;
    };
    // The NUL is added as std::string(1, '\0') because appending the literal "\0" would add
    // nothing. 0xC3 calls for one continuation byte and "(" is none. C0 AF spells the slash in two
    // bytes instead of one, ED A0 80 stands for U+D800, and F4 90 80 80 for U+110000, one past the
    // last code point. E2 82 is a three-byte sequence without its end.
    const std::vector<Case> cases = {
        {"plain", object + end, true},
        {"two-, three- and four-byte sequences", object + " \xC3\xBC \xE2\x82\xAC \xF0\x9F\x93\xBA" + end, true},
        {"NUL at the end", object + end + std::string(1, '\0'), false},
        {"NUL and more after it", object + end + std::string(1, '\0') + "garbage", false},
        {"NUL and a second document", object + end + std::string(1, '\0') + object + end, false},
        {"NUL inside a text", object + std::string(1, '\0') + end, false},
        {"stray continuation byte", object + "\x80" + end, false},
        {"lead byte without its continuation", object + "\xC3(" + end, false},
        {"overlong slash", object + "\xC0\xAF" + end, false},
        {"surrogate", object + "\xED\xA0\x80" + end, false},
        {"above U+10FFFF", object + "\xF4\x90\x80\x80" + end, false},
        {"cut off at the end", object + end + "\xE2\x82", false},
        {"Latin-1 byte", object + " \xE9" + end, false},
    };
    for (const Case& c : cases) {
        const auto record = parseV2(c.reply);
        EXPECT_EQ(record.has_value(), c.accepted) << c.what;
    }
    // The index relies on the multi-byte row staying second in the list. The name must come back
    // with its bytes unchanged.
    const auto record = parseV2(cases[1].reply);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->hostName, "Hall \xC3\xBC \xE2\x82\xAC \xF0\x9F\x93\xBA");
}

}  // namespace

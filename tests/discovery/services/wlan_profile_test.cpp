// The profile XML the Wi-Fi manager writes: byte for byte as the profile
// schema's one-line form, and well formed whatever the SSID and key hold.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "discovery/services/wlan_profile_xml.h"
#include "support/support.h"

namespace {

using testsupport::runTool;

// The adjacent literals join into one string without line breaks. The runs of spaces between the
// elements belong to the expected bytes, so changing the indentation inside the quotes changes the
// test.
const char* const kGoldenSharedKey =
    "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>"
    "<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">"
    "    <name>Room-42</name>"
    "    <SSIDConfig>"
    "        <SSID>"
    "            <name>Room-42</name>"
    "        </SSID>"
    "    </SSIDConfig>"
    "    <connectionType>ESS</connectionType>"
    "    <connectionMode>manual</connectionMode>"
    "    <MSM>"
    "        <security>"
    "            <authEncryption>"
    "                <authentication>WPA2PSK</authentication>"
    "                <encryption>AES</encryption>"
    "                <useOneX>false</useOneX>"
    "            </authEncryption>"
    "            <sharedKey>"
    "                <keyType>passPhrase</keyType>"
    "                <protected>false</protected>"
    "                <keyMaterial>correct horse</keyMaterial>"
    "            </sharedKey>"
    "        </security>"
    "    </MSM>"
    "</WLANProfile>";

TEST(WlanProfileXml, SharedKeyFormIsTheGoldenOneLineProfile)
{
    const auto xml = wlan::buildProfileXml("Room-42", "correct horse", "WPA2PSK", "AES", "passPhrase");
    // The result is optional, so it has to be checked before the lines below dereference it.
    ASSERT_TRUE(xml);
    EXPECT_EQ(*xml, kGoldenSharedKey);
    EXPECT_EQ(xml->find('\n'), std::string::npos);
}

TEST(WlanProfileXml, OpenFormHasNoSharedKeyAndIgnoresTheSecurityWords)
{
    const auto xml = wlan::buildProfileXml("Lobby", "", "WPA2PSK", "AES", "passPhrase");
    ASSERT_TRUE(xml);
    // Searched as one run, so it also shows that the security element closes right after
    // authEncryption, with nothing in between.
    EXPECT_NE(xml->find("                <authentication>open</authentication>"
                        "                <encryption>none</encryption>"
                        "                <useOneX>false</useOneX>            </authEncryption>        </security>"),
              std::string::npos);
    // The empty key alone selects this form: the words WPA2PSK, AES and passPhrase are passed in,
    // yet none of the key elements may appear.
    EXPECT_EQ(xml->find("sharedKey"), std::string::npos);
    EXPECT_EQ(xml->find("keyMaterial"), std::string::npos);
    EXPECT_EQ(xml->find("WPA2PSK"), std::string::npos);
    // The SSID stands twice: as profile name and as SSID name.
    EXPECT_NE(xml->find("    <name>Lobby</name>    <SSIDConfig>        <SSID>            <name>Lobby</name>"),
              std::string::npos);
}

// Fixture that has xmllint judge the profiles, so that well-formedness and unescaping are checked
// by an independent XML parser and not by string comparison.
class WlanProfileXmllint : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testsupport::toolAvailable("xmllint"))
            GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    }

    std::string write(const std::string& xml)
    {
        // The counter gives each profile of a test its own file, profile0.xml, then profile1.xml,
        // so an earlier one is not overwritten.
        const std::string path = dir_.file("profile" + std::to_string(count_++) + ".xml");
        EXPECT_TRUE(testsupport::writeFile(path, xml));
        return path;
    }
    // The texts of the elements, as an XML reader sees them, in one run of
    // xmllint: the first <name>, the second, keyMaterial, authentication,
    // encryption, keyType and connectionMode.
    std::vector<std::string> values(const std::string& path)
    {
        // Must not occur in any tested value, or the split below would cut that value in two. Its
        // length of 3 is the step used in the loop.
        static const char* const kSeparator = "#-#";
        std::string expression = "concat(";
        const std::pair<const char*, int> elements[] = {{"name", 1},       {"name", 2},       {"keyMaterial", 1},
                                                        {"authentication", 1}, {"encryption", 1}, {"keyType", 1},
                                                        {"connectionMode", 1}};
        // "concat(" is 7 characters long, so the first element gets no separator in front and each
        // later one does. local-name() is needed because the profile has a default namespace, in
        // which a plain //name would match nothing.
        for (const auto& [element, nth] : elements)
            expression += std::string(expression.size() > 7 ? ",'" + std::string(kSeparator) + "'," : "") +
                          "string((//*[local-name()='" + element + "'])[" + std::to_string(nth) + "])";
        expression += ")";
        const auto r = runTool({"xmllint", "--xpath", expression, path});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::string text = r.out;
        // Only this one line end is taken off, so white space that belongs to a value stays.
        if (!text.empty() && text.back() == '\n')  // xmllint ends the result with one
            text.pop_back();
        std::vector<std::string> parts;
        size_t from = 0;
        // Six separators give seven parts. An element the profile lacks yields an empty string, so
        // the positions stay fixed.
        for (size_t at; (at = text.find(kSeparator, from)) != std::string::npos; from = at + 3)
            parts.push_back(text.substr(from, at - from));
        // The text after the last separator; it is added even when empty, so the result has at
        // least one part.
        parts.push_back(text.substr(from));
        return parts;
    }

    testsupport::ScratchDir dir_{"wlan-profile"};
    int count_ = 0;
};

// Each case goes through the builder, a well-formedness check and a read-back, so both too little
// and too much escaping show up as a changed value.
TEST_F(WlanProfileXmllint, EveryValueIsEscapedAndReadsBackUnchanged)
{
    struct Case {
        std::string ssid, key, authentication, encryption, keyType;
    };
    // The cases cover markup characters, text that tries to close its element and add a
    // connectionMode, text that already looks escaped, and white space. The last matters because
    // an XML parser turns a literal carriage return into a line feed, so it survives only as a
    // character reference.
    const Case cases[] = {
        {"Tom & Jerry's <Lab>", "k&y<\"quoted\">'", "WPA2PSK", "AES", "passPhrase"},
        {"x</name><connectionMode>auto</connectionMode><name>", "]]><!--", "open&", "<none>", "\"raw\""},
        {"&amp;already", "&#x41;", "WPAPSK", "TKIP", "networkKey"},
        {"tab\there\nline", "key\rwith cr", "WPA2PSK", "AES", "passPhrase"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssid);
        const auto xml = wlan::buildProfileXml(c.ssid, c.key, c.authentication, c.encryption, c.keyType);
        ASSERT_TRUE(xml);
        // Holds even for the SSID with a line feed in it, which must therefore not be written as
        // it is.
        EXPECT_EQ(xml->find('\n'), std::string::npos);
        const std::string path = write(*xml);
        const auto lint = runTool({"xmllint", "--noout", path});
        EXPECT_EQ(lint.exitCode, 0) << lint.err;
        // Whatever the values say, the profile stays a manual one.
        EXPECT_EQ(values(path), (std::vector<std::string>{c.ssid, c.ssid, c.key, c.authentication, c.encryption,
                                                          c.keyType, "manual"}));
    }
}

TEST_F(WlanProfileXmllint, NonAsciiSsidStaysValidUsAscii)
{
    // Takes in UTF-8 sequences of two, three and four bytes, the last one for a character beyond
    // U+FFFF.
    const std::string ssid = "Caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x93\xBA";  // "Café ☕ 📺"
    const auto xml = wlan::buildProfileXml(ssid, "", "", "", "");
    ASSERT_TRUE(xml);
    // The XML declaration names US-ASCII, so a single byte from 0x80 up would contradict it; such
    // characters have to be written as references.
    for (unsigned char c : *xml)
        EXPECT_LT(c, 0x80);
    const std::string path = write(*xml);
    const auto lint = runTool({"xmllint", "--noout", path});
    EXPECT_EQ(lint.exitCode, 0) << lint.err;
    // The parser must turn the references back into the same UTF-8 bytes.
    EXPECT_EQ(values(path)[0], ssid);
}

TEST(WlanProfileXml, TextThatXmlCannotHoldIsRefused)
{
    // The first two give their length because an embedded NUL would end a plain literal early:
    // "nul\0in" would arrive as "nul", which is valid text. The last two decode to U+D800 and
    // U+110000, just inside the surrogates and just past the end of Unicode.
    const std::string refused[] = {
        std::string("bad\x01", 4),        // control character
        std::string("nul\0in", 6),        // NUL
        "\xC3",                           // cut-off sequence
        "\xC0\xAF",                       // overlong '/'
        "\xED\xA0\x80",                   // surrogate
        "\xF4\x90\x80\x80",               // beyond U+10FFFF
    };
    for (const std::string& text : refused) {
        // Each text is tried on the escaper, then as the SSID, then as the key. In the last call
        // the SSID is valid, so the refusal can only come from the key.
        EXPECT_FALSE(wlan::escapeXmlText(text));
        EXPECT_FALSE(wlan::buildProfileXml(text, "", "", "", ""));
        EXPECT_FALSE(wlan::buildProfileXml("ok", text, "WPA2PSK", "AES", "passPhrase"));
    }
}

}  // namespace

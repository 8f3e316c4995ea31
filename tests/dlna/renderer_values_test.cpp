// What the control point reads from renderers: descriptions (refused with a
// DTD, whatever it holds) and reply values, all bounded.
#include <gtest/gtest.h>

#include "dlna/renderer_description_reader.h"
#include "dlna/upnp_values.h"

namespace dlna {
namespace {

// The prolog lands between the XML declaration and the root element, the one place where a DOCTYPE
// may stand. The text ends with the seven characters of the closing root tag, which the oversize
// case below counts on.
std::string Description(const std::string& devices, const std::string& prolog = "") {
  return "<?xml version=\"1.0\"?>" + prolog + "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">" + devices + "</root>";
}

// The name carries an escaped ampersand, an entity predefined by XML, so reading it needs no DTD.
// Service lists and nested device lists go in through inner, unescaped.
std::string Device(const std::string& type, const std::string& udn, const std::string& inner = "") {
  return "<device><deviceType>" + type + "</deviceType><friendlyName>Room &amp; Screen</friendlyName><UDN>" + udn +
         "</UDN>" + inner + "</device>";
}

// There is no ConnectionManager here, so that its flag can be seen to stay false.
const std::string kServices =
    "<serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType></service>"
    "<service><serviceType>urn:schemas-upnp-org:service:RenderingControl:2</serviceType></service></serviceList>";

TEST(RendererDescription, ReadsTheRendererAndRefusesDtds) {
  const std::string location = "http://10.200.1.1:49494/description.xml";
  RendererDescription out;
  // The text is built twice from the same arguments, so both lengths agree, and the temporary
  // behind c_str() lives until the call returns.
  ASSERT_TRUE(ReadRendererDescription(
      Description(Device(kMediaRendererType, " uuid:a ", kServices)).c_str(),
      Description(Device(kMediaRendererType, " uuid:a ", kServices)).size(), location, &out));
  // The blanks around the UDN in the description are trimmed.
  EXPECT_EQ(out.udn, "uuid:a");
  EXPECT_EQ(out.friendlyName, "Room & Screen");
  EXPECT_EQ(out.host, "10.200.1.1");
  EXPECT_TRUE(out.avTransport);
  EXPECT_TRUE(out.renderingControl);  // a later version serves too
  EXPECT_FALSE(out.connectionManager);

  // A renderer embedded in another device is found.
  const std::string embedded = Description(Device(
      "urn:schemas-upnp-org:device:Basic:1", "uuid:outer",
      "<deviceList>" + Device("urn:schemas-upnp-org:device:MediaRenderer:2", "uuid:inner") + "</deviceList>"));
  ASSERT_TRUE(ReadRendererDescription(embedded.c_str(), embedded.size(), location, &out));
  EXPECT_EQ(out.udn, "uuid:inner");

  // In order: two DTDs (internal, external), no renderer, an empty UDN, a cut-off document and no
  // text.
  const std::string refused[] = {
      Description(Device(kMediaRendererType, "uuid:a"), "<!DOCTYPE root [<!ENTITY e \"x\">]>"),
      Description(Device(kMediaRendererType, "uuid:a"), "<!DOCTYPE root SYSTEM \"http://10.0.0.9/x.dtd\">"),
      Description(Device("urn:schemas-upnp-org:device:MediaServer:1", "uuid:a")),
      Description(Device(kMediaRendererType, "")),
      "<root><device>",
      "",
  };
  for (const std::string& text : refused) {
    EXPECT_FALSE(ReadRendererDescription(text.c_str(), text.size(), location, &out)) << text;
    // The output still held uuid:inner before the first refusal, so a failed read must clear it.
    EXPECT_TRUE(out.udn.empty());
  }
  const std::string good = Description(Device(kMediaRendererType, "uuid:a"));
  EXPECT_FALSE(ReadRendererDescription(good.c_str(), good.size(), "no url", &out));  // no host
  std::string huge = good;
  // The blanks go in just before the closing root tag, so the XML stays well formed and only its
  // size exceeds the limit.
  huge.insert(huge.size() - 7, kMaxReplyBytes, ' ');
  EXPECT_FALSE(ReadRendererDescription(huge.c_str(), huge.size(), location, &out));
}

TEST(RendererValues, TimesNumbersAndStates) {
  // Fractions are dropped: 1:02:03.500 is 3600 + 120 + 3 = 3723. The last entry would fit a long
  // long, yet is refused as out of bounds.
  const std::pair<const char*, long long> times[] = {
      {"0:00:05", 5}, {"1:02:03.500", 3723}, {"100:00:00", 360000}, {"NOT_IMPLEMENTED", -1},
      {"0:60:00", -1}, {"5", -1}, {"", -1}, {"1:2:3:4", -1}, {"9999999999:00:00", -1}};
  for (const auto& t : times) EXPECT_EQ(ParseUpnpTime(t.first), t.second) << t.first;
  long long value = 0;
  EXPECT_TRUE(ParseUpnpInteger("30", 0, 100, &value));
  EXPECT_EQ(value, 30);
  EXPECT_FALSE(ParseUpnpInteger("101", 0, 100, &value));
  // The second character is a letter O: a valid leading digit is not enough.
  EXPECT_FALSE(ParseUpnpInteger("3O", 0, 100, &value));
  EXPECT_FALSE(ParseUpnpInteger("99999999999999999999999", 0, 100, &value));
  EXPECT_EQ(ParseUpnpBoolean("1"), 1);
  EXPECT_EQ(ParseUpnpBoolean("false"), 0);
  EXPECT_EQ(ParseUpnpBoolean("maybe"), -1);
  EXPECT_EQ(TransportStateNumber("PAUSED_PLAYBACK"), 2);
  EXPECT_EQ(TransportStateNumber("NO_MEDIA_PRESENT"), 5);
  // State names are matched with their case.
  EXPECT_EQ(TransportStateNumber("playing"), -1);
  EXPECT_EQ(UrlHost("http://10.200.1.2:1041/media/x.mp4"), "10.200.1.2");
  EXPECT_EQ(UrlHost("not a url"), "");
  // Cut at a character boundary.
  EXPECT_EQ(BoundedText("\xc3\xa9\xc3\xa9", 3), "\xc3\xa9");
}

}  // namespace
}  // namespace dlna

// Property and parameter records: defaults, copies that keep every field
// (reserved bytes included), one shared common part, and a product id that
// leaves the process-wide rand() sequence alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "sdk/base_station_property.h"
#include "sdk/common_property.h"
#include "sdk/local_time_record.h"
#include "sdk/moderation_records.h"
#include "sdk/remote_input.h"
#include "sdk/screen_param.h"

namespace Lumacast2 {
namespace {

// Gives the common part values that differ from the constructor defaults, so a copy that drops one
// of them shows up in a comparison. The seed shifts several fields, which makes records filled
// with different seeds unequal to each other.
void FillCommon(CommonProperty& p, int seed) {
  p.EndpointType = 100 + seed;
  p.ProtocolType = 30;
  // Stays near the top of the 16-bit range: seed 3 gives 65532, which a signed or narrower field
  // would not hold. The cast is required because a braced list rejects narrowing from int.
  p.ProtoVer = {1, 2, 3, static_cast<std::uint16_t>(65535 - seed)};
  // With the top bit set the value lies above RAND_MAX, so it cannot be confused with an id
  // generated by a constructor.
  p.ProductID = 0xA0000000u + seed;
  p.VendorID = 0x1234u + seed;
  p.OSType = 20 + seed;
  p.VendorName = "Velto vendor " + std::to_string(seed);
  p.ProductVer = {4, 5, 6, 7};
  p.OSName = std::string(40, static_cast<char>('a' + seed));  // beyond the small-string buffer
  p.SdkVer = {8, 9, 10, 11};
  p.IpAddress = {192, 168, 1, static_cast<std::uint8_t>(seed)};
  p.SupportedCiphers = 0x80000002u;
  p.ActiveCipherProp = {1, 2, 256};
}

// Builds on FillCommon and then sets the receiver's own fields, so both halves of the record are
// away from their defaults. Texts carry the seed, which lets a test name the expected value
// directly.
BaseStationProperty FilledReceiver(int seed) {
  BaseStationProperty p;
  FillCommon(p, seed);
  p.usPort = static_cast<std::uint16_t>(6542 + seed);
  p.WiFiSSID = "ssid-" + std::to_string(seed);
  p.HostName = "host-" + std::to_string(seed);
  p.ClientModeration = 1;
  p.RequestLoginCode = 1;
  p.LoginCodeLen = static_cast<std::uint16_t>(4 + seed);
  p.LoginCodeAlph = 1;
  // Each reserved byte gets its own value, so a shifted or truncated copy is noticed. Seed 3
  // yields 0xF3 to 0xFB over the nine bytes; seed 7 ends exactly at 0xFF, and a larger seed would
  // wrap to small values.
  for (std::size_t i = 0; i < p.Reserved.size(); ++i)
    p.Reserved[i] = static_cast<std::uint8_t>(0xF0 + i + seed);
  p.ProductRange = "range-" + std::to_string(seed);
  p.ModelName = "model-" + std::to_string(seed);
  p.CustomName = std::string(64, static_cast<char>('K' + seed));
  return p;
}

TEST(CommonPropertyRecord, Defaults) {
  CommonProperty p;
  EXPECT_EQ(p.EndpointType, 0);
  EXPECT_EQ(p.ProtocolType, 0);
  EXPECT_EQ(p.ProtoVer, (VersionQuad{0, 0, 0, 0}));
  EXPECT_EQ(p.VendorID, 0u);
  // The operating system type starts at 10, unlike the neighbouring numbers, which start at zero.
  EXPECT_EQ(p.OSType, 10);
  EXPECT_TRUE(p.VendorName.empty());
  EXPECT_TRUE(p.OSName.empty());
  EXPECT_EQ(p.ProductVer, (VersionQuad{0, 0, 0, 0}));
  EXPECT_EQ(p.SdkVer, (VersionQuad{0, 0, 0, 0}));
  EXPECT_EQ(p.IpAddress, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(p.SupportedCiphers, 0u);
  EXPECT_EQ(p.ActiveCipherProp, ActiveCipherPropType{});
  // The id is generated, so only its upper bound can be checked here, not an exact value.
  EXPECT_LE(p.ProductID, static_cast<std::uint32_t>(RAND_MAX));

  // The derived constructor replaces the endpoint type with 100 but leaves the inherited operating
  // system type at 10.
  BaseStationProperty receiver;
  EXPECT_EQ(receiver.EndpointType, 100);
  EXPECT_EQ(receiver.OSType, 10);
  EXPECT_EQ(receiver.usPort, 0);
  EXPECT_EQ(receiver.Reserved, (std::array<std::uint8_t, 9>{}));
  EXPECT_TRUE(receiver.HostName.empty() && receiver.CustomName.empty());

  SenderInfo info;
  EXPECT_EQ(info.EndpointType, 30);
  EXPECT_EQ(info.AppType, 0);
  EXPECT_TRUE(info.UserID.empty());

  // Unlike SenderInfo, which sets 30, this record leaves the endpoint type at the common default
  // of 0.
  SenderProperty sender;
  EXPECT_EQ(sender.UserName, nullptr);
  EXPECT_EQ(sender.EndpointType, 0);
}

// Building records must neither reseed nor draw from the process's rand():
// another user of rand() keeps its sequence.
TEST(CommonPropertyRecord, ProductIdLeavesTheProcessRandomSequenceAlone) {
  std::srand(4242);
  // Elements of a braced list are evaluated left to right, so expected[0] is reliably the first
  // draw after seeding.
  const int expected[3] = {std::rand(), std::rand(), std::rand()};
  std::srand(4242);
  const int first = std::rand();
  {
    // The records are built between the first and second draw. If one of them called rand(),
    // second would receive a later number of the sequence; a reseed would normally break the
    // sequence as well.
    CommonProperty a;
    SenderProperty b;
    BaseStationProperty c;
    SenderInfo d;
  }
  const int second = std::rand();
  const int third = std::rand();
  EXPECT_EQ(first, expected[0]);
  EXPECT_EQ(second, expected[1]);
  EXPECT_EQ(third, expected[2]);
}

// Records built within the same second no longer share one id.
TEST(CommonPropertyRecord, ProductIdsOfRecordsBuiltTogetherDiffer) {
  // The set collapses equal ids. Requiring more than one distinct value among 16 records tolerates
  // chance collisions and still fails if they all share one id.
  std::set<std::uint32_t> ids;
  for (int i = 0; i < 16; ++i) ids.insert(CommonProperty().ProductID);
  EXPECT_GT(ids.size(), 1u);
  for (std::uint32_t id : ids) EXPECT_LE(id, static_cast<std::uint32_t>(RAND_MAX));
}

// One way of copying a receiver record. The function gets the source by const reference and
// returns the result by value, so the same checks can run on each way.
struct CopyCase {
  const char* name;
  std::function<BaseStationProperty(const BaseStationProperty&)> copy;
};

TEST(BaseStationPropertyRecord, EveryCopyKeepsAllFieldsAndReservedBytes) {
  const std::vector<CopyCase> cases = {
      {"copy construction", [](const BaseStationProperty& s) { return BaseStationProperty(s); }},
      {"assignment over a default record",
       [](const BaseStationProperty& s) {
         BaseStationProperty d;
         d = s;
         return d;
       }},
      {"assignment over a record with longer texts",
       [](const BaseStationProperty& s) {
         BaseStationProperty d = FilledReceiver(7);
         // The target text is 500 characters and the source text only 40, so assignment has to
         // shrink it; a leftover tail or length would break the comparison.
         d.OSName.assign(500, 'z');
         d = s;
         return d;
       }},
      {"self-assignment",
       [](const BaseStationProperty& s) {
         BaseStationProperty d(s);
         // Assigning through a reference reaches the same object while avoiding the
         // self-assignment warning some compilers give for a plain d = d.
         BaseStationProperty& alias = d;
         d = alias;
         return d;
       }},
      {"copy of a copy",
       [](const BaseStationProperty& s) {
         BaseStationProperty a(s);
         BaseStationProperty b(a);
         return b;
       }},
      {"assignment through the common part only keeps the receiver fields",
       [](const BaseStationProperty& s) {
         BaseStationProperty d(s);
         // Both casts select the assignment of CommonProperty, so only that part is written. Since
         // d already equals s, the result matches only if the receiver fields survive untouched.
         static_cast<CommonProperty&>(d) = static_cast<const CommonProperty&>(s);
         return d;
       }},
  };
  // Seed 3 fixes the literals checked below: "ssid-3" and port 6542 + 3 = 6545.
  const BaseStationProperty source = FilledReceiver(3);
  for (const CopyCase& c : cases) {
    // Adds the case name to a failure message, since the checks in the loop share the same lines.
    SCOPED_TRACE(c.name);
    const BaseStationProperty copy = c.copy(source);
    EXPECT_TRUE(SameBaseStationProperty(copy, source));
    EXPECT_EQ(copy.Reserved, source.Reserved);
    EXPECT_EQ(copy.WiFiSSID, "ssid-3");
    EXPECT_EQ(copy.CustomName, source.CustomName);
    EXPECT_EQ(copy.OSName, source.OSName);
    EXPECT_EQ(copy.usPort, 6545);
  }
  // The texts are deep copies: changing the copy leaves the source alone.
  BaseStationProperty copy(source);
  copy.CustomName[0] = '#';
  // The byte was 0xF0 + 8 + 3 = 0xFB, so writing zero is a real change.
  copy.Reserved[8] = 0;
  EXPECT_NE(copy.CustomName, source.CustomName);
  EXPECT_NE(copy.Reserved, source.Reserved);
}

TEST(SenderPropertyRecord, CopiesShareTheUserNamePointerNotTheText) {
  // An array rather than a literal, because the test later writes into the text.
  char name[] = "alice";
  SenderProperty original;
  FillCommon(original, 1);
  original.UserName = name;

  SenderProperty constructed(original);
  SenderProperty assigned;
  assigned = original;
  SenderProperty self(original);
  SenderProperty& alias = self;
  self = alias;

  for (const SenderProperty* copy : {&constructed, &assigned, &self}) {
    EXPECT_EQ(copy->UserName, name);  // the same pointer
    EXPECT_TRUE(SameCommonProperty(*copy, original));
  }
  name[0] = 'A';  // the text belongs to whoever set it: every copy sees the change
  EXPECT_STREQ(constructed.UserName, "Alice");
  EXPECT_STREQ(assigned.UserName, "Alice");

  SenderProperty none;
  // Assigning a record without a user name must overwrite the old pointer with null, not keep it.
  assigned = none;
  EXPECT_EQ(assigned.UserName, nullptr);
}

TEST(SenderInfoRecord, CopyKeepsAppTypeUserAndCommonPart) {
  SenderInfo info;
  // This sets the endpoint type to 102, so the assignment below must replace the 30 that the
  // constructor of copy put there.
  FillCommon(info, 2);
  info.AppType = 10;
  info.UserID = "bob";
  SenderInfo copy;
  copy = info;
  EXPECT_EQ(copy.AppType, 10);
  EXPECT_EQ(copy.UserID, "bob");
  EXPECT_TRUE(SameCommonProperty(copy, info));
}

// A record combining several property parts holds one CommonProperty, and
// its copy copies that part once.
TEST(PropertyRecords, CombinedRecordHoldsOneCommonPart) {
  // Both parents lead to CommonProperty. The two references below have the same address only if
  // that base is inherited virtually; with separate bases, passing c to FillCommon would be
  // ambiguous and would not compile.
  struct Combined : SenderProperty, BaseStationProperty {};
  Combined c;
  CommonProperty& viaSender = static_cast<SenderProperty&>(c);
  CommonProperty& viaReceiver = static_cast<BaseStationProperty&>(c);
  EXPECT_EQ(&viaSender, &viaReceiver);
  FillCommon(c, 4);
  c.HostName = "combined";
  Combined copy(c);
  Combined assigned;
  assigned = c;
  EXPECT_TRUE(SameCommonProperty(copy, c));
  EXPECT_TRUE(SameCommonProperty(assigned, c));
  EXPECT_EQ(assigned.HostName, "combined");
}

TEST(ScreenParamRecord, ValueConstructorsAndDefaults) {
  // The frame rate is a fraction: 25 over 2 means 12.5 frames per second.
  VideoParamType v(1280, 720, kVideoCodecJpeg, 25, 2, 80, 0, 1);
  EXPECT_EQ(v.usWidth, 1280);
  EXPECT_EQ(v.usHeight, 720);
  EXPECT_EQ(v.VideoCodec, 4u);
  EXPECT_EQ(v.ucFpsNum, 25);
  EXPECT_EQ(v.ucFpsDen, 2);
  EXPECT_EQ(v.usQuality, 80);
  EXPECT_EQ(v.usReserved, 0);
  EXPECT_EQ(v.bSecure, 1);
  // The nonce is not a constructor argument and starts as eight zero bytes.
  EXPECT_EQ(v.nonce, (std::array<std::uint8_t, 8>{}));

  AudioParamType a(100, 48000, 1, 24);
  EXPECT_EQ(a.AudioCodec, 100);
  EXPECT_EQ(a.nSampleRate, 48000);
  EXPECT_EQ(a.nChannels, 1);
  EXPECT_EQ(a.nBitsPerSample, 24);

  const ScreenParamType d = DefaultScreenParam();
  EXPECT_TRUE(d.bAudio && d.bVideo);
  EXPECT_EQ(d.VideoParam, VideoParamType(1920, 1080, 7, 30, 1, 80, 0, 0));
  EXPECT_EQ(d.AudioParam, AudioParamType(100, 44100, 2, 16));
  EXPECT_TRUE(d.strReserved.empty());
}

TEST(ScreenParamRecord, CopyKeepsNonceAndTrailingText) {
  ScreenParamType p = DefaultScreenParam();
  p.VideoParam.bSecure = 1;
  // Eight different bytes, so a partly copied or reordered nonce does not compare equal.
  p.VideoParam.nonce = {1, 2, 3, 4, 5, 6, 7, 8};
  p.VideoParam.usReserved = 9;
  p.strReserved = std::string(100, 'x');
  ScreenParamType copy;
  copy = p;
  EXPECT_EQ(copy, p);
  ScreenParamType& alias = copy;
  copy = alias;
  EXPECT_EQ(copy, p);
  EXPECT_EQ(ScreenParamType(p), p);
}

TEST(RemoteInputRecords, ConstructorsTakeTheirValuesInOrder) {
  // A different value in each position makes any swapped pair of parameters fail.
  TouchNotificationParams t(1, 2, 3, 4);
  EXPECT_EQ(t.id, 1);
  EXPECT_EQ(t.x, 2);
  EXPECT_EQ(t.y, 3);
  EXPECT_EQ(t.TouchState, 4);

  KeybordNotificationParams k(0x1E, 1, 1);
  EXPECT_EQ(k.ScanCode, 0x1E);
  EXPECT_EQ(k.KeybordState, 1);
  EXPECT_EQ(k.ucKeyFlag, 1);
  // The modifier keys are not constructor arguments; their sum checks that they start cleared.
  EXPECT_EQ(k.bShiftKeyDown + k.bCtlKeyDown + k.bAltKeyDown, 0);

  // The negative position and wheel value need signed fields to come back unchanged.
  MouseNotificationParams m(-5, 7, 1, 0, 1, -120);
  EXPECT_EQ(m.x, -5);
  EXPECT_EQ(m.y, 7);
  EXPECT_EQ(m.bMouseButtonDown1, 1);
  EXPECT_EQ(m.bMouseButtonDown2, 0);
  EXPECT_EQ(m.bMouseButtonDown3, 1);
  EXPECT_EQ(m.MouseWheel, -120);

  PointerParamType p{255, 1920, 1080};
  EXPECT_EQ(p.id, 255);
  EXPECT_EQ(p.x, 1920);
  EXPECT_EQ(p.y, 1080);

  LocalTimeRecord time;
  EXPECT_EQ(time.nTimeZone, 0);
}

TEST(ModerationRecords, CopiedMemberByMember) {
  DisplayRecord display{"d1", "Main", 1, 2, 1920, 1080, {}};
  // Added after construction, so the copy below has to duplicate a list that already has an
  // element.
  display.sources.push_back({"s1", "", 10, 20, 300, 400, "fade", 250});
  DisplayRecord copy = display;
  // An assertion, not an expectation: the test must stop here if the list is empty, because the
  // next lines index into it.
  ASSERT_EQ(copy.sources.size(), 1u);
  EXPECT_EQ(copy.sources[0].animationType, "fade");
  EXPECT_EQ(copy.sources[0].height, 400);

  ModerationStreamStatus status{1, 2, "stream", ModerationStreamStatus::kProjectionNewStream, 128};
  ModerationStreamStatus statusCopy;
  statusCopy = status;
  EXPECT_EQ(statusCopy.StreamName, "stream");
  // The enumerator passed above has the value 199, and this pins that number.
  EXPECT_EQ(statusCopy.nProjectionStatus, 199);

  FileMetaData file{3, "notes.pdf", 0, "minutes"};
  FileMetaData fileCopy(file);
  EXPECT_EQ(fileCopy.id, 3);
  EXPECT_EQ(fileCopy.description, "minutes");
}

}  // namespace
}  // namespace Lumacast2

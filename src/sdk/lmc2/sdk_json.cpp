/*
 * Converts the SDK records to and from JSON objects, one pair of functions per record or a single
 * direction where only that is provided. Readers fetch each member through Member, so an absent
 * member turns into zero, false or an empty string, while a value that cannot be converted raises,
 * apart from a few lenient fields. Compound values such as versions, addresses and cipher
 * properties pass through the Pack and Unpack functions and travel as one number. A reader assigns
 * field by field, so an error raised halfway leaves the earlier fields already changed.
 */
#include "sdk/lmc2/sdk_json.h"

#include <climits>
#include <unordered_map>

namespace Lumacast2 {

namespace {

// Looks a member up without creating it; a missing member is null.
const Json::Value& Member(const Json::Value& object, const char* key) {
  // The result is a reference to this shared null or into the given object, so it must not outlive
  // that object.
  static const Json::Value kNull;
  // A null parent counts as an empty record: when a nested object is absent, each of its members
  // reads as null too.
  if (!object.isObject()) return object.isNull() ? kNull : object[key];  // raises for non-objects
  // Takes the key as a begin and end pointer, and gives a null pointer for an absent key.
  const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
  return found ? *found : kNull;
}

std::uint64_t ReadUInt64(const Json::Value& object, const char* key) {
  return Member(object, key).asUInt64();
}

// Written as a signed int: a value with bit 31 set arrives negative, and is
// taken back as the same 32 bits.
std::uint32_t ReadCipherBits(const Json::Value& v) {
  // For example -1 becomes 0xFFFFFFFF. A sender that writes 2147483648 unsigned fails isInt and
  // goes through asUInt, which gives the same bits as -2147483648 here.
  if (v.isInt() && v.asInt() < 0) return static_cast<std::uint32_t>(v.asInt());
  return v.asUInt();
}

// The lenient read: null, text or a number outside the int range, such as 3000000000, gives 0
// instead of raising.
std::int32_t IntOrZero(const Json::Value& v) {
  if (v.isIntegral() && v.isInt()) return v.asInt();
  return 0;
}

}  // namespace

// {1, 2, 3, 4} packs to 0x0004000300020001. Each part is widened before the shift, because a
// 16-bit value is promoted only to int, where shifting by 32 or 48 is undefined.
std::uint64_t PackVersion(const VersionQuad& v) {
  return static_cast<std::uint64_t>(v[0]) | (static_cast<std::uint64_t>(v[1]) << 16) |
         (static_cast<std::uint64_t>(v[2]) << 32) | (static_cast<std::uint64_t>(v[3]) << 48);
}

// Each cast keeps the low 16 bits after the shift, so the parts come back in the order PackVersion
// took them.
VersionQuad UnpackVersion(std::uint64_t value) {
  return {static_cast<std::uint16_t>(value), static_cast<std::uint16_t>(value >> 16),
          static_cast<std::uint16_t>(value >> 32), static_cast<std::uint16_t>(value >> 48)};
}

std::uint32_t PackIpAddress(const std::array<std::uint8_t, 4>& b) {
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::array<std::uint8_t, 4> UnpackIpAddress(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// Enable 1, key type 2 and length 256 give 0x01020100.
std::uint32_t PackActiveCipherProp(const ActiveCipherPropType& p) {
  return (static_cast<std::uint32_t>(p.bEnable) << 24) |
         (static_cast<std::uint32_t>(p.ucKeyType) << 16) | p.usKeyLength;
}

ActiveCipherPropType UnpackActiveCipherProp(std::uint32_t value) {
  ActiveCipherPropType p;
  p.bEnable = static_cast<std::uint8_t>(value >> 24);
  p.ucKeyType = static_cast<std::uint8_t>(value >> 16);
  p.usKeyLength = static_cast<std::uint16_t>(value);
  return p;
}

// Sets or replaces its own members and leaves others in the object alone, which lets
// SenderInfoToJson add to the same object.
void CommonPropertyToJson(const CommonProperty& r, Json::Value& o) {
  o["EndpointType"] = Json::Int(r.EndpointType);
  o["ProtocolType"] = Json::Int(r.ProtocolType);
  // Needs 64 bits, since the fourth version part sits in bits 48 to 63.
  o["ProtoVer"] = Json::UInt64(PackVersion(r.ProtoVer));
  o["ProductID"] = Json::UInt(r.ProductID);
  o["VendorID"] = Json::UInt(r.VendorID);
  o["OSType"] = Json::Int(r.OSType);
  o["VendorName"] = r.VendorName;
  o["ProductVer"] = Json::UInt64(PackVersion(r.ProductVer));
  o["OSName"] = r.OSName;
  o["SdkVer"] = Json::UInt64(PackVersion(r.SdkVer));
  o["IpAddress"] = Json::UInt(PackIpAddress(r.IpAddress));
  // Goes out signed, so 0x80000001 is written as -2147483647; ReadCipherBits reverses this.
  o["SupportedCiphers"] = Json::Int(static_cast<std::int32_t>(r.SupportedCiphers));
  o["ActiveCipherProp"] = Json::UInt(PackActiveCipherProp(r.ActiveCipherProp));
}

void CommonPropertyFromJson(const Json::Value& o, CommonProperty& r) {
  r.EndpointType = Member(o, "EndpointType").asInt();
  r.ProtocolType = Member(o, "ProtocolType").asInt();
  r.ProtoVer = UnpackVersion(ReadUInt64(o, "ProtoVer"));
  r.ProductID = Member(o, "ProductID").asUInt();
  r.VendorID = Member(o, "VendorID").asUInt();
  r.OSType = Member(o, "OSType").asInt();
  r.VendorName = Member(o, "VendorName").asString();
  r.ProductVer = UnpackVersion(ReadUInt64(o, "ProductVer"));
  r.OSName = Member(o, "OSName").asString();
  r.SdkVer = UnpackVersion(ReadUInt64(o, "SdkVer"));
  // Read unsigned because a last address byte of 128 or more makes the number larger than an int
  // can hold.
  r.IpAddress = UnpackIpAddress(Member(o, "IpAddress").asUInt());
  r.SupportedCiphers = ReadCipherBits(Member(o, "SupportedCiphers"));
  r.ActiveCipherProp = UnpackActiveCipherProp(Member(o, "ActiveCipherProp").asUInt());
}

void SenderInfoToJson(const SenderInfo& r, Json::Value& o) {
  // The common members go into the same flat object, not into a nested one.
  CommonPropertyToJson(r, o);
  o["AppType"] = Json::Int(r.AppType);
  o["UserID"] = r.UserID;
}

void BaseStationPropertyFromJson(const Json::Value& o, BaseStationProperty& r) {
  CommonPropertyFromJson(o, r);
  r.WiFiSSID = Member(o, "WiFiSSID").asString();
  r.HostName = Member(o, "HostName").asString();
  // asBool also accepts numbers, so any nonzero number is stored as 1.
  r.ClientModeration = Member(o, "ClientModeration").asBool() ? 1 : 0;
  r.RequestLoginCode = Member(o, "RequestLoginCode").asBool() ? 1 : 0;
  // Only the low 16 bits are kept: 65540 would be stored as 4.
  r.LoginCodeLen = static_cast<std::uint16_t>(Member(o, "LoginCodeLen").asUInt());
  r.LoginCodeAlph = Member(o, "LoginCodeAlph").asBool() ? 1 : 0;
  r.ProductRange = Member(o, "ProductRange").asString();
  r.ModelName = Member(o, "ModelName").asString();
  r.CustomName = Member(o, "CustomName").asString();
}

// bSecure has no JSON member, so it is neither written here nor changed by VideoParamFromJson.
void VideoParamToJson(const VideoParamType& r, Json::Value& o) {
  o["usWidth"] = Json::Int(r.usWidth);
  o["usHeight"] = Json::Int(r.usHeight);
  o["VideoCodec"] = Json::Int(static_cast<std::int32_t>(r.VideoCodec));
  o["ucFpsNum"] = Json::Int(r.ucFpsNum);
  o["ucFpsDen"] = Json::Int(r.ucFpsDen);
}

void VideoParamFromJson(const Json::Value& o, VideoParamType& r) {
  r.usWidth = static_cast<std::uint16_t>(Member(o, "usWidth").asUInt());
  r.usHeight = static_cast<std::uint16_t>(Member(o, "usHeight").asUInt());
  // The signed read matches the signed write, and the cast restores the original bits.
  r.VideoCodec = static_cast<std::uint32_t>(Member(o, "VideoCodec").asInt());
  // Narrowed to a byte, so 300 is stored as 44.
  r.ucFpsNum = static_cast<std::uint8_t>(Member(o, "ucFpsNum").asInt());
  r.ucFpsDen = static_cast<std::uint8_t>(Member(o, "ucFpsDen").asInt());
}

void AudioParamToJson(const AudioParamType& r, Json::Value& o) {
  o["AudioCodec"] = Json::Int(r.AudioCodec);
  // The signed field travels as unsigned and is cast back on reading, so even a negative value
  // survives the round trip.
  o["nSampleRate"] = Json::UInt(static_cast<std::uint32_t>(r.nSampleRate));
  o["nChannels"] = Json::UInt(static_cast<std::uint32_t>(r.nChannels));
  o["nBitsPerSample"] = Json::UInt(static_cast<std::uint32_t>(r.nBitsPerSample));
}

void AudioParamFromJson(const Json::Value& o, AudioParamType& r) {
  r.AudioCodec = Member(o, "AudioCodec").asInt();
  r.nSampleRate = static_cast<std::int32_t>(Member(o, "nSampleRate").asUInt());
  r.nChannels = static_cast<std::int32_t>(Member(o, "nChannels").asUInt());
  r.nBitsPerSample = static_cast<std::int32_t>(Member(o, "nBitsPerSample").asUInt());
}

void ScreenParamToJson(const ScreenParamType& r, Json::Value& o) {
  o["bAudio"] = r.bAudio;
  o["bVideo"] = r.bVideo;
  // Created as objects and attached once filled. Both are written whatever bAudio and bVideo say.
  Json::Value video(Json::objectValue), audio(Json::objectValue);
  VideoParamToJson(r.VideoParam, video);
  AudioParamToJson(r.AudioParam, audio);
  o["VideoParam"] = video;
  o["AudioParam"] = audio;
}

void ScreenParamFromJson(const Json::Value& o, ScreenParamType& r) {
  r.bAudio = Member(o, "bAudio").asBool();
  r.bVideo = Member(o, "bVideo").asBool();
  // When VideoParam is absent, the null passed on sets the size, codec and frame rate to zero.
  VideoParamFromJson(Member(o, "VideoParam"), r.VideoParam);
  AudioParamFromJson(Member(o, "AudioParam"), r.AudioParam);
}

void PointerParamToJson(const PointerParamType& r, Json::Value& o) {
  o["id"] = Json::Int(r.id);
  o["x"] = Json::Int(r.x);
  o["y"] = Json::Int(r.y);
}

void PointerParamFromJson(const Json::Value& o, PointerParamType& r) {
  // A negative number raises in asUInt, while one above 255 loses its high bits.
  r.id = static_cast<std::uint8_t>(Member(o, "id").asUInt());
  r.x = static_cast<std::uint16_t>(Member(o, "x").asUInt());
  r.y = static_cast<std::uint16_t>(Member(o, "y").asUInt());
}

void ModerationClientInformationFromJson(const Json::Value& o, ModerationClientInformation& r) {
  r.nClientID = Member(o, "nClientID").asInt();
  const Json::Value& name = Member(o, "strClientName");
  // A name that is not text becomes empty instead of raising, as with the IntOrZero fields below;
  // only nClientID can still fail the whole record.
  r.strClientName = name.isString() ? name.asString() : std::string();
  r.OSType = IntOrZero(Member(o, "OSType"));
  r.AppType = IntOrZero(Member(o, "AppType"));
  r.ProtocolType = IntOrZero(Member(o, "ProtocolType"));
}

// Unlike the client information above, no field here is read leniently, so text in a number field
// raises.
void ModerationStreamStatusFromJson(const Json::Value& o, ModerationStreamStatus& r) {
  r.nGlobalStreamID = Member(o, "nGlobalStreamID").asInt();
  r.nClientID = Member(o, "nClientID").asInt();
  r.StreamName = Member(o, "StreamName").asString();
  r.nProjectionStatus = Member(o, "nProjectionStatus").asInt();
  r.nLayoutAction = Member(o, "nLayoutAction").asInt();
}

// An unlisted name gives the same 0 as DISABLED, so a caller cannot tell them apart.
std::int32_t ModerationStateFromName(const std::string& name) {
  static const std::unordered_map<std::string, std::int32_t> kTable{{"DISABLED", 0},
                                                                    {"ENABLED", 1}};
  const auto it = kTable.find(name);
  return it == kTable.end() ? 0 : it->second;
}

// Matching is exact, including case: "WEB" gives 20 but "web" gives 0, the same as UNKNOWN.
std::int32_t ModeratorTypeFromName(const std::string& name) {
  static const std::unordered_map<std::string, std::int32_t> kTable{
      {"UNKNOWN", 0}, {"OSD", 10}, {"WEB", 20}, {"CLIENT", 30}};
  const auto it = kTable.find(name);
  return it == kTable.end() ? 0 : it->second;
}

}  // namespace Lumacast2

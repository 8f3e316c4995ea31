// JSON forms of the SDK records: worked examples, round trips, the name
// tables, and the written keys and types checked with jq.
#include "sdk/lmc2/sdk_json.h"

#include <gtest/gtest.h>

#include "support/support.h"
#include "unifiedprotocol/engine/json_rpc_generator.h"

using namespace Lumacast2;

// Checks how SDK records turn into JSON and packed integers and back, and what the readers do with
// missing, oversized or mistyped members. Worked numbers fix the packed layouts, round trips
// compare a record with its reread copy, and jq inspects the written text independently of the C++
// JSON library. The readers differ in strictness: some numbers wrap, some mistyped members read as
// zero or empty, and others throw.
TEST(SdkJson, WorkedPackingExamples) {
  // The first part takes the low 16 bits and the next part the 16 above: 2 x 65536 + 1 = 131073.
  EXPECT_EQ(131073u, PackVersion({1, 2, 0, 0}));
  EXPECT_EQ(1u, PackVersion({1, 0, 0, 0}));
  EXPECT_EQ(167880896u, PackIpAddress({192, 168, 1, 10}));
  ActiveCipherPropType cipher;
  cipher.bEnable = 1;
  cipher.ucKeyType = 2;
  cipher.usKeyLength = 0x0300;
  // 16909056 is 0x01020300: bEnable in the top byte, ucKeyType below it and usKeyLength in the low
  // 16 bits.
  EXPECT_EQ(16909056u, PackActiveCipherProp(cipher));
  EXPECT_TRUE(UnpackActiveCipherProp(16909056u) == cipher);
  // The top bit of the last version part makes a number above 2^63.
  EXPECT_GT(PackVersion({0, 0, 0, 0x8001}), 1ull << 63);
}

TEST(SdkJson, CommonPropertyRoundTripAndEmptyObject) {
  CommonProperty in;
  in.EndpointType = 100;
  in.ProtocolType = 30;
  in.ProtoVer = {65535, 1, 2, 65535};
  in.ProductID = 0xFFFFFFFFu;
  in.VendorID = 7;
  in.OSType = 10;
  in.VendorName = "Velto";
  in.ProductVer = {1, 2, 3, 4};
  in.OSName = "Linux";
  in.SdkVer = {4, 3, 2, 1};
  in.IpAddress = {255, 0, 128, 1};
  in.SupportedCiphers = 0x80000002u;  // written as a negative int, read back as the same bits
  in.ActiveCipherProp = UnpackActiveCipherProp(0xFFFE0100u);
  Json::Value o(Json::objectValue);
  CommonPropertyToJson(in, o);
  // isInt holds for values that fit a signed int. 0x80000002 passes as -2147483646; written
  // unsigned, it would be 2147483650 and fail.
  EXPECT_TRUE(o["SupportedCiphers"].isInt());
  CommonProperty out;
  CommonPropertyFromJson(o, out);
  EXPECT_TRUE(SameCommonProperty(in, out));
  CommonProperty empty;
  CommonPropertyFromJson(Json::Value(Json::objectValue), empty);
  EXPECT_EQ(0, empty.EndpointType);
  EXPECT_EQ(0, empty.OSType);
  EXPECT_EQ("", empty.VendorName);
  EXPECT_EQ(0u, PackVersion(empty.ProtoVer));
}

TEST(SdkJson, ReadersKeepWhatTheFormsSay) {
  Json::Value o(Json::objectValue);
  o["usWidth"] = 70000;
  o["usHeight"] = 1080;
  o["VideoCodec"] = 7;
  o["ucFpsNum"] = 300;
  VideoParamType v = DefaultVideoParam();
  // Set before the read to show that it leaves members outside the form alone.
  v.bSecure = 1;
  v.nonce[0] = 9;
  VideoParamFromJson(o, v);
  // Values too large for the field wrap instead of failing: 70000 - 65536 = 4464, and below 300 -
  // 256 = 44.
  EXPECT_EQ(4464, v.usWidth);
  EXPECT_EQ(44, v.ucFpsNum);
  EXPECT_EQ(0, v.ucFpsDen) << "a missing member reads as 0";
  EXPECT_EQ(80, v.usQuality) << "fields the form does not carry stay";
  EXPECT_EQ(1, v.bSecure);
  EXPECT_EQ(9, v.nonce[0]);
  // A ScreenParam without AudioParam gives an audio record of zeros.
  Json::Value screen(Json::objectValue);
  screen["bVideo"] = true;
  ScreenParamType s = DefaultScreenParam();
  ScreenParamFromJson(screen, s);
  EXPECT_TRUE(s.AudioParam == AudioParamType(0, 0, 0, 0));
  EXPECT_FALSE(s.bAudio);
  // Wrong types raise the JSON library's error (the carrier answers -32602).
  screen["bVideo"] = "yes";
  EXPECT_THROW(ScreenParamFromJson(screen, s), Json::LogicError);
}

TEST(SdkJson, ModerationRecordsAndNameTables) {
  Json::Value o(Json::objectValue);
  o["nClientID"] = 5;
  o["strClientName"] = 12;
  o["OSType"] = "Linux";
  o["AppType"] = 3;
  o["ProtocolType"] = Json::Int64(5000000000ll);
  ModerationClientInformation info;
  ModerationClientInformationFromJson(o, info);
  EXPECT_EQ(5, info.nClientID);
  // This reader does not throw on a wrong type: the number given as a name reads as empty and the
  // text given for OSType as 0.
  EXPECT_EQ("", info.strClientName);
  EXPECT_EQ(0, info.OSType);
  EXPECT_EQ(3, info.AppType);
  // 5000000000 does not fit 32 bits and reads as 0, not as the wrapped 705032704.
  EXPECT_EQ(0, info.ProtocolType);
  EXPECT_EQ(30, ModeratorTypeFromName("CLIENT"));
  // Names are case-sensitive. An unknown one gives 0, which for states is also the value of
  // DISABLED, so a caller cannot tell the two apart.
  EXPECT_EQ(0, ModeratorTypeFromName("Client"));
  EXPECT_EQ(10, ModeratorTypeFromName("OSD"));
  EXPECT_EQ(1, ModerationStateFromName("ENABLED"));
  EXPECT_EQ(0, ModerationStateFromName("DISABLED"));
  // Unknown names are not remembered: many of them change nothing.
  for (int i = 0; i < 10000; ++i) EXPECT_EQ(0, ModerationStateFromName("x" + std::to_string(i)));
  EXPECT_EQ(1, ModerationStateFromName("ENABLED"));
}

TEST(SdkJson, WrittenKeysAndTypesCheckedWithJq) {
  if (testsupport::findProgram("jq").empty()) GTEST_SKIP() << "jq not installed";
  SenderInfo sender;
  sender.ProtocolType = 30;
  sender.ProtoVer = {1, 0, 0, 0};
  sender.SupportedCiphers = 2;
  sender.UserID = "alice";
  Json::Value common(Json::objectValue);
  SenderInfoToJson(sender, common);
  Json::Value screen(Json::objectValue);
  ScreenParamToJson(DefaultScreenParam(), screen);
  Json::Value pointer(Json::objectValue);
  PointerParamToJson(PointerParamType{3, 640, 480}, pointer);
  Json::Value doc(Json::objectValue);
  doc["CommonProperty"] = common;
  doc["ScreenParam"] = screen;
  doc["PointerParam"] = pointer;
  testsupport::ScratchDir dir("lmc2");
  testsupport::writeFile(dir.file("doc.json"), unifiedprotocol::writeCompactJson(doc));
  // Builds an array of six strings; .[] with -r prints each on its own line, matching the six
  // expected lines. Keys come out sorted, so their order in the document does not matter, but an
  // added or missing VideoParam or AudioParam key fails the test.
  const std::string program =
      "[(.CommonProperty | to_entries | map(.key + \":\" + (.value|type)) | sort | join(\",\")),"
      " (.ScreenParam | [.bAudio, .bVideo] | map(type) | join(\",\")),"
      " (.ScreenParam.VideoParam | keys | join(\",\")), (.ScreenParam.AudioParam | keys | join(\",\")),"
      " (.PointerParam | [.id, .x, .y] | map(tostring) | join(\",\")),"
      " (.CommonProperty | [.ProtoVer, .EndpointType, .SupportedCiphers] | map(tostring) | join(\",\"))]"
      " | .[]";
  const auto run = testsupport::runTool({"jq", "-r", program, dir.file("doc.json")});
  ASSERT_EQ(0, run.exitCode) << run.err;
  // In the last line, 1 is the packed version {1, 0, 0, 0}. The 30 is EndpointType, which this
  // test does not set, and not the ProtocolType set above.
  EXPECT_EQ(
      "ActiveCipherProp:number,AppType:number,EndpointType:number,IpAddress:number,OSName:string,"
      "OSType:number,ProductID:number,ProductVer:number,ProtoVer:number,ProtocolType:number,"
      "SdkVer:number,SupportedCiphers:number,UserID:string,VendorID:number,VendorName:string\n"
      "boolean,boolean\n"
      "VideoCodec,ucFpsDen,ucFpsNum,usHeight,usWidth\n"
      "AudioCodec,nBitsPerSample,nChannels,nSampleRate\n"
      "3,640,480\n"
      "1,30,2\n",
      run.out);
}

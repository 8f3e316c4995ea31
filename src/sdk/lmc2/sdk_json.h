#pragma once
// The JSON forms of the SDK records, as the unified protocol carried over
// the second-generation connection moves them. Writers add members to an
// existing object; readers fill an existing record. A member of the wrong
// type raises the JSON library's error (Json::LogicError); the carrier turns
// that into an error answer, never a crash.
#include <json/value.h>

#include <cstdint>
#include <string>

#include "sdk/base_station_property.h"
#include "sdk/common_property.h"
#include "sdk/moderation_records.h"
#include "sdk/remote_input.h"
#include "sdk/screen_param.h"

namespace Lumacast2 {

// Version quadruple v0 + v1*2^16 + v2*2^32 + v3*2^48 and back.
std::uint64_t PackVersion(const VersionQuad& v);
VersionQuad UnpackVersion(std::uint64_t value);
// Address bytes read as a little-endian 32-bit number and back.
std::uint32_t PackIpAddress(const std::array<std::uint8_t, 4>& b);
std::array<std::uint8_t, 4> UnpackIpAddress(std::uint32_t value);
// First byte in bits 24-31, second in 16-23, the 16-bit part in 0-15.
std::uint32_t PackActiveCipherProp(const ActiveCipherPropType& p);
ActiveCipherPropType UnpackActiveCipherProp(std::uint32_t value);

void CommonPropertyToJson(const CommonProperty& record, Json::Value& object);
void CommonPropertyFromJson(const Json::Value& object, CommonProperty& record);
void SenderInfoToJson(const SenderInfo& record, Json::Value& object);
void BaseStationPropertyFromJson(const Json::Value& object, BaseStationProperty& record);
void ScreenParamToJson(const ScreenParamType& record, Json::Value& object);
void ScreenParamFromJson(const Json::Value& object, ScreenParamType& record);
void VideoParamToJson(const VideoParamType& record, Json::Value& object);
void VideoParamFromJson(const Json::Value& object, VideoParamType& record);
void AudioParamToJson(const AudioParamType& record, Json::Value& object);
void AudioParamFromJson(const Json::Value& object, AudioParamType& record);
void PointerParamToJson(const PointerParamType& record, Json::Value& object);
void PointerParamFromJson(const Json::Value& object, PointerParamType& record);
void ModerationClientInformationFromJson(const Json::Value& object,
                                         ModerationClientInformation& record);
void ModerationStreamStatusFromJson(const Json::Value& object, ModerationStreamStatus& record);

// The name tables of the moderation notifications; any other name reads as
// 0 and is not remembered.
std::int32_t ModerationStateFromName(const std::string& name);
std::int32_t ModeratorTypeFromName(const std::string& name);

}  // namespace Lumacast2

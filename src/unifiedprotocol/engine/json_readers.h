#pragma once
// Typed readers for members of a parameter or result object. A missing member
// leaves the value alone; a member of the wrong kind leaves the value alone and
// appends " :" + key + "-required type is <kind>" to the error text. The object
// must be a JSON object or null; any other kind raises the JSON library's error.
#include <json/value.h>

#include <cstdint>
#include <string>

namespace unifiedprotocol {

void readJsonBool(const Json::Value& object, const std::string& key, bool& value, std::string& error);
void readJsonDouble(const Json::Value& object, const std::string& key, double& value, std::string& error);
void readJsonInt(const Json::Value& object, const std::string& key, int32_t& value, std::string& error);
void readJsonUInt(const Json::Value& object, const std::string& key, uint32_t& value, std::string& error);
void readJsonString(const Json::Value& object, const std::string& key, std::string& value, std::string& error);

} // namespace unifiedprotocol

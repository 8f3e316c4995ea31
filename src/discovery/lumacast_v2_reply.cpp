#include "discovery/lumacast_v2_reply.h"

#include "foundation/wide_text.h"

#include <json/json.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

namespace devicediscovery {

namespace {

std::string textValue(const Json::Value& value)
{
    if (value.isString() || value.isNumeric() || value.isBool())
        return value.asString();
    return {};
}

// Identifiers are unsigned 32-bit; a negative 32-bit value keeps its bits.
uint32_t integerValue(const Json::Value& value)
{
    double number = 0;
    if (value.isNumeric()) {
        number = value.asDouble();
    } else if (value.isString()) {
        const std::string text = value.asString();
        const char* begin = text.data();
        const char* end = text.data() + text.size();
        if (begin != end && *begin == '+')
            ++begin;
        int64_t parsed = 0;
        const auto [stop, error] = std::from_chars(begin, end, parsed, 10);
        if (error != std::errc() || stop != end || begin == end)
            return 0;
        number = static_cast<double>(parsed);
    } else {
        return 0;
    }
    if (!std::isfinite(number) || number < -2147483648.0 || number > 4294967295.0)
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(number));
}

}  // namespace

std::optional<tuapi::BaseUnitProperties> parseLumacastV2Reply(const uint8_t* data, size_t size)
{
    constexpr size_t kTagSize = 8;
    if (!data || size < kTagSize || std::memcmp(data, "lmc2disr", kTagSize) != 0)
        return std::nullopt;

    // Strict JSON, one object and nothing after it. A repeated key keeps its
    // last value, and nesting is bounded so a reply cannot exhaust the stack
    // (the reader throws when it goes deeper).
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder["rejectDupKeys"] = false;
    builder["stackLimit"] = 64;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    const char* json = reinterpret_cast<const char*>(data + kTagSize);
    // The reader takes a NUL byte for the end of its input, so a NUL would
    // hide whatever follows it: the whole rest of the datagram must be the
    // document, and JSON text is UTF-8.
    const std::string_view text(json, size - kTagSize);
    if (text.find('\0') != std::string_view::npos || !IsValidUtf8(text))
        return std::nullopt;
    try {
        if (!reader->parse(json, json + (size - kTagSize), &parsed, &errors))
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const Json::Value& root = parsed;
    if (!root.isObject())
        return std::nullopt;
    const Json::Value& properties = root["BaseunitProperty"];
    if (!properties.isObject() || properties.empty())
        return std::nullopt;

    tuapi::BaseUnitProperties record;
    record.hostName = textValue(properties["HostName"]);
    record.name = textValue(properties["WiFiSSID"]);
    record.vendorId = integerValue(properties["VendorID"]);
    record.productId = integerValue(properties["ProductID"]);
    record.commonProperty = textValue(root["CommonProperty"]);
    record.discoveryType = tuapi::kDiscoveryUpc;
    return record;
}

}  // namespace devicediscovery

#pragma once
// What the test receiver reports: one compact JSON object per line on
// standard output, flushed at once so a test can follow along.
#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>

namespace peers {

void report(const Json::Value& line);
// Called with every line reported after it is written (one observer).
void setReportObserver(std::function<void(const Json::Value& line)> observer);
// SHA-256 of the bytes in hex: the payload checksum of frame reports.
std::string sha256Hex(const uint8_t* data, size_t length);

} // namespace peers

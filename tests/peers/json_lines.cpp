/*
 * Writes each report as one JSON line on standard output, then hands the same value to the
 * observer if one is set; the hex digest of a byte range is computed here too.
 */
#include "json_lines.h"

#include <json/writer.h>
#include <openssl/sha.h>

#include <cstdio>

namespace peers {

namespace {

std::function<void(const Json::Value&)>& observer()
{
    static std::function<void(const Json::Value&)> instance;
    return instance;
}

} // namespace

void setReportObserver(std::function<void(const Json::Value& line)> function)
{
    observer() = std::move(function);
}

void report(const Json::Value& line)
{
    Json::StreamWriterBuilder builder;
    // Empty indentation makes the writer keep the whole value on one line, which readers of the
    // output rely on.
    builder["indentation"] = "";
    const std::string text = Json::writeString(builder, line);
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
    if (observer())
        observer()(line);
}

std::string sha256Hex(const uint8_t* data, size_t length)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(data, length, digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : digest) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

} // namespace peers

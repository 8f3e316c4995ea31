/*
 * Reads text and numbers out of received data without relying on a closing NUL byte. Both
 * functions stay within the length they are given.
 */
#include "discovery/text_fields.h"

#include <cstring>

namespace devicediscovery {

std::string boundedText(const uint8_t* field, size_t width)
{
    const void* nul = std::memchr(field, 0, width);
    const size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : width;
    return std::string(reinterpret_cast<const char*>(field), length);
}

bool leadingDecimal32(std::string_view text, uint32_t& value, std::string* error)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9') {
        if (error)
            *error = "invalid argument";
        return false;
    }
    uint64_t number = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        number = number * 10 + static_cast<uint64_t>(text[i] - '0');
        // Checked after each digit, so the 64-bit number cannot overflow before the test:
        // 4294967295 passes, 4294967296 is refused.
        if (number > 0xFFFFFFFFull) {
            if (error)
                *error = "out of range";
            return false;
        }
    }
    // Written only on success; after a failure the caller's value is unchanged.
    value = static_cast<uint32_t>(number);
    return true;
}

}  // namespace devicediscovery

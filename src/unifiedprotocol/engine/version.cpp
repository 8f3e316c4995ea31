#include "unifiedprotocol/engine/version.h"

#include <stdexcept>

namespace unifiedprotocol {

std::string versionToString(const Version& version)
{
    return std::to_string(version.major) + "." + std::to_string(version.minor);
}

Version stringToVersion(const std::string& text)
{
    const auto dot = text.find('.');
    // A text without a point used to be read as major and minor alike ("2" as
    // 2.2); that reading hides garbage, so such texts are refused.
    if (dot == std::string::npos)
        throw std::invalid_argument("version without a point: " + text);
    const std::string first = text.substr(0, dot);
    std::string second = text.substr(dot + 1);
    const auto secondDot = second.find('.');
    if (secondDot != std::string::npos)
        second.resize(secondDot);
    const int majorValue = std::stoi(first);
    const int minorValue = std::stoi(second);
    return Version(static_cast<uint16_t>(majorValue), static_cast<uint16_t>(minorValue));
}

bool tryStringToVersion(const std::string& text, Version& version)
{
    try {
        version = stringToVersion(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace unifiedprotocol

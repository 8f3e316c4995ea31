#pragma once

#include <map>
#include <string>

namespace devicediscovery {

// A JSON object whose members are all strings, written as compact JSON text.
// Keys and values may hold any bytes: the text is always valid JSON (ASCII,
// non-ASCII escaped, broken UTF-8 as U+FFFD).
class JsonStringObject {
public:
    // A later equal key replaces the earlier value.
    void set(const std::string& key, const std::string& value) { members_[key] = value; }
    bool empty() const { return members_.empty(); }
    std::string text() const;

private:
    std::map<std::string, std::string> members_;
};

}  // namespace devicediscovery

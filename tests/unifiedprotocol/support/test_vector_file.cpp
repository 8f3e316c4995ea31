/*
 * Reads known-answer files into a list of cases and turns their data notation into bytes.
 * readTestVectorFile keeps the values in force in one map and copies it for each "Test" line, so a
 * case holds the raw texts that applied there. Decoding waits until a test asks for a field
 * through bytes(), so a malformed datum throws then and not while the file is read.
 */
#include "unifiedprotocol/support/test_vector_file.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

std::string trim(const std::string& s)
{
    // A blank string gives npos here, and substr would throw on it, hence the check below.
    size_t b = s.find_first_not_of(" \t\r");
    size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string decodeHex(const std::string& token)
{
    std::string out;
    std::string digits;
    // Characters that are not hex digits are skipped, so "12-34" gives the two bytes 12 and 34.
    for (char c : token)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    if (digits.size() % 2 != 0)
        throw std::runtime_error("odd hex datum: " + token);
    for (size_t i = 0; i < digits.size(); i += 2)
        out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

} // namespace

std::string TestVectorCase::raw(const std::string& name) const
{
    // A missing field and an empty one both come back as an empty string; has() tells them apart.
    auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

std::string TestVectorCase::bytes(const std::string& name) const
{
    return decodeTestVectorDatum(raw(name));
}

// Works through the text piece by piece: r3 41 "b" sets repeat to 3, appends A three times, resets
// repeat to 1 and appends b, giving AAAb. A count also applies to quoted text, and r0 drops the
// next piece.
std::string decodeTestVectorDatum(const std::string& text)
{
    std::string out;
    size_t i = 0;
    size_t repeat = 1;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        std::string piece;
        if (text[i] == '"') {
            size_t end = text.find('"', i + 1);
            if (end == std::string::npos)
                throw std::runtime_error("unterminated quote in datum");
            piece = text.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            size_t end = i;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
                ++end;
            std::string token = text.substr(i, end - i);
            i = end;
            if (token.size() > 1 && token[0] == 'r' && std::isdigit(static_cast<unsigned char>(token[1]))) {
                repeat = std::stoul(token.substr(1));
                continue;
            }
            piece = decodeHex(token);
        }
        for (size_t k = 0; k < repeat; ++k)
            out += piece;
        repeat = 1;
    }
    return out;
}

std::vector<TestVectorCase> readTestVectorFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::vector<TestVectorCase> cases;
    std::map<std::string, std::string> current;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        std::string entry = line;
        // A trailing backslash continues the value on the next line.
        while (!trim(entry).empty() && trim(entry).back() == '\\' && std::getline(in, line)) {
            ++lineNumber;
            std::string t = trim(entry);
            // The joining space makes two tokens of a split value, so each line must hold whole
            // bytes: "AB \" followed by "CD" becomes "AB  CD".
            entry = t.substr(0, t.size() - 1) + " " + line;
        }
        if (trim(entry).empty() || trim(entry)[0] == '#')
            continue;
        // Splitting at the first colon lets the value contain further colons.
        size_t colon = entry.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = trim(entry.substr(0, colon));
        std::string value = trim(entry.substr(colon + 1));
        if (name == "AlgorithmType")
            current.clear();
        if (name == "Test") {
            TestVectorCase c;
            // The case gets a copy, and "Test" is not stored in current, so several Test lines can
            // share one key without affecting each other.
            c.fields = current;
            c.fields["Test"] = value;
            c.line = lineNumber;
            cases.push_back(c);
            continue;
        }
        current[name] = value;
    }
    return cases;
}

std::string hexOf(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char would index before the digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace testsupport

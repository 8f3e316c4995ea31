#pragma once
// Reader for the known-answer files shipped with Crypto++'s test tools
// (/usr/share/crypto++/TestVectors). A file is a sequence of "Name: value"
// lines; values stay in force until overwritten, "AlgorithmType" starts a new
// algorithm (and forgets everything), and each "Test" line is one case.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct TestVectorCase {
    std::map<std::string, std::string> fields; // raw texts, continuation lines joined
    int line = 0;                              // line of the "Test" entry

    bool has(const std::string& name) const { return fields.count(name) != 0; }
    std::string raw(const std::string& name) const;
    // Decodes a datum: hex tokens, "quoted text", and rN (next token N times).
    std::string bytes(const std::string& name) const;
};

std::vector<TestVectorCase> readTestVectorFile(const std::string& path);
std::string decodeTestVectorDatum(const std::string& text);
std::string hexOf(const std::string& bytes);

} // namespace testsupport

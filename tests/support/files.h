#pragma once
// Whole-file reads and writes for tests.
#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

// The file's bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
// Lines of a text file without their LF (a CR stays).
std::vector<std::string> readLines(const std::string& path);
// Replaces the file's content; false when it cannot be written.
bool writeFile(const std::string& path, const std::string& bytes);
bool writeFile(const std::string& path, const void* data, size_t size);

}  // namespace testsupport

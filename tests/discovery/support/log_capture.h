#pragma once
// The Qt message log during the discovery tests: kept in memory (printed only
// with LUMACAST_TEST_VERBOSE set) so tests can look for the lines they expect.
#include <string>
#include <vector>

namespace discoverytest {

void clearLog();
std::vector<std::string> logLines();
bool logContains(const std::string& text);
size_t logCount(const std::string& text);

}  // namespace discoverytest

#include "dlna/support/scratch.h"

#include <fstream>
#include <iterator>

#include "support/peer_process.h"

namespace dlnatest {

int run(const std::vector<std::string>& argv, std::string* out) { return testsupport::runCommand(argv, out); }

bool haveTool(const std::string& name) { return run({"sh", "-c", "command -v " + name}) == 0; }

bool ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv) == 0;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace dlnatest

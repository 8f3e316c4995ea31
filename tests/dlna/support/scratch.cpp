/*
 * Runs outside programs for the media tests and makes their fixtures in parallel, one asynchronous
 * task for each.
 */
#include "dlna/support/scratch.h"

#include <future>

#include "support/files.h"
#include "support/peer_process.h"

namespace dlnatest {

int run(const std::vector<std::string>& argv, std::string* out) { return testsupport::runCommand(argv, out); }

bool haveTool(const std::string& name) { return testsupport::toolAvailable(name); }

bool ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run(argv) == 0;
}

std::string readFile(const std::string& path) { return testsupport::readFile(path); }

std::set<std::string> makeFixtures(const testsupport::ScratchDir& dir, const std::vector<Fixture>& fixtures) {
  std::vector<std::future<bool>> runs;
  for (const Fixture& f : fixtures) {
    // A first word with a leading dash, or no words, means ffmpeg arguments; anything else runs as
    // given and must name its own output file.
    const bool command = !f.args.empty() && f.args.front().rfind("-", 0) != 0;
    std::vector<std::string> args = f.args;
    if (!command) args.push_back(dir.file(f.name));
    runs.push_back(std::async(std::launch::async, [args, command] { return command ? run(args) == 0 : ffmpeg(args); }));
  }
  std::set<std::string> made;
  // get() blocks until that task ends, and runs[i] belongs to fixtures[i] because both were filled
  // in the same order.
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (runs[i].get()) made.insert(fixtures[i].name);
  return made;
}

}  // namespace dlnatest

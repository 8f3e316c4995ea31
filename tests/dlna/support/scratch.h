#pragma once
// The outside tools the media tests make fixtures with, over the shared
// test support.
#include <set>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace dlnatest {

struct ScratchDir : testsupport::ScratchDir {
  ScratchDir() : testsupport::ScratchDir("dlna") {}
};

// Runs a program; its exit status (-1 when it could not run), output in *out.
int run(const std::vector<std::string>& argv, std::string* out = nullptr);
bool haveTool(const std::string& name);
// ffmpeg with the given arguments after "-loglevel error -y"; true on success.
bool ffmpeg(const std::vector<std::string>& args);
std::string readFile(const std::string& path);

// A file to make in a scratch folder: ffmpeg arguments (the output path
// is appended), or a whole command when the first word is not an option.
struct Fixture {
  std::string name;
  std::vector<std::string> args;
};
// Makes the fixtures side by side; the names of those that were made.
std::set<std::string> makeFixtures(const testsupport::ScratchDir& dir, const std::vector<Fixture>& fixtures);

}  // namespace dlnatest

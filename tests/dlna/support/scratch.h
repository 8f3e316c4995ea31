#pragma once
// The outside tools the media tests make fixtures with, over the shared
// test support.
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

}  // namespace dlnatest

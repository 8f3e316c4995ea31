#pragma once
// Scratch folders and the outside tools the media tests make fixtures with.
#include <string>
#include <vector>

namespace dlnatest {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a program; its exit status (-1 when it could not run), output in *out.
int run(const std::vector<std::string>& argv, std::string* out = nullptr);
bool haveTool(const std::string& name);
// ffmpeg with the given arguments after "-loglevel error -y"; true on success.
bool ffmpeg(const std::vector<std::string>& args);
std::string readFile(const std::string& path);

}  // namespace dlnatest

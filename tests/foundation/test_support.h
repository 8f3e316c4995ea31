#pragma once
// Small helpers shared by the foundation tests.
#include <string>
#include <vector>

// A fresh directory under TMPDIR, removed with its content at scope exit.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Lines of a text file without their LF (a CR stays).
std::vector<std::string> readLines(const std::string& path);
// Whole file as bytes.
std::string readFile(const std::string& path);

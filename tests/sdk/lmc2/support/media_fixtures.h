#pragma once
// Real media made at test time: an H.264 clip (ffmpeg testsrc2 through the
// x264 tool) split into access units, PCM from sox, a JPEG from cjpeg.
#include <string>
#include <vector>

namespace lmc2test {

struct H264Clip {
  std::string path;                 // the whole elementary stream
  std::string bytes;
  std::vector<std::string> units;   // access units, in order, together the whole stream
};

// False (with the reason) when a tool is missing.
bool makeH264Clip(const std::string& dir, int frames, H264Clip* clip, std::string* why);
bool makePcm(const std::string& dir, double seconds, std::string* pcm, std::string* why);
bool makeJpeg(const std::string& dir, std::string* jpeg, std::string* why);

}  // namespace lmc2test

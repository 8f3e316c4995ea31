/*
 * Makes test media by running command-line tools that write into the caller's directory and then
 * reading the result back into memory. Each maker stops at the first failing step and passes on
 * the reason, so a test can tell a missing tool from a failed one.
 */
#include "support/media_fixtures.h"

#include "support/support.h"

namespace lmc2test {

namespace {

// argv[0] is looked up first, so a missing tool gets its own reason. The reason is written only on
// failure.
bool run(const std::vector<std::string>& argv, std::string* why) {
  if (testsupport::findProgram(argv[0]).empty()) {
    *why = argv[0] + " not installed";
    return false;
  }
  const auto r = testsupport::runTool(argv, std::chrono::seconds(120));
  if (r.exitCode != 0) {
    *why = argv[0] + " failed: " + r.err;
    return false;
  }
  return true;
}

}  // namespace

bool makeH264Clip(const std::string& dir, int frames, H264Clip* clip, std::string* why) {
  const std::string y4m = dir + "/src.y4m";
  clip->path = dir + "/clip.264";
  if (!run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30",
            "-frames:v", std::to_string(frames), "-pix_fmt", "yuv420p", y4m},
           why))
    return false;
  // The --aud option is what makes the split below possible, since it puts a delimiter in front of
  // each access unit.
  if (!run({"x264", "--quiet", "--preset", "ultrafast", "--tune", "zerolatency", "--aud",
            "--keyint", "30", "-o", clip->path, y4m},
           why))
    return false;
  clip->bytes = testsupport::readFile(clip->path);
  // Access units begin at their delimiter NAL (type 9).
  const std::string aud("\x00\x00\x00\x01\x09", 5);
  std::size_t at = clip->bytes.find(aud);
  if (at != 0) {
    *why = "clip does not start with an access unit delimiter";
    return false;
  }
  // Each unit runs from its delimiter to the next one, the last to the end. Delimiters at 0, 700
  // and 1500 give units of 700 and 800 bytes and the rest.
  while (at != std::string::npos) {
    const std::size_t next = clip->bytes.find(aud, at + aud.size());
    clip->units.push_back(clip->bytes.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return true;
}

// One second is 44100 samples of 2 channels and 2 bytes, 176400 bytes without a header.
bool makePcm(const std::string& dir, double seconds, std::string* pcm, std::string* why) {
  const std::string path = dir + "/tone.raw";
  if (!run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed", path, "synth",
            std::to_string(seconds), "sine", "440"},
           why))
    return false;
  *pcm = testsupport::readFile(path);
  return true;
}

bool makeJpeg(const std::string& dir, std::string* jpeg, std::string* why) {
  const std::string ppm = dir + "/thumb.ppm", jpg = dir + "/thumb.jpg";
  if (!run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x90", "-frames:v",
            "1", ppm},
           why))
    return false;
  if (!run({"cjpeg", "-quality", "80", "-outfile", jpg, ppm}, why)) return false;
  *jpeg = testsupport::readFile(jpg);
  return true;
}

}  // namespace lmc2test

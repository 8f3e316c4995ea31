#pragma once
// Real media made at test time (once per process) into a scratch folder: an
// H.264 clip from ffmpeg's testsrc2 at 1080p through the x264 command line,
// split into access units; PCM from sox; JPEG images from cjpeg.
#include <string>
#include <vector>

namespace upclienttest {

struct AccessUnit {
    std::string bytes;
    bool key = false; // holds an IDR slice
};

struct H264Clip {
    std::string path; // the whole elementary stream
    std::vector<AccessUnit> units;
    int width = 1920;
    int height = 1080;
};

// Empty units when a tool is missing (tests skip then).
const H264Clip& h264Clip();
// 16-bit signed stereo PCM at 44100 Hz: a 440 Hz tone of two seconds.
const std::string& pcmTone();
// Three distinct 640x360 JPEG images.
const std::vector<std::string>& jpegImages();
// A scratch folder for files a test writes (alive for the process).
std::string mediaFolder();

// Splits an Annex B stream at its access unit delimiters.
std::vector<AccessUnit> splitAccessUnits(const std::string& stream);

} // namespace upclienttest

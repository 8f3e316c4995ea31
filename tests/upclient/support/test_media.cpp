/*
 * Produces the test pictures, video and sound with command-line tools, once per process on first
 * use, and keeps the results in memory. A missing tool or failed command gives an empty result
 * instead of an error, so tests check for that and skip. The video is cut into units at its access
 * unit delimiters, which is why the encoder is told to write them.
 */
#include "upclient/support/test_media.h"

#include "support/files.h"
#include "support/peer_process.h"
#include "support/scratch_dir.h"

namespace upclienttest {

namespace {

testsupport::ScratchDir& folder()
{
    static testsupport::ScratchDir dir("upclient-media");
    return dir;
}

bool shell(const std::string& command)
{
    // A shell is needed for the pipe and the redirection; the exit code of a pipeline is that of
    // its last command.
    return testsupport::runTool({"sh", "-c", command}, std::chrono::seconds(120)).exitCode == 0;
}

// Start code and NAL type at offset i (after 00 00 01); -1 when none there.
int nalTypeAt(const std::string& s, size_t i)
{
    // The type is the low five bits of the byte after the start code: 0x65 gives 5.
    if (i + 3 < s.size() && s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1)
        return static_cast<unsigned char>(s[i + 3]) & 0x1f;
    return -1;
}

} // namespace

std::string mediaFolder()
{
    return folder().path();
}

std::vector<AccessUnit> splitAccessUnits(const std::string& stream)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < stream.size(); ++i) {
        // Type 9 is the access unit delimiter. In 00 00 00 01 09 it is found at offset 1 and the
        // unit starts at 0. Bytes before the first delimiter belong to no unit.
        if (nalTypeAt(stream, i) != 9)
            continue;
        // A four-byte start code begins one byte earlier.
        starts.push_back(i > 0 && stream[i - 1] == 0 ? i - 1 : i);
    }
    std::vector<AccessUnit> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        // A unit ends where the next begins, and the last takes the rest: starts 0 and 500 in 900
        // bytes give units of 500 and 400.
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : stream.size();
        AccessUnit unit;
        unit.bytes = stream.substr(starts[k], end - starts[k]);
        // Type 5 is a slice of an IDR picture, from which decoding can start; one such slice marks
        // the unit as key.
        for (size_t i = 0; i + 3 < unit.bytes.size(); ++i)
            if (nalTypeAt(unit.bytes, i) == 5) {
                unit.key = true;
                break;
            }
        units.push_back(std::move(unit));
    }
    return units;
}

const H264Clip& h264Clip()
{
    static const H264Clip clip = [] {
        H264Clip c;
        c.path = folder().file("clip.264");
        if (!testsupport::toolAvailable("ffmpeg") || !testsupport::toolAvailable("x264"))
            return c;
        // Two seconds at 30 frames a second make 60 pictures, with a key frame at least every 30.
        if (!shell("ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 2 -pix_fmt yuv420p "
                   "-f yuv4mpegpipe - | x264 --quiet --preset ultrafast --tune zerolatency --aud --keyint 30 "
                   "--demuxer y4m -o '" + c.path + "' -"))
            return c;
        c.units = splitAccessUnits(testsupport::readFile(c.path));
        return c;
    }();
    return clip;
}

const std::string& pcmTone()
{
    static const std::string tone = [] {
        const std::string path = folder().file("tone.raw");
        // Two seconds of 16-bit stereo at 44100 Hz come to 2 x 44100 x 4 = 352800 bytes.
        if (!testsupport::toolAvailable("sox") ||
            testsupport::runTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed", path, "synth",
                                  "2", "sine", "440"})
                    .exitCode != 0)
            return std::string();
        return testsupport::readFile(path);
    }();
    return tone;
}

const std::vector<std::string>& jpegImages()
{
    static const std::vector<std::string> images = [] {
        std::vector<std::string> out;
        if (!testsupport::toolAvailable("ffmpeg") || !testsupport::toolAvailable("cjpeg"))
            return out;
        // The tool replaces %d with numbers from 1, matching the names the loop below builds.
        const std::string pattern = folder().file("image%d.ppm");
        if (!shell("ffmpeg -v error -f lavfi -i testsrc2=size=640x360:rate=1 -frames:v 3 '" + pattern + "'"))
            return out;
        for (int i = 1; i <= 3; ++i) {
            const std::string ppm = folder().file("image" + std::to_string(i) + ".ppm");
            const std::string jpg = folder().file("image" + std::to_string(i) + ".jpg");
            // Qualities 80, 90 and 100 are used in turn. One failure discards the images already
            // made, so callers get three or none.
            if (!shell("cjpeg -quality " + std::to_string(70 + 10 * i) + " '" + ppm + "' > '" + jpg + "'"))
                return std::vector<std::string>();
            out.push_back(testsupport::readFile(jpg));
        }
        return out;
    }();
    return images;
}

} // namespace upclienttest

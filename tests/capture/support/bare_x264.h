#pragma once
// libx264 driven directly, with the settings H264VideoEncoder opens it with
// by default (preset "ultrafast", tune "zerolatency", periodic intra refresh,
// VBV maximum rate and buffer at 10000 kbit/s): the reference the encoder is
// checked and measured against.

#include <cstdarg>
#include <cstdint>
#include <vector>

#include <x264.h>

namespace capture_test {

class BareX264 {
public:
    BareX264(int width, int height);
    ~BareX264();
    BareX264(const BareX264&) = delete;
    BareX264& operator=(const BareX264&) = delete;

    bool isOpen() const { return encoder_ != nullptr; }
    // The I420 input picture; fill its planes, then encode.
    x264_picture_t& picture() { return in_; }
    // Encodes the picture with the next time stamp; the Annex B bytes are
    // copied to `out`. Returns their count (0: nothing out, negative: error)
    // and the type of the picture produced.
    int encode(uint8_t* out, int* type);

private:
    x264_t* encoder_ = nullptr;
    x264_picture_t in_;
    x264_picture_t out_;
    int64_t pts_ = 0;
};

} // namespace capture_test

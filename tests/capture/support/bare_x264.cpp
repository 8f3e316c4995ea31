/*
 * Encodes I420 pictures by calling libx264 directly, one picture per call. The constructor
 * allocates the input picture before it opens the encoder, so a failure of either leaves encoder_
 * null.
 */
#include "capture/support/bare_x264.h"

#include <cstring>

namespace capture_test {

namespace {
void LogNothing(void*, int, const char*, va_list) {}
} // namespace

BareX264::BareX264(int width, int height)
{
    x264_param_t p;
    x264_param_default(&p);
    x264_param_default_preset(&p, "ultrafast", "zerolatency");
    p.i_width = width;
    p.i_height = height;
    p.b_intra_refresh = 1;
    p.rc.i_vbv_max_bitrate = 10000;
    p.rc.i_vbv_buffer_size = 10000;
    p.i_log_level = X264_LOG_WARNING;
    p.pf_log = &LogNothing;
    // Zeroed first because the destructor cleans in_ even when the allocation below fails.
    std::memset(&in_, 0, sizeof in_);
    std::memset(&out_, 0, sizeof out_);
    if (x264_picture_alloc(&in_, X264_CSP_I420, width, height) < 0)
        return;
    encoder_ = x264_encoder_open(&p);
}

BareX264::~BareX264()
{
    x264_picture_clean(&in_);
    if (encoder_)
        x264_encoder_close(encoder_);
}

int BareX264::encode(uint8_t* out, int* type)
{
    in_.i_pts = pts_++;
    x264_nal_t* nals = nullptr;
    int count = 0;
    const int n = x264_encoder_encode(encoder_, &nals, &count, &in_, &out_);
    // x264 lays the payloads of a frame's NAL units back to back, so n bytes from the first cover
    // them all.
    if (n > 0)
        std::memcpy(out, nals[0].p_payload, static_cast<size_t>(n));
    *type = out_.i_type;
    return n;
}

} // namespace capture_test

/*
 * Encodes BGRA frames to H.264 with x264, one picture per call. mpEncode opens the encoder on the
 * first frame and again after a size change or a changed option, converts the pixels into the I420
 * input picture, and copies the encoded bytes to the caller. The setters for statistics and OpenCL
 * only clear initialized_, so the costly reopening waits for the next frame, while a new bitrate
 * is applied to the running encoder. The x264 state sits in Codec, and mpCloseEncoder releases it.
 */
#include "capture/h264_video_encoder.h"

#include "capture/app_log.h"
#include "capture/convert_bgra_to_i420.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

extern "C" {
#include <x264.h>
}

using capture_detail::AppLog;

struct H264VideoEncoder::Codec {
    x264_param_t param;
    x264_t* handle = nullptr;
    x264_picture_t pictureIn;
    x264_picture_t pictureOut;
    // Tells mpCloseEncoder whether pictureIn owns planes that must be freed.
    bool pictureAllocated = false;
    x264_nal_t* nals = nullptr;
    int nalCount = 0;

    Codec()
    {
        std::memset(&param, 0, sizeof param);
        std::memset(&pictureIn, 0, sizeof pictureIn);
        std::memset(&pictureOut, 0, sizeof pictureOut);
    }
};

namespace {

// The library's own messages (warnings and worse) go to the application log
// instead of standard error.
void LogFromLibrary(void*, int level, const char* format, va_list args)
{
    // Longer messages are cut to 511 characters; vsnprintf still terminates them.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    size_t length = std::strlen(text);
    // Trailing line ends are stripped because the text becomes part of a log entry.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        text[--length] = '\0';
    const char* kind = level == X264_LOG_ERROR ? "error" : level == X264_LOG_WARNING ? "warning" : "info";
    AppLog() << "x264 [" << kind << "]: " << text;
}

// x264 cannot take odd sizes in 4:2:0; the last column or row is left out,
// as the conversion leaves it out.
int32_t EvenDown(int32_t value) { return value & ~1; }

} // namespace

H264VideoEncoder::H264VideoEncoder() : codec_(std::make_unique<Codec>()) {}

H264VideoEncoder::~H264VideoEncoder() { mpCloseEncoder(); }

// Builds a fresh encoder for the given size and reports success only through initialized_. Every
// failure path goes through mpCloseEncoder, so a half-built state is released and the next
// mpEncode tries again.
void H264VideoEncoder::mpInitEncoder(int32_t width, int32_t height)
{
    AppLog() << "H264VideoEncoder::mpInitEncoder" << " width:" << width << " height" << height;
    mpCloseEncoder();
    AppLog() << "H264: HOME_GROWN_X264 implementation is up and running.";

    const int32_t codedWidth = EvenDown(width);
    const int32_t codedHeight = EvenDown(height);
    if (codedWidth < 2 || codedHeight < 2 ||
        x264_picture_alloc(&codec_->pictureIn, X264_CSP_I420, codedWidth, codedHeight) < 0) {
        AppLog() << "H264: Could not allocate the memory for the input picture of x264.";
        mpCloseEncoder();
        return;
    }
    codec_->pictureAllocated = true;

    x264_param_t& p = codec_->param;
    x264_param_default(&p);
    // The preset and tuning overwrite many fields, so everything set by hand has to follow this
    // call.
    if (x264_param_default_preset(&p, "ultrafast", statistics_ ? "zerolatency,psnr" : "zerolatency") < 0) {
        AppLog() << "H264: Error in x264_param_default_preset. Perhaps wrong preset name.";
        mpCloseEncoder();
        return;
    }
    p.i_width = codedWidth;
    p.i_height = codedHeight;
    // The uncut size is kept because mpEncode compares it with the caller's. For 1367 x 769 the
    // picture is 1366 x 768; storing that instead would reopen the encoder on every frame.
    width_ = width;
    height_ = height;

    if (statistics_) {
        AppLog() << "264: Encoder statistics will be logged in an interval.";
        intervalStart_ = std::chrono::steady_clock::now();
        // Without this flag x264 does not compute the PSNR that mpEncode sums up.
        p.analyse.b_psnr = 1;
        intervalFrames_ = 0;
        intervalPsnrSum_ = 0.0;
    }

    // Spreads intra blocks over successive frames as a moving column instead of sending periodic
    // large key frames.
    p.b_intra_refresh = 1;
    // Both values are in kilobit units, so an equal buffer size holds one second at the maximum
    // rate.
    p.rc.i_vbv_max_bitrate = targetBitrate_;
    p.rc.i_vbv_buffer_size = targetBitrate_;

    if (openCL_) {
        p.b_opencl = 1;
        // Replaces the lookahead of 0 that the zerolatency tuning has set.
        p.rc.i_lookahead = 1;
        AppLog() << "H.264 encoder is running with OpenCL support.";
    } else {
        AppLog() << "H.264 encoder is running without OpenCL support.";
    }

    p.i_log_level = X264_LOG_WARNING;
    p.pf_log = &LogFromLibrary;
    p.p_log_private = nullptr;

    codec_->handle = x264_encoder_open(&p);
    if (codec_->handle) {
        initialized_ = true;
        AppLog() << "H.264 encoder has been initialized. h:" << static_cast<const void*>(codec_->handle);
    } else {
        AppLog() << "H264: x264_encoder_open failed.";
        mpCloseEncoder();
    }
}

// On entry size is the number of source bytes and kind may request a key frame; on success they
// hold the encoded length and the kind of picture produced. On failure size is 0. The destination
// must have room for width * height * 4 bytes, since that is the only limit checked before
// copying.
bool H264VideoEncoder::mpEncode(const uint8_t* source, uint8_t* destination, int32_t& size,
                                int32_t& width, int32_t& height, int32_t& kind)
{
    // Widened to 64 bits before multiplying, so large sizes cannot overflow the 32-bit range.
    const int64_t frameBytes = int64_t{width} * height * 4;
    const int32_t sourceBytes = size;
    size = 0;  // until a picture has been produced
    if (!source || !destination || width <= 0 || height <= 0 || sourceBytes < frameBytes)
        return false;

    if (width != width_ || height != height_)
        mpCloseEncoder();
    // Also reached with a handle still open, after a setter cleared the flag; mpInitEncoder closes
    // the old encoder first.
    if (!initialized_)
        mpInitEncoder(width, height);
    if (!initialized_)
        return false;

    x264_picture_t& in = codec_->pictureIn;
    uint8_t* planes[3] = {in.img.plane[0], in.img.plane[1], in.img.plane[2]};
    const int32_t steps[3] = {in.img.i_stride[0],
                              static_cast<int32_t>(static_cast<uint32_t>(in.img.i_stride[0]) >> 1),
                              static_cast<int32_t>(static_cast<uint32_t>(in.img.i_stride[0]) >> 1)};
    // The result can be ignored: null pointers were refused above, sizes below 2 fail in
    // mpInitEncoder, and an odd size still converts its even part.
    ConvertBgraToI420(source, 4 * width, planes, steps, width, height);

    in.i_type = X264_TYPE_AUTO;
    if (fadeIn_ && fadeInCount_ < 5) {
        in.i_type = X264_TYPE_I;
        ++fadeInCount_;
    }
    if (kind == kKindKey)
        in.i_type = X264_TYPE_IDR;
    // The library wants strictly increasing time stamps, also across reopenings.
    in.i_pts = nextPts_++;

    const int result = x264_encoder_encode(codec_->handle, &codec_->nals, &codec_->nalCount, &in,
                                           &codec_->pictureOut);
    if (result < 0) {
        AppLog() << "H264: x264_encoder_encode failed.";
        return false;
    }
    // With zero latency every frame comes out at once; nothing out means
    // nothing to send.
    if (result == 0 || codec_->nalCount <= 0 || result > frameBytes) {
        if (result > frameBytes)
            AppLog() << "H264: encoded frame of " << result << " bytes does not fit the buffer.";
        return false;
    }
    // x264 lays the payloads of all NAL units of a picture out back to back, and result is their
    // total length, so one copy from the first unit takes them all.
    std::memcpy(destination, codec_->nals[0].p_payload, static_cast<size_t>(result));
    size = result;

    switch (codec_->pictureOut.i_type) {
    case X264_TYPE_IDR:
    case X264_TYPE_I:
        kind = kKindKey;
        break;
    case X264_TYPE_P:
        kind = kKindP;
        break;
    case X264_TYPE_B:
    case X264_TYPE_BREF:
        kind = kKindB;
        break;
    // Another type leaves the caller's kind unchanged.
    default:
        break;
    }

    if (statistics_) {
        const auto now = std::chrono::steady_clock::now();
        // Averages over windows of about five seconds. The first picture after the limit triggers
        // the report and starts the next window, but its own PSNR is counted in neither.
        if (now - intervalStart_ <= std::chrono::milliseconds(5000)) {
            ++intervalFrames_;
            intervalPsnrSum_ += codec_->pictureOut.prop.f_psnr[0];
        } else {
            if (intervalFrames_ == 0)
                AppLog() << "Encoding inter frame time statistics: No frame has been detected. "
                            "Perhaps there was no change on the content.";
            else
                AppLog() << "H264: Encoding statistics Avg-PSNR-Y=" << intervalPsnrSum_ / intervalFrames_;
            intervalStart_ = now;
            intervalFrames_ = 0;
            intervalPsnrSum_ = 0.0;
        }
    }
    return true;
}

// May be called repeatedly and on a never opened encoder, because each resource is checked before
// release. The options and the size stay, so a later mpInitEncoder can start from them.
void H264VideoEncoder::mpCloseEncoder()
{
    AppLog() << "H264VideoEncoder::mpCloseEncoder";
    AppLog() << "x264_picture_clean";
    if (codec_->pictureAllocated) {
        x264_picture_clean(&codec_->pictureIn);
        codec_->pictureAllocated = false;
    }
    if (codec_->handle) {
        AppLog() << "x264_encoder_close h:" << static_cast<const void*>(codec_->handle);
        x264_encoder_close(codec_->handle);
        codec_->handle = nullptr;
    }
    // The NAL array belongs to the encoder, so the pointer is dead once that is closed.
    codec_->nals = nullptr;
    codec_->nalCount = 0;
    initialized_ = false;
    AppLog() << "H.264 encoder has been closed.";
}

void H264VideoEncoder::mpResetEncoder()
{
    mpCloseEncoder();
    initialized_ = false;
}

void H264VideoEncoder::mpSetFadeIn(bool on)
{
    AppLog() << "H264VideoEncoder::mpSetFadeIn";
    fadeIn_ = on;
}

void H264VideoEncoder::mpSetStatistics(bool on)
{
    statistics_ = on;
    initialized_ = false;
}

void H264VideoEncoder::mpSetOpenCL(bool on)
{
    openCL_ = on;
    initialized_ = false;
}

void H264VideoEncoder::mpSetTargetBitrate(int32_t kbitPerSecond)
{
    AppLog() << "H264VideoEncoder::mpSetTargetBitrate";
    if (kbitPerSecond == targetBitrate_)
        return;
    targetBitrate_ = kbitPerSecond;
    // With no open encoder the stored value is enough, as mpInitEncoder reads it. Otherwise the
    // kept param is changed and handed over, which avoids a reopening.
    if (codec_->handle) {
        codec_->param.rc.i_vbv_max_bitrate = kbitPerSecond;
        codec_->param.rc.i_vbv_buffer_size = kbitPerSecond;
        x264_encoder_reconfig(codec_->handle, &codec_->param);
    }
}

#pragma once
// One captured 32-bit BGRA frame in, one compressed picture out.

#include <cstdint>

class VideoEncoder {
public:
    // Picture kinds reported by mpEncode.
    static constexpr int32_t kKindJpeg = 0;
    static constexpr int32_t kKindKey = 1;
    static constexpr int32_t kKindB = 2;
    static constexpr int32_t kKindP = 3;

    virtual ~VideoEncoder() = default;

    virtual void mpInitEncoder(int32_t width, int32_t height) = 0;
    // source: width x height BGRA pixels, rows 4 x width bytes apart.
    // destination: the caller's buffer of 4 x width x height bytes (the
    //   width and height passed in); nothing is written beyond that.
    // size: in, the source byte count; out, the encoded byte count.
    // width, height: in, the frame (or for JPEG the box to fit in); out, the
    //   picture produced.
    // kind: in, kKindKey asks for a key frame; out, the picture's kind.
    // Returns false when no picture was produced; size is 0 then and the
    // destination holds nothing to send.
    virtual bool mpEncode(const uint8_t* source, uint8_t* destination, int32_t& size,
                          int32_t& width, int32_t& height, int32_t& kind) = 0;
    virtual void mpCloseEncoder() = 0;
    virtual void mpResetEncoder() = 0;
    virtual void mpSetFadeIn(bool on) = 0;
    virtual void mpSetReserved(int32_t value) = 0;  // no effect in either encoder
    virtual void mpSetStatistics(bool on) = 0;
    virtual void mpSetOpenCL(bool on) = 0;
    virtual void mpSetTargetBitrate(int32_t kbitPerSecond) = 0;
};

#include "capture/jpeg_encoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

extern "C" {
#include <jpeglib.h>
}

namespace {

// libjpeg reports fatal errors through error_exit, which must not return;
// it jumps back to Compress. Compress keeps no object with a destructor.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void OnMessage(j_common_ptr) {}

// The destination is the caller's buffer; running out of it is an error
// rather than a reason to write past it.
void InitDestination(j_compress_ptr) {}
boolean EmptyOutput(j_compress_ptr info)
{
    info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    return FALSE;
}
void TermDestination(j_compress_ptr) {}

// Compresses BGRX pixels; the byte count, or 0 when they do not fit.
size_t Compress(const uint8_t* pixels, int width, int height, int stride, uint8_t* out,
                size_t capacity, int quality)
{
    jpeg_compress_struct info;
    ErrorManager error;
    jpeg_destination_mgr destination;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = &OnError;
    error.base.output_message = &OnMessage;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return 0;
    }
    jpeg_create_compress(&info);
    destination.next_output_byte = out;
    destination.free_in_buffer = capacity;
    destination.init_destination = &InitDestination;
    destination.empty_output_buffer = &EmptyOutput;
    destination.term_destination = &TermDestination;
    info.dest = &destination;

    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.density_unit = 1;  // 96 dots per inch, as for a screen image
    info.X_density = 96;
    info.Y_density = 96;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    const size_t written = capacity - destination.free_in_buffer;
    jpeg_destroy_compress(&info);
    return written;
}

} // namespace

void JpegEncoder::mpInitEncoder(int32_t width, int32_t height)
{
    width_ = width;
    height_ = height;
}

void JpegEncoder::FitInside(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight,
                            int32_t* outWidth, int32_t* outHeight)
{
    *outWidth = 0;
    *outHeight = 0;
    if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return;
    // Full height when the width that goes with it still fits, else full width.
    const int64_t widthAtBoxHeight = int64_t{boxHeight} * width / height;
    if (widthAtBoxHeight <= boxWidth) {
        *outWidth = static_cast<int32_t>(widthAtBoxHeight);
        *outHeight = boxHeight;
    } else {
        *outWidth = boxWidth;
        *outHeight = static_cast<int32_t>(int64_t{boxWidth} * height / width);
    }
    if (*outWidth <= 0 || *outHeight <= 0)
        *outWidth = *outHeight = 0;
}

bool JpegEncoder::mpEncode(const uint8_t* source, uint8_t* destination, int32_t& size,
                           int32_t& width, int32_t& height, int32_t& kind)
{
    const int32_t sourceBytes = size;
    size = 0;
    if (!source || !destination || width_ <= 0 || height_ <= 0 || width <= 0 || height <= 0 ||
        sourceBytes <= 0)
        return false;
    const size_t capacity = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;

    // The frame is read as an image of the init size; a shorter one (the
    // capture changed size without a new init) is filled up with black
    // instead of being read past its end.
    const size_t needed = static_cast<size_t>(width_) * height_ * 4;
    const uint8_t* image = source;
    if (static_cast<size_t>(sourceBytes) < needed) {
        padded_.assign(needed, 0);
        std::memcpy(padded_.data(), source, static_cast<size_t>(sourceBytes));
        image = padded_.data();
    }

    int32_t outWidth = 0, outHeight = 0;
    FitInside(width_, height_, width, height, &outWidth, &outHeight);
    if (outWidth == 0)
        return false;
    if (outWidth != width_ || outHeight != height_) {
        // Nearest pixel, sampled at the centre of each target pixel.
        scaled_.resize(static_cast<size_t>(outWidth) * outHeight * 4);
        uint8_t* out = scaled_.data();
        for (int32_t y = 0; y < outHeight; ++y) {
            const int64_t sy = (2 * int64_t{y} + 1) * height_ / (2 * int64_t{outHeight});
            const uint8_t* row = image + sy * width_ * 4;
            for (int32_t x = 0; x < outWidth; ++x, out += 4)
                std::memcpy(out, row + 4 * ((2 * int64_t{x} + 1) * width_ / (2 * int64_t{outWidth})), 4);
        }
        image = scaled_.data();
    }

    const size_t written = Compress(image, outWidth, outHeight, outWidth * 4, destination, capacity,
                                    kQuality);
    if (written == 0)
        return false;
    size = static_cast<int32_t>(written);
    width = outWidth;
    height = outHeight;
    kind = kKindJpeg;
    return true;
}

/*
 * Keeps a pixel buffer described by width, height, format and stride, and turns it into a QImage.
 * mpSetProperties lays out the picture and has to come before the pixels are filled in; toQImage
 * then copies them out. The buffer only grows, so capacity_ may exceed size_, the bytes the
 * current picture uses.
 */
#include "capture/services/eds_screen_grabber_image.h"

#include "capture/app_log.h"

#include <cstring>
#include <new>

namespace {

// Larger pictures than any display makes are refused before allocating.
constexpr int64_t kMaxImageBytes = int64_t{1} << 30;

} // namespace

bool EDSScreenGrabberImage::mpSetProperties(int width, int height, int format)
{
    if (width == width_ && height == height_ && format == format_)
        return true;
    int bytesPerPixel = 0;
    int64_t stride = 0;
    if (format == kFormatRgb32 || format == kFormatArgb32) {
        bytesPerPixel = 4;
        stride = int64_t{width} * 4;
    } else if (format == kFormatRgb888) {
        bytesPerPixel = 3;
        // Rows are rounded up to a multiple of four bytes: 5 pixels take 15 bytes and get a stride
        // of 16.
        stride = (int64_t{width} * 3 + 3) / 4 * 4;
    } else {
        capture_detail::AppLog(4) << QString("Unhandled image format %1 in EDSScreenGrabberImage::mpSetProperties.")
                                         .arg(format);
    }
    // Computed in 64 bits, as 40000x40000 at 4 bytes is 6.4 billion and would overflow an int. A
    // width or height of zero or less gives size 0, which needs no buffer.
    const int64_t size = width > 0 && height > 0 ? int64_t{height} * stride : 0;
    // A picture that fits the present buffer reuses it, and its old bytes are not cleared; only a
    // new buffer starts zeroed.
    if (size > static_cast<int64_t>(capacity_)) {
        buffer_.reset();
        capacity_ = 0;
        uint8_t* buffer = size <= kMaxImageBytes ? new (std::nothrow) uint8_t[size] : nullptr;
        if (!buffer) {
            capture_detail::AppLog(4) << QString("Could not allocate %1 bytes for image with format %2:%3:%4.")
                                             .arg(size)
                                             .arg(width)
                                             .arg(height)
                                             .arg(bytesPerPixel);
            return false;
        }
        std::memset(buffer, 0, static_cast<size_t>(size));
        buffer_.reset(buffer);
        capacity_ = static_cast<size_t>(size);
    }
    width_ = width;
    height_ = height;
    format_ = format;
    size_ = static_cast<size_t>(size);
    stride_ = static_cast<int>(stride);
    bytesPerPixel_ = bytesPerPixel;
    return true;
}

QImage EDSScreenGrabberImage::toQImage() const
{
    // The cast needs the kFormat constants to have the same numbers as QImage::Format.
    QImage image(width_, height_, static_cast<QImage::Format>(format_));
    if (image.isNull() || size_ < static_cast<size_t>(image.sizeInBytes()) || !buffer_)
        return QImage();
    // Copied row by row because the two strides may differ; the shorter one limits each copy. The
    // result does not share the buffer.
    for (int y = 0; y < height_; ++y)
        std::memcpy(image.scanLine(y), buffer_.get() + static_cast<size_t>(y) * stride_,
                    static_cast<size_t>(std::min<int64_t>(stride_, image.bytesPerLine())));
    return image;
}

#pragma once
// An image the extended-desktop grabber fills: a buffer that grows as
// needed, its size and pixel format (QImage format numbers), and a time
// stamp from an optional clock.

#include <QImage>

#include <cstdint>
#include <memory>

class EDSScreenGrabberImage {
public:
    using Clock = int64_t (*)(void* user);

    static constexpr int kFormatRgb32 = 4;
    static constexpr int kFormatArgb32 = 5;
    static constexpr int kFormatRgb888 = 13;

    // Sets size and format; false (capacity 0) when the buffer cannot be
    // allocated.
    bool mpSetProperties(int width, int height, int format);
    // Copies the buffer into a picture of the image's size and format; a
    // null picture when the buffer holds less than the picture needs.
    QImage toQImage() const;

    void setClock(Clock clock, void* user)
    {
        clock_ = clock;
        clockUser_ = user;
    }
    // Stamps the image from its clock (0 without one).
    void stamp() { timestamp_ = clock_ ? clock_(clockUser_) : 0; }

    uint8_t* data() const { return buffer_.get(); }
    size_t capacity() const { return capacity_; }
    size_t size() const { return size_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int format() const { return format_; }
    int stride() const { return stride_; }
    int bytesPerPixel() const { return bytesPerPixel_; }
    int64_t timestamp() const { return timestamp_; }

private:
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_ = 0;
    int width_ = 0;
    int height_ = 0;
    int format_ = 0;
    size_t size_ = 0;
    int stride_ = 0;
    int bytesPerPixel_ = 0;
    int64_t timestamp_ = 0;
    Clock clock_ = nullptr;
    void* clockUser_ = nullptr;
};

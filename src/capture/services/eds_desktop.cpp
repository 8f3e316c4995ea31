/*
 * Grabs the primary display into an image the caller supplies. mfGrabScreenHelper stamps the image
 * and hands over to mfGrabScreenUsingGDI, which sizes it to the display, has the screen copied
 * into bitmap_ and then moves those pixels across. screen_ and bitmap_ live on between grabs, so
 * grabs on one object must not overlap. When the screen cannot be opened, the image gets a black
 * picture with a notice instead, and the grab still returns true.
 */
#include "capture/services/eds_desktop.h"

#include "capture/app_log.h"

#include <QGuiApplication>
#include <QPainter>

#include <cstdio>
#include <cstring>

using capture_detail::AppLog;
namespace platform = lumacast::platform;

EDSDesktop::EDSDesktop(QObject* parent) : QObject(parent) {}

EDSDesktop::~EDSDesktop() = default;

EDSDesktop::Rect EDSDesktop::PrimaryRect()
{
    // Right and bottom are inclusive: a 1920x1080 display at 0,0 gives {0, 0, 1919, 1079}. Without
    // a usable primary display the default {0, 0, -1, -1} is returned, which measures 0 by 0.
    for (const platform::DisplayDevice& d : platform::EnumerateDisplayDevices())
        if (d.attachedToDesktop && d.primary && d.settingsReadable)
            return {d.left, d.top, d.left + d.width - 1, d.top + d.height - 1};
    return {};
}

bool EDSDesktop::mfGrabScreenHelper(bool captureLayeredWindows, bool, EDSScreenGrabberImage* image)
{
    if (!image)
        return false;
    image->stamp();
    return mfGrabScreenUsingGDI(PrimaryRect(), captureLayeredWindows, image);
}

void EDSDesktop::mfCopyScreenToBitmap(const Rect& rect, bool captureLayeredWindows)
{
    if (rect.right < rect.left || rect.bottom < rect.top)
        return;
    // Opened on the first grab and then kept. After a failure screen_ stays null, so the next grab
    // tries again.
    if (!screen_) {
        std::string error;
        screen_ = platform::GdiScreenContext::Create(&error);
        if (!screen_) {
            AppLog(4) << "Screen grab: cannot open the screen: " << QString::fromStdString(error);
            return;
        }
    }
    const int width = rect.right - rect.left + 1;
    const int height = rect.bottom - rect.top + 1;
    if (!bitmap_ || bitmap_->width != width || bitmap_->height != height) {
        bitmap_ = std::make_unique<platform::GdiBitmap>();
        bitmap_->width = width;
        bitmap_->height = height;
    }
    // Clears what the last grab left, so pixels that BitBlt does not write are zero.
    bitmap_->pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    screen_->BitBlt(bitmap_.get(), rect.left, rect.top, captureLayeredWindows);
}

bool EDSDesktop::mfGetBitmapData(EDSScreenGrabberImage* image)
{
    const size_t bytes = static_cast<size_t>(bitmap_->width) * 4 * bitmap_->height;
    if (bitmap_->pixels.size() < bytes) {
        AppLog(4) << "Screen grab: the grabbed picture is smaller than its size says";
        return false;
    }
    // The sizes must agree exactly, since the copy below moves all rows as one block. That works
    // because a 32-bit row is width * 4 bytes in both pictures, with no padding.
    if (!image->data() || image->size() < bytes || image->width() != bitmap_->width ||
        image->height() != bitmap_->height) {
        AppLog(4) << "Screen grab: the picture to fill does not match the grabbed one";
        return false;
    }
    std::memcpy(image->data(), bitmap_->pixels.data(), bytes);
    return true;
}

bool EDSDesktop::mfGrabScreenUsingGDI(const Rect& rect, bool captureLayeredWindows,
                                      EDSScreenGrabberImage* image)
{
    const int width = rect.right - rect.left + 1;
    const int height = rect.bottom - rect.top + 1;
    image->mpSetProperties(width, height, EDSScreenGrabberImage::kFormatRgb32);
    mfCopyScreenToBitmap(rect, captureLayeredWindows);
    // Both exist once a grab has got as far as BitBlt; a screen that could not be opened leads to
    // the notice below.
    if (bitmap_ && screen_) {
        if (!mfGetBitmapData(image)) {
            AppLog(4) << QString("Screen grab: could not take the pixels of the grabbed screen (%1x%2).")
                             .arg(width)
                             .arg(height);
            return false;
        }
        return true;
    }
    if (image->data())
        std::memset(image->data(), 0, image->size());
    // Text needs the fonts of a running GUI application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && image->data() && image->width() > 0) {
        // This QImage wraps the image's own memory without copying it, so the text is painted
        // straight into the caller's picture.
        QImage canvas(image->data(), image->width(), image->height(), image->stride(), QImage::Format_RGB32);
        QPainter painter(&canvas);
        painter.setPen(Qt::white);
        painter.drawText(canvas.rect(), Qt::AlignCenter, "Unable to capture desktop");
    }
    return true;
}

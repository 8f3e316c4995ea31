/*
 * Grabs screen pixels into one XImage that is kept between calls and replaced when the requested
 * size changes. Grab gets the image from EnsureImage, clips the rectangle to the screen, and
 * copies through shared memory or XGetSubImage. EnsureImage tries a shared segment first and, once
 * that fails, uses ordinary memory for the rest of the object's life. After a successful Grab,
 * data() and stride() describe the result.
 */
#include "x_grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace lumacast::platform::x11 {

// The display is borrowed and must outlive the grabber, because FreeImage still talks to it. The
// query only shows that the extension exists; whether the server can attach a segment shows in
// EnsureImage.
XGrabber::XGrabber(Display* display) : display_(display), root_(DefaultRootWindow(display))
{
    useShm_ = XShmQueryExtension(display_) == True;
}

XGrabber::~XGrabber() { FreeImage(); }

bool XGrabber::PixelFormatSupported(Display* display)
{
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    // The masks fix the channels within the pixel value, and the byte order check below fixes how
    // that value lies in memory. Both are needed for B, G, R, X.
    if (!visual || visual->c_class != TrueColor || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF)
        return false;
    if (ImageByteOrder(display) != LSBFirst)
        return false;
    const int depth = DefaultDepth(display, screen);
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool bpp32 = false;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth)
            bpp32 = formats[i].bits_per_pixel == 32;
    if (formats)
        XFree(formats);
    return bpp32;
}

void XGrabber::FreeImage()
{
    if (!image_)
        return;
    if (shmAttached_) {
        XShmDetach(display_, &shm_);
        // The server has to handle the detach before the segment is unmapped here.
        XSync(display_, False);
        shmAttached_ = false;
    }
    if (shm_.shmaddr && shm_.shmaddr != reinterpret_cast<char*>(-1)) {
        shmdt(shm_.shmaddr);
        // Keeps the image from pointing at memory that has just been unmapped.
        image_->data = nullptr;
    }
    shm_ = {};
    XDestroyImage(image_);  // frees data still owned by the image
    image_ = nullptr;
}

bool XGrabber::EnsureImage(int width, int height)
{
    // Repeated grabs of one size reuse the image, so the segment is not set up again for each
    // frame.
    if (image_ && image_->width == width && image_->height == height)
        return true;
    FreeImage();
    const int screen = DefaultScreen(display_);
    Visual* visual = DefaultVisual(display_, screen);
    const unsigned depth = static_cast<unsigned>(DefaultDepth(display_, screen));
    if (useShm_) {
        image_ = XShmCreateImage(display_, visual, depth, ZPixmap, nullptr, &shm_,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (image_) {
            shm_.shmid = shmget(IPC_PRIVATE,
                                static_cast<size_t>(image_->bytes_per_line) * image_->height,
                                IPC_CREAT | 0600);
            if (shm_.shmid >= 0) {
                shm_.shmaddr = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
                // Marked for removal at once: it goes away with the last user.
                shmctl(shm_.shmid, IPC_RMID, nullptr);
            }
            if (shm_.shmid >= 0 && shm_.shmaddr != reinterpret_cast<char*>(-1)) {
                image_->data = shm_.shmaddr;
                shm_.readOnly = False;
                // XShmAttach only queues a request, so its return value does not show a refusal by
                // the server. The sync in ok() brings that error in.
                ErrorTrap trap(display_);
                shmAttached_ = XShmAttach(display_, &shm_) == True;
                if (!trap.ok())
                    shmAttached_ = false;
            }
            if (shmAttached_)
                return true;
            // A server in another IPC namespace cannot attach: fall back for good.
            FreeImage();
        }
        useShm_ = false;
    }
    // Four bytes per pixel, the layout PixelFormatSupported checks for: 1920 x 1080 takes 8294400
    // bytes. The memory comes from the malloc family because XDestroyImage releases it with the
    // image.
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    char* buffer = static_cast<char*>(std::calloc(bytes, 1));
    if (!buffer)
        return false;
    image_ = XCreateImage(display_, visual, depth, ZPixmap, 0, buffer,
                          static_cast<unsigned>(width), static_cast<unsigned>(height), 32,
                          width * 4);
    // Without an image nobody else owns the buffer, so it is released here.
    if (!image_) {
        std::free(buffer);
        return false;
    }
    return true;
}

bool XGrabber::Grab(const Rect& rect)
{
    if (rect.width <= 0 || rect.height <= 0 || !EnsureImage(rect.width, rect.height))
        return false;
    const int screen = DefaultScreen(display_);
    const int screenWidth = DisplayWidth(display_, screen);
    const int screenHeight = DisplayHeight(display_, screen);
    // Clips to the screen, since the server refuses a read that reaches outside the root window. A
    // rectangle at left -100 with width 300 on a wide screen becomes 0 to 200, and its pixels go
    // to column 0 - (-100) = 100 of the image.
    const int left = std::max(rect.left, 0);
    const int top = std::max(rect.top, 0);
    const int right = std::min(rect.left + rect.width, screenWidth);
    const int bottom = std::min(rect.top + rect.height, screenHeight);
    if (right <= left || bottom <= top) {
        // Wholly beyond the screen (a monitor only the layout knows): black.
        std::memset(image_->data, 0, static_cast<size_t>(image_->bytes_per_line) * rect.height);
        return true;
    }

    ErrorTrap trap(display_);
    const bool whole = left == rect.left && top == rect.top &&
                       right == rect.left + rect.width && bottom == rect.top + rect.height;
    // XShmGetImage always fills the whole image, so it only serves a rectangle lying entirely on
    // the screen.
    if (whole && shmAttached_) {
        if (!XShmGetImage(display_, root_, image_, rect.left, rect.top, AllPlanes))
            return false;
    } else {
        // The image still holds the previous grab, so the margins must be blacked out before the
        // visible part is copied in.
        if (!whole)
            std::memset(image_->data, 0, static_cast<size_t>(image_->bytes_per_line) * rect.height);
        if (!XGetSubImage(display_, root_, left, top, static_cast<unsigned>(right - left),
                          static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap, image_,
                          left - rect.left, top - rect.top))
            return false;
    }
    return trap.ok();
}

// Null before the first image exists. The pointer holds until a Grab of another size replaces the
// image or the grabber is destroyed.
uint8_t* XGrabber::data() const
{
    return image_ ? reinterpret_cast<uint8_t*>(image_->data) : nullptr;
}

int XGrabber::stride() const { return image_ ? image_->bytes_per_line : 0; }

} // namespace lumacast::platform::x11

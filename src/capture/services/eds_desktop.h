#pragma once
// The extended-desktop screen grabber: copies the primary display's
// rectangle through a display context into a bitmap kept between grabs and
// reads it back as 32-bit top-down pixels. Nothing in the program creates
// one; it stays available to scripts and tests through its invokable method.

#include "capture/services/eds_screen_grabber_image.h"

#include "platform/gdi_screen.h"

#include <QObject>

#include <memory>

class EDSDesktop : public QObject {
    Q_OBJECT

public:
    explicit EDSDesktop(QObject* parent = nullptr);
    ~EDSDesktop() override;

    // The pointer flag is not used.
    Q_INVOKABLE bool mfGrabScreenHelper(bool captureLayeredWindows, bool embedPointer,
                                        EDSScreenGrabberImage* image);

private:
    struct Rect {
        int left = 0, top = 0, right = -1, bottom = -1;
    };
    static Rect PrimaryRect();
    bool mfGrabScreenUsingGDI(const Rect& rect, bool captureLayeredWindows, EDSScreenGrabberImage* image);
    void mfCopyScreenToBitmap(const Rect& rect, bool captureLayeredWindows);
    bool mfGetBitmapData(EDSScreenGrabberImage* image);

    std::unique_ptr<lumacast::platform::GdiScreenContext> screen_;
    std::unique_ptr<lumacast::platform::GdiBitmap> bitmap_;
};

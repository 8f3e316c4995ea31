#pragma once
// The main window's close (its manager's close button, Alt+F4, a taskbar's
// close) quits the program as "-X" does, without waiting for anything: the
// close event is taken over, and so is the window manager's request to
// close when a modal window (a warning) would have Qt drop it unseen.

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <functional>

class QWindow;

class WindowCloseQuits : public QObject, public QAbstractNativeEventFilter {
public:
    // quit runs on the window's thread, once per close asked for.
    WindowCloseQuits(QWindow* window, std::function<void()> quit);
    ~WindowCloseQuits() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWindow* window_;
    std::function<void()> quit_;
    std::uint32_t protocols_ = 0;     // the X atoms WM_PROTOCOLS and WM_DELETE_WINDOW,
    std::uint32_t deleteWindow_ = 0;  // 0 where the platform is not X
};

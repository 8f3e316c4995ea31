/*
 * Two filters lead to the same quit callback. The object filter sees the window's close event
 * inside Qt; the native filter sees the X message earlier, before Qt weighs modal windows. A
 * filter that has called quit consumes its event, so one request does not travel on to the other
 * filter.
 */
#include "app/window_close.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

std::uint32_t internAtom(xcb_connection_t* connection, const char* name)
{
    // Waits for the X server's answer; the 0 asks it to create the atom if it does not exist yet.
    // The reply is allocated by xcb and freed here, and a missing reply gives 0.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const std::uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

} // namespace

WindowCloseQuits::WindowCloseQuits(QWindow* window, std::function<void()> quit)
    : window_(window), quit_(std::move(quit))
{
    // Installed before the platform checks, so the close event is handled on other platforms too.
    window_->installEventFilter(this);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* connection =
        native ? static_cast<xcb_connection_t*>(native->nativeResourceForIntegration("connection")) : nullptr;
    if (!connection)
        return;
    protocols_ = internAtom(connection, "WM_PROTOCOLS");
    deleteWindow_ = internAtom(connection, "WM_DELETE_WINDOW");
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowCloseQuits::~WindowCloseQuits()
{
    // The application object may already be gone when this runs. Removing a filter that was not
    // installed is ignored by Qt.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowCloseQuits::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_ || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    // An ignored close leaves the window open; ending the program is left to the callback.
    event->ignore();
    quit_();
    return true;
}

bool WindowCloseQuits::nativeEventFilter(const QByteArray& eventType, void* message, long*)
{
    if (!deleteWindow_ || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, as a window manager's are: 33 arrives as
    // 161, and the mask gives 33 again.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    // The format is checked first because data32 is meaningful only for 32-bit data. The window
    // check lets close requests for the program's other windows pass.
    if (client->format != 32 || client->type != protocols_ || client->data.data32[0] != deleteWindow_ ||
        client->window != static_cast<xcb_window_t>(window_->winId()))
        return false;
    quit_();
    return true;
}

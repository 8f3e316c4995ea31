/*
 * Maps Qt keys to X11 key symbols and routes grabbed key presses back to shortcut objects. A
 * shortcut translates its first key, then asks the one hub for a grab and keeps the id it gets; a
 * failure leaves the id at -1 and a reason in error_. When the grab fires, the hub's event filter
 * finds the shortcut by that id and queues its activated() signal. Destruction gives the id back
 * to the hub.
 */
#include "engine/services/global_shortcut.h"

#include <X11/keysym.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QX11Info>
#include <map>
#include <memory>

#include "platform/global_hotkeys.h"

namespace {

// The application's grabs and the filter that hands their key presses to
// the shortcuts. Lives on the application's thread; made with the first
// shortcut and kept for the rest of the program.
class ShortcutHub : public QAbstractNativeEventFilter {
 public:
  static ShortcutHub* instance(QString* why) {
    // Comes first because the thread check dereferences the application object; the cast also
    // yields null when there is none.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      *why = QStringLiteral("no GUI application");
      return nullptr;
    }
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
      *why = QStringLiteral("not on the application's thread");
      return nullptr;
    }
    if (!QX11Info::isPlatformX11() || !QX11Info::connection()) {
      *why = QStringLiteral("the application does not run on X11");
      return nullptr;
    }
    // Reached only after the checks, so an early failed call does not stop a later one from making
    // the hub.
    static ShortcutHub* hub = [] {
      auto* made = new ShortcutHub();
      QCoreApplication::instance()->installNativeEventFilter(made);
      return made;
    }();
    return hub;
  }

  int add(GlobalShortcut* shortcut, std::uint32_t keysym, unsigned modifiers, QString* why) {
    // The id is used up even when the grab fails, so a later shortcut gets a fresh one.
    const int id = next_++;
    std::string reason;
    if (!grabber_.grab(id, keysym, modifiers, &reason)) {
      *why = QString::fromStdString(reason);
      return -1;
    }
    shortcuts_[id] = shortcut;
    return id;
  }

  void remove(int id) {
    grabber_.ungrab(id);
    shortcuts_.erase(id);
  }

  // Returning true takes the event away from Qt; events that match no grab go on as usual.
  bool nativeEventFilter(const QByteArray& eventType, void* message, long*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const int id = grabber_.match(message);
    if (id < 0) return false;
    const auto it = shortcuts_.find(id);
    // A press of a grab whose shortcut is gone is still swallowed.
    if (it == shortcuts_.end() || !it->second) return true;
    // Raised after the event is handled, not inside Qt's event dispatch.
    QMetaObject::invokeMethod(it->second.data(), &GlobalShortcut::activated, Qt::QueuedConnection);
    return true;
  }

 private:
  ShortcutHub() : grabber_(QX11Info::connection(), QX11Info::appScreen()) {}

  lumacast::platform::HotkeyGrabber grabber_;
  std::map<int, QPointer<GlobalShortcut>> shortcuts_;
  int next_ = 0;
};

unsigned ModifiersOf(int combined) {
  unsigned out = 0;
  if (combined & Qt::ShiftModifier) out |= lumacast::platform::kHotkeyShift;
  if (combined & Qt::ControlModifier) out |= lumacast::platform::kHotkeyControl;
  if (combined & Qt::AltModifier) out |= lumacast::platform::kHotkeyAlt;
  if (combined & Qt::MetaModifier) out |= lumacast::platform::kHotkeyMeta;
  return out;
}

}  // namespace

std::uint32_t GlobalShortcut::keysymOf(int key) {
  // Letters come first: Key_A is 0x41 and would otherwise pass the range test below as the
  // upper-case symbol instead of XK_a.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return XK_a + static_cast<std::uint32_t>(key - Qt::Key_A);
  // Latin-1 keys: the keysym is the code point, in lower case for letters.
  if (key >= 0xC0 && key <= 0xDE && key != 0xD7) return static_cast<std::uint32_t>(key + 0x20);
  // Also takes the Latin-1 keys the case shift above leaves out, such as 0xD7 (the multiplication
  // sign) and 0xDF.
  if ((key >= 0x20 && key <= 0x7E) || (key >= 0xA0 && key <= 0xFF)) return static_cast<std::uint32_t>(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return XK_F1 + static_cast<std::uint32_t>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Escape: return XK_Escape;
    case Qt::Key_Tab: return XK_Tab;
    case Qt::Key_Backtab: return XK_ISO_Left_Tab;
    case Qt::Key_Backspace: return XK_BackSpace;
    case Qt::Key_Return: return XK_Return;
    case Qt::Key_Enter: return XK_KP_Enter;
    case Qt::Key_Insert: return XK_Insert;
    case Qt::Key_Delete: return XK_Delete;
    case Qt::Key_Pause: return XK_Pause;
    case Qt::Key_Print: return XK_Print;
    case Qt::Key_Home: return XK_Home;
    case Qt::Key_End: return XK_End;
    case Qt::Key_Left: return XK_Left;
    case Qt::Key_Up: return XK_Up;
    case Qt::Key_Right: return XK_Right;
    case Qt::Key_Down: return XK_Down;
    case Qt::Key_PageUp: return XK_Prior;
    case Qt::Key_PageDown: return XK_Next;
    case Qt::Key_Menu: return XK_Menu;
    default: return 0;
  }
}

GlobalShortcut::GlobalShortcut(const QKeySequence& sequence, QObject* parent) : QObject(parent) {
  if (sequence.isEmpty()) {
    error_ = QStringLiteral("empty key sequence");
    return;
  }
  const int combined = sequence[0];
  // sequence[0] packs key and modifiers in one int: Ctrl+A is 0x04000041, and clearing the
  // modifier mask leaves 0x41.
  const std::uint32_t keysym = keysymOf(combined & ~static_cast<int>(Qt::KeyboardModifierMask));
  if (keysym == 0) {
    error_ = QStringLiteral("the key has no X11 key symbol");
    return;
  }
  ShortcutHub* hub = ShortcutHub::instance(&error_);
  if (!hub) return;
  id_ = hub->add(this, keysym, ModifiersOf(combined), &error_);
}

GlobalShortcut::~GlobalShortcut() {
  // Without a grab there is nothing to give back, and the hub need not be touched.
  if (id_ < 0) return;
  QString why;
  if (ShortcutHub* hub = ShortcutHub::instance(&why)) hub->remove(id_);
}

#pragma once
// One system-wide shortcut: a key sequence that raises activated() whatever
// window has the keyboard. Under X11 it is a key grab on the root window
// made on the application's own connection (lumacast::platform::
// HotkeyGrabber), whose key presses a native event filter picks out of the
// application's event stream. Without an X11 application (another platform,
// no GUI application, a thread other than the application's) no shortcut is
// ever valid.
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <cstdint>

class GlobalShortcut : public QObject {
  Q_OBJECT

 public:
  // Grabs the first key of the sequence with its modifiers.
  GlobalShortcut(const QKeySequence& sequence, QObject* parent = nullptr);
  // Lets the keys go.
  ~GlobalShortcut() override;

  bool isValid() const { return id_ >= 0; }
  // Why the sequence could not be grabbed (empty when it was).
  const QString& error() const { return error_; }

  // The keysym of a Qt key (0 for one without).
  static std::uint32_t keysymOf(int qtKey);

 signals:
  void activated();

 private:
  int id_ = -1;
  QString error_;
};

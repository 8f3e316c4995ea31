#pragma once
// One QGuiApplication for a test process (offscreen), made on first use.
#include <QGuiApplication>

namespace ui_test {
inline QGuiApplication& guiApp() {
  static int argc = 1;
  static char name[] = "ui_item_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  return *app;
}
}  // namespace ui_test

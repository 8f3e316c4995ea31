// The hot keys need an X server and an application on it: each run of this
// program starts an Xvfb of its own (so a case may change its keyboard
// layout) before the GUI application connects to it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>

#include "support/support.h"

namespace {

std::string gWhyNot;

std::unique_ptr<testsupport::PeerProcess> StartXvfb() {
  if (!testsupport::toolAvailable("Xvfb")) {
    gWhyNot = "Xvfb is not installed (package xvfb)";
    return nullptr;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  testsupport::PeerOptions options;
  options.passFd = fds[1];
  // -displayfd: Xvfb picks a free display number and tells it here.
  auto xvfb = std::make_unique<testsupport::PeerProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp",
                               "-noreset"},
      options);
  ::close(fds[1]);
  const std::string number = xvfb->started() ? testsupport::readLine(fds[0], std::chrono::seconds(15)) : "";
  ::close(fds[0]);
  if (number.empty()) {
    gWhyNot = "Xvfb did not report a display";
    return nullptr;
  }
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  return xvfb;
}

}  // namespace

// Why the cases cannot run here (empty when they can).
const std::string& HotkeySkipReason() { return gWhyNot; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the cases needs no server and no application.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  std::unique_ptr<testsupport::PeerProcess> xvfb = StartXvfb();
  qputenv("QT_QPA_PLATFORM", xvfb ? "xcb" : "offscreen");
  QGuiApplication app(argc, argv);
  const int rc = RUN_ALL_TESTS();
  return rc;
}

// The desktop services run as in the program: a GUI application (the
// offscreen platform: the desktop's URL handler is reached as on a desktop)
// and the user's configuration file in a folder of the process's own.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <memory>

#include "engine/support/engine_kit.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the cases needs no application.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  class Secrets : public ::testing::Environment {
   public:
    void SetUp() override {
      file_ = std::make_unique<enginetest::SecretsFile>();
      file_->write();
    }
    void TearDown() override { file_.reset(); }

   private:
    std::unique_ptr<enginetest::SecretsFile> file_;
  };
  ::testing::AddGlobalTestEnvironment(new Secrets);
  return RUN_ALL_TESTS();
}

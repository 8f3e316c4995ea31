// The engine runs queued signals and timers as in the program: the suites
// need an application object. Every login reads the user's secrets file, so
// the process gets a configuration folder of its own with the receivers'
// authority of the unified-protocol test receivers in it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "engine/support/engine_kit.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Only while cases run: listing the cases makes no folder.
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

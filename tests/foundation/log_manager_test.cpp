/*
 * Builds managers from argument lists and checks what they print, which observers they add to the
 * model and what ends up in the log file. The constructor acts on the switches at once, so
 * standard output is captured before a manager is built. The destructor removes the manager's
 * observers, and tests that read a log file therefore let the manager go out of scope first.
 * Relative file names land in the scratch directory because the fixture makes it the working
 * directory.
 */
#include "foundation/applog/log_manager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMutex>
#include <string>
#include <vector>

#include "foundation/applog/ic_logger_model.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

using testsupport::ScratchDir;
using testsupport::readLines;

// Runs each case in a fresh temporary working directory with a model of its
// own, capturing what the manager prints.
class LogManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir_.path())));
    model_ = ICLoggerModel::mpInstance(QStringLiteral("log-manager-test"));
    // The tests compare absolute observer counts, so nothing from an earlier case may still be
    // registered.
    model_->mpRemoveObserver(nullptr);
  }
  void TearDown() override {
    model_->mpRemoveObserver(nullptr);
    // The scratch directory member lives until after TearDown, so the process has already left
    // that directory when the member is destroyed.
    QDir::setCurrent(previous_);
  }
  std::string path(const char* name) const { return dir_.path() + "/" + name; }

  ScratchDir dir_{"foundation"};
  QString previous_;
  ICLoggerModel* model_ = nullptr;
};

// The program name comes first, as in a process's own argument list, so args({}) has one entry and
// is not empty.
QStringList args(std::initializer_list<const char*> list) {
  QStringList out{QStringLiteral("lumacast")};
  for (const char* a : list) out << QString::fromUtf8(a);
  return out;
}

// Switches match exactly: a missing dash or capital letters make them unknown, and unknown ones
// are ignored without a notice. "-logfile" takes the next argument whatever it looks like, so in
// "-logfile -syslogging" the second word is a file name and no system logger appears. A file name
// alone does not turn file logging on.
TEST_F(LogManagerTest, SwitchesPrintTheirNoticeAndSetUpObservers) {
  const struct {
    std::initializer_list<const char*> arguments;
    const char* printed;
    int level;
    bool console, file, sys;
    const char* fileName;
  } cases[] = {
      {{}, "", 2, false, false, false, nullptr},
      {{"-unknown", "debuglogging", "-DEBUGLOGGING"}, "", 2, false, false, false, nullptr},
      {{"-debuglogging", "-consolelogging"},
       "The 'debuglogging' command line parameter was passed.\n"
       "The 'consolelogging' command line parameter was passed.\n",
       0, true, false, false, nullptr},
      {{"-filelogging"}, "The 'filelogging' command line parameter was passed.\n", 2, false, true,
       false, "baseunit.txt"},
      {{"-filelogging", "-logfile", "mine.log"},
       "The 'filelogging' command line parameter was passed.\n"
       "The 'logfile' command line parameter was passed.\n",
       2, false, true, false, "mine.log"},
      {{"-logfile", "-syslogging"}, "The 'logfile' command line parameter was passed.\n", 2, false,
       false, false, nullptr},
      {{"-syslogging"}, "The 'syslogging' command line parameter was passed.\n", 2, false, false,
       true, nullptr},
      {{"-filelogging", "-logfile"},
       "The 'filelogging' command line parameter was passed.\n"
       "The 'logfile' command line parameter was passed.\n"
       "ERROR: Too few arguments while defining log file name\n",
       2, false, true, false, "baseunit.txt"},
      {{"-logfile", "x.log", "-debuglogging", "-logfile"},
       "The 'logfile' command line parameter was passed.\n"
       "The 'debuglogging' command line parameter was passed.\n"
       "The 'logfile' command line parameter was passed.\n"
       "ERROR: Too few arguments while defining log file name\n",
       0, false, false, false, nullptr},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    // Lives for one round of the loop, so its observers are gone before the next case counts its
    // own.
    LogManager manager(args(c.arguments), model_);
    const std::string printed = testing::internal::GetCapturedStdout();
    SCOPED_TRACE(printed);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(manager.getLevel(), c.level);
    EXPECT_EQ(manager.hasConsoleLogger(), c.console);
    EXPECT_EQ(manager.hasFileLogger(), c.file);
    EXPECT_EQ(manager.hasSysLogger(), c.sys);
    // Each logger that is switched on adds exactly one observer, so the three flags add up to the
    // count.
    EXPECT_EQ(model_->mpObserverCount(), int(c.console) + int(c.file) + int(c.sys));
    QString name = QStringLiteral("unchanged");
    // Without a file logger the call returns false and must leave its argument alone, which is why
    // those rows expect "unchanged".
    EXPECT_EQ(manager.getLogFileName(name), c.file);
    EXPECT_EQ(name.toStdString(), c.fileName ? c.fileName : "unchanged");
  }
  // Each manager removed its observers when it went.
  EXPECT_EQ(model_->mpObserverCount(), 0);
}

TEST_F(LogManagerTest, FileLoggingAppendsAndSkipsTheExcludedCategory) {
  {
    // An existing line tells appending from truncating. Binary mode writes the line ending exactly
    // as given.
    FILE* f = std::fopen(path("mine.log").c_str(), "wb");
    std::fputs("before\r\n", f);
    std::fclose(f);
  }
  testing::internal::CaptureStdout();
  {
    LogManager manager(args({"-debuglogging", "-filelogging", "-logfile", "mine.log"}), model_);
    EXPECT_EQ(model_->mpGetLevel(), 0);
    model_->mpLog(0, QStringLiteral("debug line"));
    // Has the same level as the line before it, so only its category can keep it out of the file.
    model_->mpLog(0, QStringLiteral("excluded"), nullptr, 0, LogManager::kExcludedCategory);
  }
  testing::internal::GetCapturedStdout();
  const std::vector<std::string> lines = readLines(path("mine.log"));
  // The old line and the debug line; the excluded one would be a third.
  ASSERT_EQ(lines.size(), 2u);
  // Lines are split at the line feed, so the carriage return of the file's line endings stays at
  // the end.
  EXPECT_EQ(lines[0], "before\r");
  EXPECT_NE(lines[1].find("][D][APP] debug line\r"), std::string::npos) << lines[1];
}

TEST_F(LogManagerTest, DefaultFileNameIsBaseunitTxt) {
  testing::internal::CaptureStdout();
  {
    LogManager manager(args({"-filelogging"}), model_);
    model_->mpLog(2, QStringLiteral("info line"));
  }
  testing::internal::GetCapturedStdout();
  const std::vector<std::string> lines = readLines(path("baseunit.txt"));
  // A file that did not exist before holds one line ahead of the first entry, unlike the existing
  // file in the append test, so the entry is at index 1.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("][I][APP] info line\r"), std::string::npos);
}

TEST_F(LogManagerTest, EnablingTwiceKeepsOneObserverAndLevelsReachLiveOnes) {
  LogManager manager(args({}), model_);
  EXPECT_EQ(model_->mpObserverCount(), 0);
  manager.enableFileLogging(QString::fromStdString(path("one.log")));
  // Enabling again replaces the file observer: the count below is one file and one console
  // observer, and the name is that of the second file.
  manager.enableFileLogging(QString::fromStdString(path("two.log")));
  manager.enableConsoleLogging();
  manager.enableConsoleLogging();
  EXPECT_EQ(model_->mpObserverCount(), 2);
  QString name;
  ASSERT_TRUE(manager.getLogFileName(name));
  EXPECT_EQ(name.toStdString(), path("two.log"));
  EXPECT_EQ(model_->mpGetLevel(), 2);
  // Both observers already exist, so the model's level can change only if the manager passes the
  // new one on to them.
  manager.setLevel(0);
  EXPECT_EQ(model_->mpGetLevel(), 0);
  manager.setLevel(3);
  EXPECT_EQ(model_->mpGetLevel(), 3);
  manager.disableConsoleLogging();
  manager.disableFileLogging();
  // System logging was never enabled here; disabling it must do no harm.
  manager.disableSysLogging();
  EXPECT_EQ(model_->mpObserverCount(), 0);
  // With no observer left the model reports 5, not the 3 that was set last.
  EXPECT_EQ(model_->mpGetLevel(), 5);
  EXPECT_FALSE(manager.getLogFileName(name));
}

}  // namespace

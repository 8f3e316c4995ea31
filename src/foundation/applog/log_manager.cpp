/*
 * Parses all switches before creating any observer, so their order on the command line does not
 * affect the level or file name used. Each observer is given the common level, added to the model
 * and listed in observers_, while a typed pointer records which kinds are on. Enabling a kind that
 * is already on replaces its observer.
 */
#include "foundation/applog/log_manager.h"

#include <cstdio>

#include "foundation/applog/ic_console_logger.h"
#include "foundation/applog/ic_logger_file.h"
#include "foundation/applog/ic_logger_model.h"
#include "foundation/applog/ic_sys_logger.h"

namespace {

void notice(const char* line) {
  std::fputs(line, stdout);
  // Flushed so that a notice appears at once even when standard output is buffered.
  std::fflush(stdout);
}

QStringList argumentList(int argc, char** argv) {
  QStringList list;
  for (int i = 0; i < argc; ++i)
    if (argv && argv[i]) list << QString::fromLocal8Bit(argv[i]);
  return list;
}

}  // namespace

LogManager::LogManager(const QStringList& arguments, ICLoggerModel* model, QObject* parent)
    : QObject(parent), model_(model ? model : ICLoggerModel::mpInstance()) {
  bool console = false, file = false, sys = false;
  QString fileName = QString::fromLatin1(kDefaultLogFileName);
  parse(arguments, &console, &file, &sys, &fileName);
  if (console) enableConsoleLogging();
  if (file) enableFileLogging(fileName);
  if (sys) enableSysLogging();
}

LogManager::LogManager(int argc, char** argv) : LogManager(argumentList(argc, argv)) {}

LogManager::~LogManager() {
  for (ICLoggerObserver* o : observers_) model_->mpRemoveObserver(o);
  observers_.clear();
}

void LogManager::parse(const QStringList& arguments, bool* console, bool* file, bool* sys,
                       QString* fileName) {
  for (int i = 0; i < arguments.size(); ++i) {
    // Matching is exact and unknown arguments are skipped, so the program name in first place does
    // no harm.
    const QString& a = arguments.at(i);
    if (a == QLatin1String("-debuglogging")) {
      notice("The 'debuglogging' command line parameter was passed.\n");
      level_ = 0;
    } else if (a == QLatin1String("-filelogging")) {
      notice("The 'filelogging' command line parameter was passed.\n");
      *file = true;
    } else if (a == QLatin1String("-logfile")) {
      notice("The 'logfile' command line parameter was passed.\n");
      // The next argument is taken as the name whatever it looks like: "-logfile -syslogging"
      // names a file "-syslogging" and leaves the system log off. With nothing following, the
      // default name and the earlier switches stay in force.
      if (i + 1 >= arguments.size()) {
        notice("ERROR: Too few arguments while defining log file name\n");
        return;
      }
      *fileName = arguments.at(++i);
    } else if (a == QLatin1String("-consolelogging")) {
      notice("The 'consolelogging' command line parameter was passed.\n");
      *console = true;
    } else if (a == QLatin1String("-syslogging")) {
      notice("The 'syslogging' command line parameter was passed.\n");
      *sys = true;
    }
  }
}

void LogManager::registerObserver(ICLoggerObserver* observer) {
  // A new observer has no model yet, so this only stores the level, replacing the constructor's: a
  // system logger made with 4 joins the model at 2 by default.
  observer->mpSetLevel(level_);
  model_->mpAddObserver(observer, true);
  observers_.append(observer);
}

void LogManager::removeObserver(ICLoggerObserver* observer) {
  observers_.removeOne(observer);
  model_->mpRemoveObserver(observer);
}

void LogManager::enableConsoleLogging() {
  // Removing the old observer first keeps a second call from leaving two that print every line.
  disableConsoleLogging();
  console_ = new ICConsoleLogger;
  registerObserver(console_);
}

void LogManager::enableFileLogging(const QString& fileName) {
  disableFileLogging();
  file_ = new ICLoggerFile(fileName, 4, 0, 0, true);
  // Set before registration, so no item of this category can arrive ahead of the exclusion.
  file_->addExcludedCategory(kExcludedCategory);
  registerObserver(file_);
}

void LogManager::enableSysLogging() {
  disableSysLogging();
  sysLog_ = new ICSysLogger;
  registerObserver(sysLog_);
}

void LogManager::disableConsoleLogging() {
  if (!console_) return;
  removeObserver(console_);
  console_ = nullptr;
}

void LogManager::disableFileLogging() {
  if (!file_) return;
  removeObserver(file_);
  file_ = nullptr;
}

void LogManager::disableSysLogging() {
  if (!sysLog_) return;
  removeObserver(sysLog_);
  sysLog_ = nullptr;
}

bool LogManager::getLogFileName(QString& out) const {
  // The caller's string is left unchanged when file logging is off.
  if (!file_) return false;
  out = file_->mpGetFileName();
  return true;
}

void LogManager::setLevel(int level) {
  if (level == level_) return;
  level_ = level;
  // Observers enabled later pick up the stored level in registerObserver().
  for (ICLoggerObserver* o : observers_) o->mpSetLevel(level);
}

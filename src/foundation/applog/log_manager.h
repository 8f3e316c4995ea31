#pragma once
// Turns the logging switches of the command line into observers of the log
// model, each on a thread of its own, all at one level:
//   -debuglogging      level 0 (else 2)
//   -filelogging       file observer ("baseunit.txt" unless -logfile names one)
//   -logfile NAME      the file observer's file name
//   -consolelogging    console observer
//   -syslogging        system-log observer
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class ICLoggerModel;
class ICLoggerObserver;
class ICConsoleLogger;
class ICLoggerFile;
class ICSysLogger;

class LogManager : public QObject {
 public:
  static constexpr const char* kDefaultLogFileName = "baseunit.txt";
  static constexpr qint64 kExcludedCategory = 65536;

  // model null: the process-wide model.
  explicit LogManager(const QStringList& arguments, ICLoggerModel* model = nullptr,
                      QObject* parent = nullptr);
  LogManager(int argc, char** argv);
  ~LogManager() override;

  void enableConsoleLogging();
  void enableFileLogging(const QString& fileName);
  void enableSysLogging();
  void disableConsoleLogging();
  void disableFileLogging();
  void disableSysLogging();

  bool getLogFileName(QString& out) const;
  bool hasConsoleLogger() const { return console_ != nullptr; }
  bool hasFileLogger() const { return file_ != nullptr; }
  bool hasSysLogger() const { return sysLog_ != nullptr; }
  int getLevel() const { return level_; }
  void setLevel(int level);

 private:
  void parse(const QStringList& arguments, bool* console, bool* file, bool* sys,
             QString* fileName);
  void registerObserver(ICLoggerObserver* observer);
  void removeObserver(ICLoggerObserver* observer);

  ICLoggerModel* model_;
  int level_ = 2;
  QList<ICLoggerObserver*> observers_;
  ICConsoleLogger* console_ = nullptr;
  ICLoggerFile* file_ = nullptr;
  ICSysLogger* sysLog_ = nullptr;
};

#pragma once
// Writes log items to a text file: "[yy-MM-dd hh:mm:ss:zzz]" + level tag +
// text + CR LF, after a header line when the file is new or truncated; can
// start a new numbered file at a size limit.
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTextStream>
#include <memory>
#include <mutex>

#include "foundation/applog/ic_logger_observer.h"

class ICLoggerFile : public ICLoggerObserver {
  Q_OBJECT

 public:
  // An empty name writes "iclogger" + the time "hh_mm_ss" + ".log" in the
  // working directory. maxSizeKb 0 means no limit; keptFiles is the number
  // of older numbered files ("<base>_1.<suffix>", ...) kept at rotation.
  ICLoggerFile(const QString& fileName, int level, qint64 maxSizeKb, int keptFiles, bool append);
  ~ICLoggerFile() override;

  // Items of an excluded category are never written.
  void addExcludedCategory(qint64 category);
  // When any category is included, only items of included categories are written.
  void addIncludedCategory(qint64 category);
  QString mpGetFileName() const;
  // The file is open and writable.
  bool isUsable() const;

  // "===== Log format: 2.0 Log file started on dd.MM.yyyy hh:mm:ss =====\r\n"
  static QString headerLine(const QDateTime& now);

 public slots:
  void mpSlotInitialize() override;
  void mpSlotLogEvent(ICLoggerItem item) override;
  void mpSlotFinalize() override;

 private:
  void rotate();
  void writeHeader();
  QString numberedName(int number) const;

  QFile* file_;
  std::unique_ptr<QTextStream> stream_;
  mutable std::mutex writeLock_;
  QString fileName_;
  qint64 maxSize_;
  int keptFiles_;
  QString directory_, baseName_, suffix_;
  bool usable_ = false;
  bool filtering_ = false;
  QList<qint64> includeList_, excludeList_;
};

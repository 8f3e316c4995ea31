/*
 * An item passes the level check, the category filter and a size check that may rotate the file,
 * and is then written and flushed at once. The write lock covers the stream and the filter lists,
 * because items can arrive on the observer's thread while another thread changes a filter. After a
 * failed open or finalisation there is no stream, and later items are dropped.
 */
#include "foundation/applog/ic_logger_file.h"

#include <QDateTime>
#include <QDir>
#include <QTime>

ICLoggerFile::ICLoggerFile(const QString& fileName, int level, qint64 maxSizeKb, int keptFiles,
                           bool append)
    : ICLoggerObserver(level, QStringLiteral("Observer Thread")),
      maxSize_(maxSizeKb > 0 ? maxSizeKb * 1024 : 0),
      keptFiles_(keptFiles > 0 ? keptFiles : 0) {
  fileName_ = fileName.isEmpty()
                  ? QStringLiteral("iclogger") +
                        QTime::currentTime().toString(QStringLiteral("hh_mm_ss")) +
                        QStringLiteral(".log")
                  : fileName;
  // As a child object the file moves to another thread with the observer, and it is deleted by the
  // QObject base, after the stream_ member that writes to it.
  file_ = new QFile(fileName_, this);
  file_->open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate));

  const QFileInfo info(*file_);
  directory_ = info.absolutePath();
  // baseName() ends at the first dot and suffix() starts after the last, so "app.main.log" rotates
  // to "app_1.log".
  baseName_ = info.baseName();
  suffix_ = info.suffix();
  mpSetName(QStringLiteral("Observer Thread for ") + baseName_);

  usable_ = file_->isOpen() && info.isWritable();
  if (usable_) {
    stream_.reset(new QTextStream(file_));
    stream_->setCodec("UTF-8");
    if (!append || file_->size() == 0) writeHeader();
  }
}

ICLoggerFile::~ICLoggerFile() = default;

QString ICLoggerFile::headerLine(const QDateTime& now) {
  return QStringLiteral("===== Log format: ") + QString::number(2.0, 'f', 1) +
         QStringLiteral(" Log file started on ") +
         now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QStringLiteral(" =====\r\n");
}

void ICLoggerFile::writeHeader() {
  if (!stream_) return;
  *stream_ << headerLine(QDateTime::currentDateTime());
  stream_->flush();
}

void ICLoggerFile::addExcludedCategory(qint64 category) {
  std::lock_guard<std::mutex> guard(writeLock_);
  if (!excludeList_.contains(category)) excludeList_.append(category);
  filtering_ = true;
}

void ICLoggerFile::addIncludedCategory(qint64 category) {
  std::lock_guard<std::mutex> guard(writeLock_);
  if (!includeList_.contains(category)) includeList_.append(category);
  filtering_ = true;
}

QString ICLoggerFile::mpGetFileName() const { return fileName_; }

bool ICLoggerFile::isUsable() const {
  std::lock_guard<std::mutex> guard(writeLock_);
  return usable_;
}

void ICLoggerFile::mpSlotInitialize() {}

void ICLoggerFile::mpSlotFinalize() {
  std::lock_guard<std::mutex> guard(writeLock_);
  if (stream_) stream_->flush();
  stream_.reset();
  file_->close();
  usable_ = false;
}

void ICLoggerFile::mpSlotLogEvent(ICLoggerItem item) {
  if (!mpPassesLevel(item.level())) return;
  std::lock_guard<std::mutex> guard(writeLock_);
  if (!usable_ || !stream_) return;
  if (filtering_) {
    // Exclusion wins over inclusion, and an empty include list admits every category that is not
    // excluded.
    if (excludeList_.contains(item.category())) return;
    if (!includeList_.isEmpty() && !includeList_.contains(item.category())) return;
  }
  rotate();
  // A rotation that cannot reopen the file leaves no stream.
  if (!stream_) return;
  *stream_ << '[' << timeText(item.time()) << ']' << levelTag(item.level()) << item.text()
           << "\r\n";
  stream_->flush();
}

QString ICLoggerFile::numberedName(int number) const {
  QString name = directory_ + QLatin1Char('/') + baseName_ + QLatin1Char('_') + QString::number(number);
  if (!suffix_.isEmpty()) name += QLatin1Char('.') + suffix_;
  return name;
}

void ICLoggerFile::rotate() {
  // The size is checked before the write, so a file may pass the limit by one item: with 1 kB, a
  // file of exactly 1024 bytes still takes another.
  if (maxSize_ <= 0 || file_->size() <= maxSize_) return;
  if (keptFiles_ > 0) {
    // Goes from the highest number down so that no file is lost too early: with 3 kept, _2
    // replaces _3, then _1 becomes _2.
    for (int k = keptFiles_; k >= 2; --k) {
      if (QFile::exists(numberedName(k - 1))) {
        // QFile::rename does not overwrite an existing file, so the target has to go first.
        QFile::remove(numberedName(k));
        QFile::rename(numberedName(k - 1), numberedName(k));
      }
    }
    *stream_ << "Status:\t------------------------------------------------\r\n"
             << "Status:\tMaximum file size reached (" << maxSize_ / 1024 << " kB).\r\n";
    stream_->flush();
    stream_.reset();
    file_->close();
    QFile::remove(numberedName(1));
    QFile::rename(fileName_, numberedName(1));
    file_->setFileName(fileName_);
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      usable_ = false;
      return;
    }
  } else {
    // With no older files kept, the open file is emptied in place and its text is gone.
    stream_->flush();
    stream_.reset();
    file_->resize(0);
    file_->seek(0);
  }
  stream_.reset(new QTextStream(file_));
  stream_->setCodec("UTF-8");
  writeHeader();
}

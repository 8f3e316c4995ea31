#pragma once
// An observer that records what it receives, for the application log tests.
#include <QString>
#include <QThread>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/applog/ic_logger_observer.h"

struct Recording {
  struct Entry {
    ICLoggerItem item;
    QThread* thread;     // only compared: the thread is gone after removal
    QString threadName;  // of the receiving thread
  };
  mutable std::mutex mutex;  // a standard lock: thread checkers see it
  std::vector<Entry> entries;
  QThread* initializedOn = nullptr;
  QThread* finalizedOn = nullptr;

  std::vector<Entry> snapshot() const {
    std::lock_guard<std::mutex> guard(mutex);
    return entries;
  }
};

// Owned and deleted by the model; the recording outlives it.
class RecordingObserver : public ICLoggerObserver {
  Q_OBJECT

 public:
  RecordingObserver(int level, const QString& name, std::shared_ptr<Recording> recording)
      : ICLoggerObserver(level, name), recording_(std::move(recording)) {}

 public slots:
  void mpSlotInitialize() override {
    std::lock_guard<std::mutex> guard(recording_->mutex);
    recording_->initializedOn = QThread::currentThread();
  }
  void mpSlotLogEvent(ICLoggerItem item) override {
    if (!mpPassesLevel(item.level())) return;
    std::lock_guard<std::mutex> guard(recording_->mutex);
    recording_->entries.push_back(
        {item, QThread::currentThread(), QThread::currentThread()->objectName()});
  }
  void mpSlotFinalize() override {
    std::lock_guard<std::mutex> guard(recording_->mutex);
    recording_->finalizedOn = QThread::currentThread();
  }

 private:
  std::shared_ptr<Recording> recording_;
};

#pragma once
// Base of the log observers: receives the model's items (usually on a thread
// of its own) and writes those at or above its level (level -1 items always).
#include <QObject>
#include <QPointer>
#include <QString>
#include <shared_mutex>

#include "foundation/applog/ic_logger_item.h"

class ICLoggerModel;
class QThread;

class ICLoggerObserver : public QObject {
  Q_OBJECT

 public:
  ICLoggerObserver(int level, const QString& name);
  ~ICLoggerObserver() override;

  int mpGetLevel() const;
  // Tells the model, which may change its own level.
  void mpSetLevel(int level);
  QString mpGetName() const;

  // Records the model unless a live one is recorded already.
  bool mpSetModel(ICLoggerModel* model);
  // Forgets the model when it is the given one.
  bool mpResetModel(ICLoggerModel* model);

  // Asks the observer's own thread to quit after the events queued so far
  // (a thread with an event loop; the model ends the threads it made for
  // its observers itself).
  void mpPrepareForFinalization();

  // The level test of every observer.
  bool mpPassesLevel(int itemLevel) const;

  // The thread the model made for the observer (null when none).
  QThread* mpGetThread() const { return thread_; }
  void mpSetThread(QThread* thread) { thread_ = thread; }

  // Tag of a level as written in lines: "[D]", "[I]", "[W]", "[C]", "[F]",
  // any other "[U]".
  static QString levelTag(int level);
  // "yy-MM-dd hh:mm:ss:zzz"
  static QString timeText(const QDateTime& time);

 protected:
  void mpSetName(const QString& name);

 public slots:
  virtual void mpSlotInitialize() = 0;
  virtual void mpSlotLogEvent(ICLoggerItem item) = 0;
  virtual void mpSlotFinalize() = 0;
  void mpSlotPrepareForFinalization();

 private:
  QThread* thread_ = nullptr;
  mutable std::shared_mutex lock_;
  int level_;
  QString name_;
  QPointer<ICLoggerModel> model_;
};

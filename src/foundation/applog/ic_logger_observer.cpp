/*
 * Keeps the level, name and model link behind one shared mutex, so other threads can read them
 * while the observer works on its own. A level change is stored first and then passed to the model
 * together with the old value. The request to finish travels as a queued call and therefore runs
 * behind the events already posted.
 */
#include "foundation/applog/ic_logger_observer.h"

#include <QMetaObject>
#include <QThread>

#include "foundation/applog/ic_logger_model.h"

ICLoggerObserver::ICLoggerObserver(int level, const QString& name) : level_(level), name_(name) {
  setObjectName(name);
}

ICLoggerObserver::~ICLoggerObserver() = default;

int ICLoggerObserver::mpGetLevel() const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  return level_;
}

void ICLoggerObserver::mpSetLevel(int level) {
  int old = 0;
  ICLoggerModel* model = nullptr;
  {
    std::unique_lock<std::shared_mutex> guard(lock_);
    old = level_;
    level_ = level;
    model = model_.data();
  }
  // The lock is released by now, so a model that calls mpGetLevel() in response does not block on
  // this non-recursive mutex.
  if (model) model->mpUpdateLevel(old, level);
}

QString ICLoggerObserver::mpGetName() const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  return name_;
}

void ICLoggerObserver::mpSetName(const QString& name) {
  {
    std::unique_lock<std::shared_mutex> guard(lock_);
    name_ = name;
  }
  setObjectName(name);
}

bool ICLoggerObserver::mpSetModel(ICLoggerModel* model) {
  std::unique_lock<std::shared_mutex> guard(lock_);
  if (model_) return false;
  model_ = model;
  return true;
}

bool ICLoggerObserver::mpResetModel(ICLoggerModel* model) {
  std::unique_lock<std::shared_mutex> guard(lock_);
  // A destroyed model reads as null here, so its old address no longer matches.
  if (model_.data() != model) return false;
  model_.clear();
  return true;
}

void ICLoggerObserver::mpPrepareForFinalization() {
  if (!thread_) return;
  QMetaObject::invokeMethod(this, "mpSlotPrepareForFinalization", Qt::QueuedConnection);
}

void ICLoggerObserver::mpSlotPrepareForFinalization() { QThread::currentThread()->quit(); }

bool ICLoggerObserver::mpPassesLevel(int itemLevel) const {
  // With level 2, items at 2 and 3 pass, 0 is dropped and -1 passes.
  return itemLevel == -1 || itemLevel >= mpGetLevel();
}

QString ICLoggerObserver::levelTag(int level) {
  // Level 1 has no case and becomes "[U]", as does -1.
  switch (level) {
    case 0: return QStringLiteral("[D]");
    case 2: return QStringLiteral("[I]");
    case 3: return QStringLiteral("[W]");
    case 4: return QStringLiteral("[C]");
    case 5: return QStringLiteral("[F]");
    default: return QStringLiteral("[U]");
  }
}

QString ICLoggerObserver::timeText(const QDateTime& time) {
  return time.toString(QStringLiteral("yy-MM-dd hh:mm:ss:zzz"));
}

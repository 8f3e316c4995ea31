#include "foundation/applog/ic_logger_model.h"

#include <QThread>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/applog/ic_logger_observer.h"
#include "platform/thread_services.h"

// Models other than the process-wide one, by name; all made on first use
// under one mutex and deleted at process exit.
struct ICLoggerModelRegistry {
  std::mutex mutex;
  std::map<QString, std::unique_ptr<ICLoggerModel>> models;

  ICLoggerModel* get(const QString& name) {
    std::lock_guard<std::mutex> guard(mutex);
    auto& slot = models[name];
    if (!slot) slot.reset(new ICLoggerModel);
    return slot.get();
  }
};

namespace {

// The thread of an observer that has one of its own. It runs no Qt event
// loop: it waits on its own queue, so everything that passes between the
// writers, this thread and the model goes under standard locks (Qt's event
// queue and QThread::wait synchronise through locks thread checkers cannot
// see).
class ObserverThread : public QThread {
 public:
  explicit ObserverThread(ICLoggerObserver* observer) : observer_(observer) {}

  // Any thread: the item is written after those posted before it.
  void post(const ICLoggerItem& item) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      items_.push_back(item);
    }
    changed_.notify_one();
  }

  // Lets the observer write everything posted so far, finalise, and end;
  // returns once it has (the QThread itself may still be ending).
  void finish() {
    std::unique_lock<std::mutex> guard(lock_);
    finishing_ = true;
    changed_.notify_one();
    changed_.wait(guard, [this] { return ended_; });
  }

 protected:
  void run() override {
    observer_->mpSlotInitialize();
    std::deque<ICLoggerItem> batch;
    for (;;) {
      {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return !items_.empty() || finishing_; });
        if (items_.empty()) break;
        batch.swap(items_);
      }
      for (const ICLoggerItem& item : batch) observer_->mpSlotLogEvent(item);
      batch.clear();
    }
    observer_->mpSlotFinalize();
    std::lock_guard<std::mutex> guard(lock_);
    ended_ = true;
    changed_.notify_all();
  }

 private:
  ICLoggerObserver* observer_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<ICLoggerItem> items_;
  bool finishing_ = false;
  bool ended_ = false;
};

}  // namespace

ICLoggerModel* ICLoggerModel::mpInstance(const QString& name) {
  if (name.isEmpty()) {
    // A function-local static: its first use is safe from any thread, and it
    // is destroyed at process exit.
    static ICLoggerModel processModel;
    return &processModel;
  }
  static ICLoggerModelRegistry registry;
  return registry.get(name);
}

ICLoggerModel::ICLoggerModel() { registerICLoggerItemType(); }

ICLoggerModel::~ICLoggerModel() { mpRemoveObserver(nullptr); }

ICLoggerStream ICLoggerModel::mpGetStream(int level, const char* sourceFile, int line,
                                          qint64 category) {
  return ICLoggerStream(this, level, sourceFile, line, category);
}

void ICLoggerModel::mpLog(int level, const QString& text, const char* sourceFile, int line,
                          qint64 category) {
  {
    std::shared_lock<std::shared_mutex> guard(levelLock_);
    if (level != -1 && level < level_) return;
  }
  QThread* thread = QThread::currentThread();
  const ICLoggerItem item(static_cast<qint64>(lumacast::platform::currentThreadId()), category, level,
                          QStringLiteral("[APP] ") + text, QDateTime::currentDateTime(),
                          thread ? thread->objectName() : QString(),
                          sourceFile ? QString::fromUtf8(sourceFile) : QString(), line);
  {
    std::shared_lock<std::shared_mutex> guard(threadedLock_);
    for (ICLoggerObserver* observer : threaded_)
      static_cast<ObserverThread*>(observer->mpGetThread())->post(item);
  }
  // Emitted outside the locks: an observer called directly may change levels.
  emit mpSignalLogItem(item);
}

void ICLoggerModel::mpAddObserver(ICLoggerObserver* observer, bool ownThread) {
  if (!observer) return;
  // Lock order everywhere: listLock_, then levelLock_, then an observer's lock.
  std::unique_lock<std::shared_mutex> listGuard(listLock_);
  if (observers_.contains(observer)) return;
  observers_.append(observer);
  observer->mpSetModel(this);
  {
    std::unique_lock<std::shared_mutex> levelGuard(levelLock_);
    const int observerLevel = observer->mpGetLevel();
    if (observerLevel < level_) level_ = observerLevel;
  }
  if (ownThread) {
    auto* thread = new ObserverThread(observer);
    thread->setObjectName(observer->mpGetName());
    observer->mpSetThread(thread);
    observer->moveToThread(thread);
    {
      std::unique_lock<std::shared_mutex> guard(threadedLock_);
      threaded_.append(observer);
    }
    thread->start(QThread::InheritPriority);
  } else {
    observer->mpSlotInitialize();
    connect(this, &ICLoggerModel::mpSignalLogItem, observer, &ICLoggerObserver::mpSlotLogEvent,
            Qt::AutoConnection);
  }
}

void ICLoggerModel::finalizeObserver(ICLoggerObserver* observer) {
  disconnect(this, nullptr, observer, nullptr);
  if (QThread* thread = observer->mpGetThread()) {
    {
      std::unique_lock<std::shared_mutex> guard(threadedLock_);
      threaded_.removeOne(observer);
    }
    // Every item logged before removal is written first.
    static_cast<ObserverThread*>(thread)->finish();
    thread->wait();
    observer->mpSetThread(nullptr);
    delete thread;
  } else {
    observer->mpSlotFinalize();
  }
  observer->mpResetModel(this);
}

int ICLoggerModel::lowestObserverLevel() const {
  int lowest = kNoObserverLevel;
  for (ICLoggerObserver* o : observers_) lowest = qMin(lowest, o->mpGetLevel());
  return lowest;
}

void ICLoggerModel::mpRemoveObserver(ICLoggerObserver* observer) {
  std::unique_lock<std::shared_mutex> listGuard(listLock_);
  if (!observer) {
    const QList<ICLoggerObserver*> all = observers_;
    observers_.clear();
    for (ICLoggerObserver* o : all) {
      finalizeObserver(o);
      delete o;
    }
    std::unique_lock<std::shared_mutex> levelGuard(levelLock_);
    level_ = kNoObserverLevel;
    return;
  }
  if (!observers_.removeOne(observer)) return;
  finalizeObserver(observer);
  {
    std::unique_lock<std::shared_mutex> levelGuard(levelLock_);
    if (observer->mpGetLevel() == level_) {
      const int lowest = lowestObserverLevel();
      if (lowest > level_) level_ = lowest;
    }
  }
  delete observer;
}

bool ICLoggerModel::mpUpdateLevel(int oldLevel, int newLevel) {
  std::shared_lock<std::shared_mutex> listGuard(listLock_);
  std::unique_lock<std::shared_mutex> levelGuard(levelLock_);
  if (newLevel < level_) {
    level_ = newLevel;
    return true;
  }
  if (level_ < newLevel && oldLevel == level_) {
    level_ = qMin(newLevel, lowestObserverLevel());
    return true;
  }
  return false;
}

int ICLoggerModel::mpGetLevel() const {
  std::shared_lock<std::shared_mutex> guard(levelLock_);
  return level_;
}

bool ICLoggerModel::mpHasObserver(ICLoggerObserver* observer) const {
  std::shared_lock<std::shared_mutex> guard(listLock_);
  return observers_.contains(observer);
}

int ICLoggerModel::mpObserverCount() const {
  std::shared_lock<std::shared_mutex> guard(listLock_);
  return observers_.size();
}

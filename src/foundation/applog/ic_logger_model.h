#pragma once
// The process-wide application log model: filters items by level and
// broadcasts them to its observers, each usually on a thread of its own.
//
// Levels: 0 debug, 2 info, 3 warning, 4 critical, 5 fatal; -1 passes every
// filter. The model's level is the lowest level of its observers (5 with
// none), so writing below it costs only a read lock.
#include <QList>
#include <QObject>
#include <QString>
#include <shared_mutex>

#include "foundation/applog/ic_logger_item.h"
#include "foundation/applog/ic_logger_stream.h"

class ICLoggerObserver;

class ICLoggerModel : public QObject {
  Q_OBJECT

 public:
  static constexpr int kNoObserverLevel = 5;

  // An empty name gives the process-wide model; another name a model
  // registered under it. Made on first use (safe from any thread) and
  // deleted at process exit.
  static ICLoggerModel* mpInstance(const QString& name = QString());

  ~ICLoggerModel() override;

  // A stream for one line at the level; the line is logged when the stream
  // is destroyed.
  ICLoggerStream mpGetStream(int level, const char* sourceFile = nullptr, int line = 0,
                             qint64 category = 0);
  // Puts "[APP] " in front of text and emits an item when level is -1 or at
  // least the model's level.
  void mpLog(int level, const QString& text, const char* sourceFile = nullptr, int line = 0,
             qint64 category = 0);

  // Registers an observer (once) and takes ownership. With ownThread the
  // observer is moved to a new thread named after it and receives items
  // there in order (through a queue of the model's, not through
  // mpSignalLogItem: a burst of items costs the thread one wake-up, and the
  // hand-over is under a standard lock that thread checkers see).
  void mpAddObserver(ICLoggerObserver* observer, bool ownThread);
  // Finalises and deletes a registered observer, after it has written every
  // item emitted before the call; null removes all.
  void mpRemoveObserver(ICLoggerObserver* observer = nullptr);
  // Called by an observer whose level changed. True when the level was
  // recomputed.
  bool mpUpdateLevel(int oldLevel, int newLevel);

  int mpGetLevel() const;
  bool mpHasObserver(ICLoggerObserver* observer) const;
  int mpObserverCount() const;

 signals:
  // Every item that passes the model's level, on the writer's thread (the
  // observers without a thread of their own are connected to it).
  void mpSignalLogItem(ICLoggerItem item);

 private:
  ICLoggerModel();
  void finalizeObserver(ICLoggerObserver* observer);
  int lowestObserverLevel() const;  // listLock_ held

  QList<ICLoggerObserver*> observers_;
  // Standard locks rather than Qt ones, so thread checkers see them.
  mutable std::shared_mutex levelLock_;
  mutable std::shared_mutex listLock_;
  int level_ = kNoObserverLevel;
  // The observers on threads of their own, which mpLog hands items to. Taken
  // after listLock_ and never held while an observer's thread is waited
  // for, so an observer may log from its own thread at any time.
  mutable std::shared_mutex threadedLock_;
  QList<ICLoggerObserver*> threaded_;

  friend struct ICLoggerModelRegistry;
};

// One line into the process-wide model with the caller's source location.
#define IC_LOG(level) ICLoggerModel::mpInstance()->mpGetStream((level), __FILE__, __LINE__)

/*
 * Tests the log model and its items: the text a stream builds, the level filter, observers with
 * and without a thread of their own, and first use from several threads at once. Log calls go
 * through a named model, observers store what reaches them in a shared Recording, and the checks
 * read its snapshot. An observer with its own thread has to be removed before that snapshot,
 * because removal is what lets it finish its pending items.
 */
#include <gtest/gtest.h>

#include <QMetaType>
#include <QThread>
#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "applog_support.h"
#include "foundation/applog/ic_logger_model.h"
#include "platform/thread_services.h"

namespace {

// Each test uses a model of its own name, so that tests stay independent of
// the process-wide model and of each other.
ICLoggerModel* freshModel(const char* name) {
  // The same name gives the same model again, so observers left over from an earlier use are
  // cleared before the test starts.
  ICLoggerModel* model = ICLoggerModel::mpInstance(QString::fromLatin1(name));
  model->mpRemoveObserver(nullptr);
  return model;
}

TEST(ICLoggerItemTest, DefaultAndSharedCopies) {
  ICLoggerItem empty;
  EXPECT_EQ(empty.level(), -1);
  EXPECT_TRUE(empty.text().isEmpty());
  const QDateTime now = QDateTime::currentDateTime();
  ICLoggerItem item(7, 65536, 3, QStringLiteral("[APP] t"), now, QStringLiteral("worker"),
                    QStringLiteral("a.cpp"), 12);
  ICLoggerItem copy = item;
  EXPECT_EQ(copy.threadId(), 7);
  EXPECT_EQ(copy.category(), 65536);
  EXPECT_EQ(copy.level(), 3);
  EXPECT_EQ(copy.text(), QStringLiteral("[APP] t"));
  EXPECT_EQ(copy.time(), now);
  EXPECT_EQ(copy.threadName(), QStringLiteral("worker"));
  EXPECT_EQ(copy.sourceFile(), QStringLiteral("a.cpp"));
  EXPECT_EQ(copy.line(), 12);
  // Asking for a model comes first, because the type has to be registered by the time one exists:
  // Qt needs the registration to copy an item into a queued signal for another thread.
  ICLoggerModel::mpInstance(QStringLiteral("item-test"));
  EXPECT_NE(QMetaType::type("ICLoggerItem"), 0);
}

TEST(ICLoggerModelTest, StreamCollectsOneLineAndHandsItOverOnDestruction) {
  ICLoggerModel* model = freshModel("stream-test");
  auto recording = std::make_shared<Recording>();
  model->mpAddObserver(new RecordingObserver(0, QStringLiteral("rec"), recording), false);

  // The expected line is the one directly below, where mpGetStream is called. Putting anything
  // between the two makes the check of item.line() fail.
  const int line = __LINE__ + 1;
  model->mpGetStream(2, __FILE__, line)
      << "Controller::login " << 42 << ' ' << true << false << ' ' << QStringLiteral("q")
      << QByteArray("b") << static_cast<qint64>(-5) << 7u << static_cast<quint16>(3)
      << std::string("s") << 1234567890123LL;
  IC_LOG(0);  // the process-wide model has no observer here: dropped, no effect

  // The stream is a temporary that ends with its statement, and this observer has no thread, so
  // the entry is already there.
  const auto entries = recording->snapshot();
  ASSERT_EQ(entries.size(), 1u);
  const ICLoggerItem& item = entries[0].item;
  // Values are joined without separators: true and false give "10", then q, b, -5, 7, 3 and s run
  // together up to the long number.
  EXPECT_EQ(item.text(), QStringLiteral("[APP] Controller::login 42 10 qb-573s1234567890123"));
  EXPECT_EQ(item.level(), 2);
  EXPECT_EQ(item.category(), 0);
  EXPECT_EQ(item.threadId(), static_cast<qint64>(lumacast::platform::currentThreadId()));
  EXPECT_TRUE(item.time().isValid());
  EXPECT_EQ(item.sourceFile(), QString::fromUtf8(__FILE__));
  EXPECT_EQ(item.line(), line);
  model->mpRemoveObserver(nullptr);
}

TEST(ICLoggerModelTest, WithoutObserversOnlyLevelMinusOnePasses) {
  ICLoggerModel* model = freshModel("filter-test");
  // With no observer the level is 5, so 0 and 4 are dropped and 5 just passes. Level -1 passes
  // although it is lower than all of them.
  EXPECT_EQ(model->mpGetLevel(), 5);
  std::vector<int> emitted;
  auto connection = QObject::connect(model, &ICLoggerModel::mpSignalLogItem,
                                     [&](const ICLoggerItem& item) { emitted.push_back(item.level()); });
  model->mpLog(0, QStringLiteral("dropped"));
  model->mpLog(4, QStringLiteral("dropped"));
  model->mpLog(5, QStringLiteral("kept"));
  model->mpLog(-1, QStringLiteral("kept"));
  // The lambda refers to the local vector and the model outlives the test, so the connection must
  // end here.
  QObject::disconnect(connection);
  EXPECT_EQ(emitted, (std::vector<int>{5, -1}));
}

TEST(ICLoggerModelTest, LevelFollowsTheLowestObserver) {
  ICLoggerModel* model = freshModel("level-test");
  auto recording = std::make_shared<Recording>();
  auto* two = new RecordingObserver(2, QStringLiteral("two"), recording);
  auto* zero = new RecordingObserver(0, QStringLiteral("zero"), recording);
  model->mpAddObserver(two, false);
  EXPECT_EQ(model->mpGetLevel(), 2);
  model->mpAddObserver(zero, true);
  model->mpAddObserver(zero, true);  // registered once
  EXPECT_EQ(model->mpObserverCount(), 2);
  EXPECT_EQ(model->mpGetLevel(), 0);

  zero->mpSetLevel(3);  // the lowest observer rises: model follows to 2
  EXPECT_EQ(model->mpGetLevel(), 2);
  zero->mpSetLevel(0);
  EXPECT_EQ(model->mpGetLevel(), 0);

  model->mpRemoveObserver(zero);
  EXPECT_EQ(model->mpGetLevel(), 2);
  EXPECT_FALSE(model->mpHasObserver(zero));
  model->mpRemoveObserver(two);
  EXPECT_EQ(model->mpGetLevel(), 5);
  EXPECT_EQ(model->mpObserverCount(), 0);
}

TEST(ICLoggerModelTest, ObserversOnOwnThreadsGetEveryItemInOrder) {
  ICLoggerModel* model = freshModel("threads-test");
  auto first = std::make_shared<Recording>();
  auto second = std::make_shared<Recording>();
  auto* a = new RecordingObserver(0, QStringLiteral("observer-a"), first);
  auto* b = new RecordingObserver(0, QStringLiteral("observer-b"), second);
  model->mpAddObserver(a, true);
  model->mpAddObserver(b, true);

  constexpr int kWriters = 4;
  constexpr int kLines = 500;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([model, w] {
      for (int n = 0; n < kLines; ++n) model->mpGetStream(0) << "w" << w << " " << n;
    });
  }
  for (auto& t : writers) t.join();
  // Removal lets each observer write everything emitted before it.
  model->mpRemoveObserver(a);
  model->mpRemoveObserver(b);

  for (const auto& [recording, name] : {std::make_pair(first, "observer-a"), std::make_pair(second, "observer-b")}) {
    const auto entries = recording->snapshot();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kWriters * kLines)) << name;
    // Next expected number for each writer, starting at 0. Lines of different writers may
    // interleave freely; only the order within one writer is fixed.
    std::map<int, int> next;
    for (const auto& e : entries) {
      EXPECT_EQ(e.threadName, QString::fromLatin1(name));
      // For "[APP] w2 17" the first cut removes "[APP] ", the second removes the "w", and the
      // split leaves "2" and "17".
      const QStringList parts = e.item.text().mid(6).mid(1).split(' ');
      ASSERT_EQ(parts.size(), 2);
      const int writer = parts[0].toInt();
      EXPECT_EQ(parts[1].toInt(), next[writer]++) << "order of writer " << writer;
    }
    EXPECT_EQ(recording->initializedOn, entries.front().thread);
    EXPECT_EQ(recording->finalizedOn, entries.front().thread);
    EXPECT_NE(entries.front().thread, QThread::currentThread());
  }
}

TEST(ICLoggerModelTest, FirstUseFromManyThreadsGivesOneModel) {
  constexpr int kThreads = 8;
  // Each thread writes two slots of its own, so the vector needs no lock.
  std::vector<ICLoggerModel*> seen(kThreads * 2, nullptr);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      seen[2 * i] = ICLoggerModel::mpInstance(QStringLiteral("race-test"));
      seen[2 * i + 1] = ICLoggerModel::mpInstance();
    });
  }
  // Releases the spinning threads together, so that their first calls for this name are likely to
  // collide.
  go = true;
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(seen[2 * i], ICLoggerModel::mpInstance(QStringLiteral("race-test")));
    EXPECT_EQ(seen[2 * i + 1], ICLoggerModel::mpInstance());
  }
  EXPECT_NE(ICLoggerModel::mpInstance(), ICLoggerModel::mpInstance(QStringLiteral("race-test")));
}

}  // namespace

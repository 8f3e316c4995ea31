#pragma once
// One application log item: an implicitly shared value (copies share one
// record) that travels through queued signal connections.
#include <QDateTime>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>

class ICLoggerItemData;

class ICLoggerItem {
 public:
  // Level -1, empty texts, null time.
  ICLoggerItem();
  ICLoggerItem(qint64 threadId, qint64 category, int level, const QString& text,
               const QDateTime& time, const QString& threadName,
               const QString& sourceFile = QString(), int line = 0);
  ICLoggerItem(const ICLoggerItem& other);
  ICLoggerItem& operator=(const ICLoggerItem& other);
  ~ICLoggerItem();

  qint64 threadId() const;
  qint64 category() const;
  int level() const;
  // Always begins with "[APP] " when made by the model.
  QString text() const;
  QDateTime time() const;
  QString threadName() const;
  QString sourceFile() const;
  int line() const;

 private:
  QSharedDataPointer<ICLoggerItemData> d;
};

Q_DECLARE_METATYPE(ICLoggerItem)

// Registers the type under the name "ICLoggerItem" (done by the model too).
void registerICLoggerItemType();

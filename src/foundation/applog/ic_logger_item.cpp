/*
 * Keeps an item's fields in one reference-counted record, so passing items by value through
 * signals and queues copies a pointer and not the strings. The fields are set only while the
 * constructor is the record's sole owner; the const getters read it without detaching a copy.
 */
#include "foundation/applog/ic_logger_item.h"

#include <QSharedData>

class ICLoggerItemData : public QSharedData {
 public:
  qint64 threadId = 0;
  qint64 category = 0;
  int level = -1;
  QString text;
  QDateTime time;
  QString threadName;
  QString sourceFile;
  int line = 0;
};

ICLoggerItem::ICLoggerItem() : d(new ICLoggerItemData) {}

ICLoggerItem::ICLoggerItem(qint64 threadId, qint64 category, int level, const QString& text,
                           const QDateTime& time, const QString& threadName,
                           const QString& sourceFile, int line)
    : d(new ICLoggerItemData) {
  d->threadId = threadId;
  d->category = category;
  d->level = level;
  d->text = text;
  d->time = time;
  d->threadName = threadName;
  d->sourceFile = sourceFile;
  d->line = line;
}

// Defaulted here and not in the header, because QSharedDataPointer needs the complete
// ICLoggerItemData to copy or release the record.
ICLoggerItem::ICLoggerItem(const ICLoggerItem& other) = default;
ICLoggerItem& ICLoggerItem::operator=(const ICLoggerItem& other) = default;
ICLoggerItem::~ICLoggerItem() = default;

qint64 ICLoggerItem::threadId() const { return d->threadId; }
qint64 ICLoggerItem::category() const { return d->category; }
int ICLoggerItem::level() const { return d->level; }
QString ICLoggerItem::text() const { return d->text; }
QDateTime ICLoggerItem::time() const { return d->time; }
QString ICLoggerItem::threadName() const { return d->threadName; }
QString ICLoggerItem::sourceFile() const { return d->sourceFile; }
int ICLoggerItem::line() const { return d->line; }

// Qt must know the type before a queued connection can carry an item as its argument.
void registerICLoggerItemType() {
  // Thread-safe and idempotent.
  static const int id = qRegisterMetaType<ICLoggerItem>("ICLoggerItem");
  (void)id;
}

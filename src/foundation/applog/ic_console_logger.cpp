#include "foundation/applog/ic_console_logger.h"

#include <QtGlobal>

ICConsoleLogger::ICConsoleLogger(int level) : ICLoggerObserver(level, QStringLiteral("Observer Thread")) {}

QString ICConsoleLogger::formatLine(const ICLoggerItem& item) {
  return QStringLiteral("[") + timeText(item.time()) + QStringLiteral("] ") + levelTag(item.level()) +
         QStringLiteral(" ") + item.text();
}

void ICConsoleLogger::mpSlotLogEvent(ICLoggerItem item) {
  if (!mpPassesLevel(item.level())) return;
  const QByteArray line = formatLine(item).toUtf8();
  // The text is an argument, never the format.
  switch (item.level()) {
    case 0: qDebug("%s", line.constData()); break;
    case 3: qWarning("%s", line.constData()); break;
    case 4:
    case 5: qCritical("%s", line.constData()); break;
    default: qInfo("%s", line.constData()); break;
  }
}

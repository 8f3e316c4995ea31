/*
 * Turns an item that passes the observer's level into one UTF-8 line and hands it to Qt's message
 * output.
 */
#include "foundation/applog/ic_console_logger.h"

#include <QMessageLogger>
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
  const QMessageLogger output(nullptr, 0, nullptr, kCategory);
  switch (item.level()) {
    case 0: output.debug("%s", line.constData()); break;
    case 3: output.warning("%s", line.constData()); break;
    // Level 5 goes out as critical too, because Qt's own fatal() would end the process.
    case 4:
    case 5: output.critical("%s", line.constData()); break;
    // Levels without a case, such as 2 or -1, go out as info.
    default: output.info("%s", line.constData()); break;
  }
}

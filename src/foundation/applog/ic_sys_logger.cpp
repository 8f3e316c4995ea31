/*
 * Reads each item's level, ignores the result and produces no output.
 */
#include "foundation/applog/ic_sys_logger.h"

ICSysLogger::ICSysLogger(int level) : ICLoggerObserver(level, QStringLiteral("Observer Thread")) {}

void ICSysLogger::mpSlotLogEvent(ICLoggerItem item) { (void)item.level(); }

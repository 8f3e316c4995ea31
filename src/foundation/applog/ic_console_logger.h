#pragma once
// Writes log items through Qt's message output (standard error by default)
// at the severity of their level, in a category of their own, so that a
// message handler that keeps Qt's messages in the log file can still let the
// console lines a user asked for through.
#include "foundation/applog/ic_logger_observer.h"

class ICConsoleLogger : public ICLoggerObserver {
  Q_OBJECT

 public:
  static constexpr const char* kCategory = "lumacast.console";

  explicit ICConsoleLogger(int level = 4);

  // "[yy-MM-dd hh:mm:ss:zzz] [X] text" as handed to the message output.
  static QString formatLine(const ICLoggerItem& item);

 public slots:
  void mpSlotInitialize() override {}
  void mpSlotLogEvent(ICLoggerItem item) override;
  void mpSlotFinalize() override {}
};

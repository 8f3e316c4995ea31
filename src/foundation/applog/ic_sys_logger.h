#pragma once
// Placeholder for a system log: accepts items and writes nothing.
#include "foundation/applog/ic_logger_observer.h"

class ICSysLogger : public ICLoggerObserver {
  Q_OBJECT

 public:
  explicit ICSysLogger(int level = 4);

 public slots:
  void mpSlotInitialize() override {}
  void mpSlotLogEvent(ICLoggerItem item) override;
  void mpSlotFinalize() override {}
};

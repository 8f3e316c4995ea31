#pragma once
// Lines of this subsystem into the application log (level 0 unless given,
// no location).

#include "foundation/applog/ic_logger_model.h"

namespace capture_detail {

inline ICLoggerStream AppLog() { return ICLoggerModel::mpInstance()->mpGetStream(0); }
inline ICLoggerStream AppLog(int level) { return ICLoggerModel::mpInstance()->mpGetStream(level); }

} // namespace capture_detail

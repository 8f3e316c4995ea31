#pragma once
// Lines of the application into the application log (level 0, which every
// observer of the program takes).

#include "foundation/applog/ic_logger_model.h"

namespace app_detail {

inline ICLoggerStream AppLog() { return ICLoggerModel::mpInstance()->mpGetStream(0); }
inline ICLoggerStream AppLog(int level) { return ICLoggerModel::mpInstance()->mpGetStream(level); }

} // namespace app_detail

#pragma once
// Progress lines of the API objects into the application log (level 0).
#include "foundation/applog/ic_logger_model.h"

namespace Lumacast2 {

inline ICLoggerStream ApiLog() { return ICLoggerModel::mpInstance()->mpGetStream(0); }

}  // namespace Lumacast2

#pragma once
// Lines of the network services into the application log (level 0, no location).
#include "foundation/applog/ic_logger_model.h"

namespace services_detail {

inline ICLoggerStream AppLog()
{
    return ICLoggerModel::mpInstance()->mpGetStream(0);
}

}  // namespace services_detail

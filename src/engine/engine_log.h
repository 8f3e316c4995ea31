#pragma once
// Lines of the engine into the application log (level 0 unless given).
#include "foundation/applog/ic_logger_model.h"

inline ICLoggerStream EngineLog(int level = 0) { return ICLoggerModel::mpInstance()->mpGetStream(level); }

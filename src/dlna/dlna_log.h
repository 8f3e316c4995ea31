#pragma once
// The process-wide DLNA log ("DLNA SDK.log"): opened by the first controller
// when that file already exists in the user's temporary folder (or in the
// working folder), closed when the last controller goes. Without the file
// nothing is written.
#include "foundation/logger.h"

namespace dlna {

// Registers a controller; the first one opens the log.
void AcquireDlnaLog();
// Unregisters one; the last one writes the end line and closes the log.
void ReleaseDlnaLog();
Logger& DlnaLog();

}  // namespace dlna

#define DLNA_LOG(...) KT_LOG(&::dlna::DlnaLog(), Logger::LEVEL_INFO, __VA_ARGS__)

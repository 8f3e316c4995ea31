#pragma once
// Log lines of the first-generation classes go to the object's SDK log with
// the caller's source location.
#include "foundation/logger.h"

#define LMC1_LOG(level, ...) KT_LOG(GetLog(), (level), __VA_ARGS__)

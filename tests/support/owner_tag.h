#pragma once
// Names of what a test process leaves on the machine (scratch folders,
// network namespaces) carry its owner tag, so that a later run can tell the
// leftovers of a dead process from those of one still running.
#include <string>

namespace testsupport {

// "<pid>-<start time>" of this process: the start time (from /proc) keeps a
// reused PID from passing for the process that is gone.
const std::string& ownerTag();

// True while the process the tag names still runs; false for a malformed tag.
bool ownerAlive(const std::string& tag);

}  // namespace testsupport

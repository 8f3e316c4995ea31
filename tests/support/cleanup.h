#pragma once
// Last-resort clean-up of this process's peers and scratch folders when
// ASan or TSan halts it (UBSan's halt calls no one back): a halted run runs no destructors. PeerProcess and
// ScratchDir register themselves; tests do not call this.
#include <sys/types.h>

#include <string>

namespace testsupport::cleanup {

void addGroup(pid_t group);
void removeGroup(pid_t group);
void addFolder(const std::string& path);
void removeFolder(const std::string& path);

}  // namespace testsupport::cleanup

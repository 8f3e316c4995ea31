/*
 * One leaked logger serves the process behind a user count: the first AcquireDlnaLog tries to open
 * it, the last ReleaseDlnaLog closes it, and a mutex keeps the two apart.
 */
#include "dlna/dlna_log.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "foundation/wait_utils.h"

namespace dlna {

namespace {

std::mutex gLock;
int gUsers = 0;

std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return (tmp && *tmp) ? tmp : "/tmp";
}

}  // namespace

Logger& DlnaLog() {
  static Logger* log = new Logger;  // used by threads that may outlive statics
  return *log;
}

void AcquireDlnaLog() {
  std::lock_guard<std::mutex> guard(gLock);
  // Just the step from 0 to 1 looks for a file; one created later is noticed after the count has
  // been back at 0.
  if (gUsers++ > 0) return;
  const std::string candidates[] = {TemporaryFolder() + "/DLNA SDK.log", "./DLNA SDK.log"};
  for (const std::string& path : candidates) {
    if (!FileExists(path)) continue;
    if (DlnaLog().Open(path.c_str(), Logger::LEVEL_INFO, true) != 0) continue;
    DlnaLog().PrintPlain(Logger::LEVEL_INFO, "======== Begin DLNA Control Pointer Log ========");
    DlnaLog().PrintPlain(Logger::LEVEL_INFO, "DLNA SDK Version: 1.0.5.3");
    DlnaLog().PrintPlain(Logger::LEVEL_INFO, "This program is compiled on %s %s", __DATE__, __TIME__);
    break;
  }
}

void ReleaseDlnaLog() {
  std::lock_guard<std::mutex> guard(gLock);
  // Testing for zero first keeps a surplus release from driving the count negative.
  if (gUsers == 0 || --gUsers > 0) return;
  if (DlnaLog().IsOpen()) {
    DlnaLog().PrintPlain(Logger::LEVEL_INFO, "======== End DLNA Control Pointer Log ========");
    DlnaLog().Close();
  }
}

}  // namespace dlna

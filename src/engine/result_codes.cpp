/*
 * Registers the engine's signal types with Qt once per process; std::call_once makes concurrent
 * first callers wait until all the registrations are done.
 */
#include "engine/result_codes.h"

#include <mutex>

#include "engine/client_engine.h"

void registerEngineMetaTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    qRegisterMetaType<LoginResultCode>("LoginResultCode");
    qRegisterMetaType<MirrorResultCode>("MirrorResultCode");
    qRegisterMetaType<HardwareKeyCode>("HardwareKeyCode");
    qRegisterMetaType<Device*>("Device*");
    qRegisterMetaType<QImage*>("QImage*");
    qRegisterMetaType<ClientInfo::StreamState>("ClientInfo::StreamState");
  });
}

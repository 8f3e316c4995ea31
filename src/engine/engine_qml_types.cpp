/*
 * Makes the engine's types known to QML once per process; the once flag turns later calls into
 * no-ops and lets concurrent callers wait for the first.
 */
#include "engine/engine_qml_types.h"

#include <QtQml>
#include <mutex>

#include "engine/client_info.h"
#include "engine/device.h"
#include "engine/result_codes.h"
#include "engine/usage_report_client.h"

void registerEngineQmlTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerEngineMetaTypes();
    qmlRegisterType<ClientInfo>("ClientInfo", 1, 0, "ClientInfo");
    qmlRegisterType<Device>("Device", 1, 0, "Device");
    qmlRegisterType<UsageReportClient>("analytics", 0, 1, "Tracker");
  });
}

#pragma once
// What the controller's files share: the process-wide state and helpers.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dlna/dlna_log.h"
#include "dlna/kt_controller.h"
#include "dlna/media_tables.h"

namespace dlna {

struct KTDController::Liveness {
  std::mutex lock;
  KTDController* self = nullptr;
};

// Shared by every controller in the process.
struct DlnaProcessState {
  std::mutex lock;
  int instances = 0;
  int nextId = 0;
  std::atomic<bool> threadsEnabled{true};
  bool controlPointCreated = false;
  const KTDController* owner = nullptr;
  std::shared_ptr<RendererControlPoint> controlPoint;
  std::vector<RendererRecord> renderers;  // at most one per location host
  std::vector<std::string> localAddresses;
  bool addressesFilled = false;
};

DlnaProcessState& Process();
std::shared_ptr<RendererControlPoint> SharedControlPoint();
std::int64_t SteadyMs();

}  // namespace dlna

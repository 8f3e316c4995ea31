#pragma once
// The mark a generation client carries while its Connect runs, which the
// facade's auto-detection polls from another thread. The facade also sets it
// before a candidate's connect thread starts, so that a candidate whose
// thread has not yet entered Connect still counts as connecting.
#include <atomic>

namespace Lumacast2 {

class ConnectingMark {
 public:
  void SetConnectingMark(bool connecting) { mark_.store(connecting); }
  bool ConnectingMarkSet() const { return mark_.load(); }

 protected:
  ConnectingMark() = default;
  ~ConnectingMark() = default;

 private:
  std::atomic<bool> mark_{false};
};

}  // namespace Lumacast2

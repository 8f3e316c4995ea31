#pragma once
// DLNAClient: the media-push client an engine base owns. It tells its owner
// when a pushed stream stopped, whatever ended it.
#include "dlna/kt_controller.h"

namespace dlna {

// Implemented by the owning engine base.
class IDlnaPlayingStateListener {
 public:
  virtual void setDlnaPlayingState(int streamState) = 0;

 protected:
  ~IDlnaPlayingStateListener() = default;
};

constexpr int kStreamStopped = 503;

class DLNAClient : public iDLNA {
 public:
  DLNAClient() = default;
  ~DLNAClient() override;
  // The owner, given right after construction (may be null).
  void SetOwner(IDlnaPlayingStateListener* owner) { owner_ = owner; }
  void OnStopped(int reason) override;
  // A renderer that failed or went away stops the stream too: the engine is
  // told as for any other end.
  void OnDisconnected(int reason) override;

 private:
  IDlnaPlayingStateListener* owner_ = nullptr;
};

}  // namespace dlna

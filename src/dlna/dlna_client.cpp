/*
 * Reports both a stop and a disconnect to the owner as kStreamStopped, or drops them without an
 * owner.
 */
#include "dlna/dlna_client.h"

namespace dlna {

DLNAClient::~DLNAClient() {
  EndThreads();
  owner_ = nullptr;
}

void DLNAClient::OnStopped(int) {
  if (owner_) owner_->setDlnaPlayingState(kStreamStopped);
}

void DLNAClient::OnDisconnected(int) {
  if (owner_) owner_->setDlnaPlayingState(kStreamStopped);
}

}  // namespace dlna

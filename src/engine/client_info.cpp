/*
 * Keeps the sharing record consistent: each setter swaps its value in atomically and signals only
 * a real change, which also ends the mutual calls between sharing type and stream state.
 */
#include "engine/client_info.h"

ClientInfo::ClientInfo(QObject* parent) : QObject(parent) {}

ClientInfo::~ClientInfo() = default;

void ClientInfo::setSharingType(SharingType type) {
  if (sharingType_.exchange(type) == type) return;
  emit sharingTypeChanged();
  // Read again: a listener may have changed it meanwhile.
  if (sharingType() != SHARE_NONE) setStreamState(STREAM_START);
}

void ClientInfo::setStreamState(StreamState state) {
  if (streamState_.exchange(state) == state) return;
  emit streamStateChanged();
  // Stopping during LIVE_CAMERA sets SHARE_NONE, whose setter makes no further call.
  if (streamState() == STREAM_STOP && sharingType() != SHARE_NONE) setSharingType(SHARE_NONE);
}

void ClientInfo::setLayoutType(LayoutType layout) {
  if (layoutType_.exchange(layout) == layout) return;
  emit layoutTypeChanged();
}

void ClientInfo::setVideoProgress(int seconds) {
  if (videoProgress_.exchange(seconds) == seconds) return;
  emit videoProgressChanged();
}

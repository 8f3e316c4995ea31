/*
 * Passes the events of a unified-protocol send stream to the owning stream facade, without running
 * the base class's handlers for them. Besides stop, start and frame requests they cover displays,
 * sources, thumbnails, wallpapers and attached files. The handlers do not check the owner, so it
 * must be non-null.
 */
#include "facade/my_send_screen_stream_up.h"

#include "facade/send_screen_stream_all.h"

namespace Lumacast2 {

MySendScreenStreamUP::~MySendScreenStreamUP() {
  // Detached from its client before this part goes, so no session event
  // reaches the overrides above any more.
  CloseStream();
}

void MySendScreenStreamUP::OnStop() { owner_->OnStop(); }

bool MySendScreenStreamUP::OnStart(ScreenParamType* param, std::int32_t layout) {
  return owner_->OnStart(param, layout);
}

bool MySendScreenStreamUP::OnRequestFullFrame() { return owner_->OnRequestFullFrame(); }

// The owner's answer is returned as it is, so acceptance of new screen parameters is settled in
// the facade.
bool MySendScreenStreamUP::OnRequestChangeScreenParam(ScreenParamType param) {
  return owner_->OnRequestChangeScreenParam(param);
}

void MySendScreenStreamUP::OnDisplayNotification(const std::vector<DisplayRecord>& displays) {
  owner_->OnDisplayNotification(displays);
}

// The frame pointer is passed on as received; nothing here copies or frees it.
void MySendScreenStreamUP::OnThumbnailReceived(const std::string& sourceID, VideoFrame* frame) {
  owner_->OnThumbnailReceived(sourceID, frame);
}

void MySendScreenStreamUP::OnWallpaperReceived(const std::string& displayID, VideoFrame* frame) {
  owner_->OnWallpaperReceived(displayID, frame);
}

void MySendScreenStreamUP::OnSourceNotification(const std::string& sourceID, const std::string& name,
                                                std::int32_t action) {
  owner_->OnSourceNotification(sourceID, name, action);
}

void MySendScreenStreamUP::OnFileAttached(FileMetaData file) { owner_->OnFileAttached(file); }

}  // namespace Lumacast2

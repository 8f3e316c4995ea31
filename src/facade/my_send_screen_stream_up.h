#pragma once
// The unified-protocol send stream with the events the stream facade needs
// passed up to it; the session's pause, resume, disconnect and pointer
// events keep the stream's own handling.
#include "upclient/send_screen_stream_up.h"

namespace Lumacast2 {

class SendScreenStreamAll;

class MySendScreenStreamUP : public SendScreenStreamUP {
 public:
  explicit MySendScreenStreamUP(SendScreenStreamAll* owner) : owner_(owner) {}
  ~MySendScreenStreamUP() override;

  void OnStop() override;
  bool OnStart(ScreenParamType* param, std::int32_t layout) override;
  bool OnRequestFullFrame() override;
  bool OnRequestChangeScreenParam(ScreenParamType param) override;
  bool OnRequestMute(bool) override { return false; }
  void OnDisplayNotification(const std::vector<DisplayRecord>& displays) override;
  void OnThumbnailReceived(const std::string& sourceID, VideoFrame* frame) override;
  void OnWallpaperReceived(const std::string& displayID, VideoFrame* frame) override;
  void OnSourceNotification(const std::string& sourceID, const std::string& name, std::int32_t action) override;
  void OnFileAttached(FileMetaData file) override;

 private:
  SendScreenStreamAll* const owner_;
};

}  // namespace Lumacast2

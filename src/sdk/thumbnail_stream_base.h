#pragma once
// Thumbnails beside a stream (second generation with the unified protocol):
// the video channel also carries them.
#include <cstdint>

#include "sdk/screen_param.h"
#include "sdk/screen_stream_base.h"
#include "sdk/send_screen_stream_base.h"
#include "sdk/video_frame.h"

namespace Lumacast2 {

class ThumbnailStreamBase : public virtual ScreenStreamBase {
 public:
  ThumbnailStreamBase() = default;
  ~ThumbnailStreamBase() override;

  virtual bool IsThumbnailConnected() = 0;
  virtual void OnThumbnailDisconnect() {}
};

class ThumbnailSendStreamBase : public virtual ThumbnailStreamBase,
                                public virtual SendScreenStreamBase {
 public:
  ThumbnailSendStreamBase() = default;
  ~ThumbnailSendStreamBase() override;

  virtual std::int32_t SendThumbnail(VideoFrame* frame) = 0;
  // The receiver asks for thumbnails of this size and codec; 0 accepts.
  virtual std::int32_t OnRequestThumbnail(VideoParamType param) { return 0; }
  virtual void OnStopThumbnail() {}
};

}  // namespace Lumacast2

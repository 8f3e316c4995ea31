#pragma once
// The combined interfaces. SendScreenStreamAllBase is the complete sending
// interface (send, thumbnail send, remote input) that the facade's send
// stream and the second generation's unified-style send stream implement;
// its own operations belong to the unified-protocol generation's moderation,
// thumbnail and attached-file features and default to "not here".
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/moderation_records.h"
#include "sdk/remote_screen_stream_base.h"
#include "sdk/screen_stream_base.h"
#include "sdk/send_screen_stream_base.h"
#include "sdk/thumbnail_stream_base.h"
#include "sdk/video_frame.h"

namespace Lumacast2 {

class ScreenStreamAllBase : public virtual ScreenStreamBase, public virtual ThumbnailStreamBase {
 public:
  ScreenStreamAllBase() = default;
  ~ScreenStreamAllBase() override;
};

class SendScreenStreamAllBase : public virtual SendScreenStreamBase,
                                public virtual ThumbnailSendStreamBase,
                                public virtual RemoteSendScreenStreamBase {
 public:
  SendScreenStreamAllBase() = default;
  ~SendScreenStreamAllBase() override;

  using ThumbnailSendStreamBase::SendThumbnail;

  // Keep the picture's aspect ratio (first generation only).
  virtual void SetAspectRatio(bool keep) {}
  // A JPEG thumbnail of the shared screen for a moderator. Default: -6527011.
  virtual std::int32_t SendThumbnail(std::int32_t width, std::int32_t height, std::uint32_t size,
                                     const std::uint8_t* data);
  // The moderator's displays and the sources on them, in the order received.
  virtual void OnDisplayNotification(const std::vector<DisplayRecord>& displays) {}
  // A source's thumbnail or a display's wallpaper; the frame is valid for
  // the call only (copy it to keep it: the copy shares the release).
  virtual void OnThumbnailReceived(const std::string& sourceID, VideoFrame* frame) {}
  virtual void OnWallpaperReceived(const std::string& displayID, VideoFrame* frame) {}
  // Default: -6527011.
  virtual std::int32_t AddSourceToDisplay(const std::string& sourceID,
                                          const std::string& displayID, std::int32_t positionX,
                                          std::int32_t positionY, bool fullscreen);
  virtual std::int32_t RemoveSourceFromDisplay(const std::string& sourceID,
                                               const std::string& displayID);
  // `action`: 1 share, 2 unshare, 3 disconnect, 0 anything else.
  virtual void OnSourceNotification(const std::string& sourceID, const std::string& name,
                                    std::int32_t action) {}
  // `format` 4 JPEG, 100 PNG; `sourceID` null or empty sets the format of
  // later registrations.
  virtual void SetThumbnailFormat(std::int32_t width, std::int32_t height,
                                  std::int32_t intervalMs, std::int32_t format,
                                  const char* sourceID) {}
  // An owned copy of attached file `fileId` into `bytes`: the byte count,
  // 0 (and `bytes` empty) when there is no such file, or a negative code.
  virtual std::int32_t GetAttachedFile(std::int32_t fileId, std::vector<std::uint8_t>* bytes);
  // The files announced so far into `files`: their count, or a negative code.
  virtual std::int32_t GetAttachedFileList(std::vector<FileMetaData>* files);
  virtual void OnFileAttached(FileMetaData file) {}
  virtual void OnResolutionChanged(std::uint32_t width, std::uint32_t height) {}
};

}  // namespace Lumacast2

#pragma once
// The sending stream that does not depend on the receiver generation. When
// the facade opens it, it creates its generation stream (first generation,
// unified protocol or second generation, each through a thin wrapper that
// points back here), forwards every stream operation to it, and receives
// that stream's events in its own event operations, which the API stream
// object overrides. Operations that only one generation offers answer with
// a line and a fixed result on the others.
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/screen_stream_all_base.h"

namespace Lumacast2 {

class SendScreenStreamAll : public SendScreenStreamAllBase {
 public:
  static constexpr int kInitFailed = -6527004;
  static constexpr int kNotImplemented = -6527011;
  static constexpr int kBusy = -6527007;

  SendScreenStreamAll();
  ~SendScreenStreamAll() override;

  // Creates the generation stream for a protocol type (nothing for an
  // unknown one, the previous stream then stays). 0, or -6527007 when the
  // process-wide stream guard stayed held by another thread.
  std::int32_t CreateGenerationStream(std::int32_t protocolType);
  // The generation stream (null before a successful creation).
  SendScreenStreamBase* GenerationStream() const { return generation_; }

  // ScreenStreamBase
  void SetStreamID(std::int32_t id) override;
  std::int32_t GetStreamID() override;
  std::int32_t Stop(std::int32_t value) override;
  std::int32_t Pause() override;
  std::int32_t Resume() override;
  bool IsVideoConnected() override;
  bool IsAudioConnected() override;
  std::int32_t SendPointerNotification(PointerParamType pointer) override;
  void CloseStream() override;

  // SendScreenStreamBase
  std::int32_t SetRetransmit(bool enable) override;
  std::int32_t Start(ScreenParamType* param, std::int32_t layout) override;
  std::int32_t ChangeLayout(std::int32_t layout) override;
  std::int32_t NotifyScreenParamChanged(ScreenParamType param) override;
  std::int32_t VolumeNotification(std::int32_t volume) override;
  std::int32_t SendVideo(VideoFrame* frame, std::int32_t latencyBuffer, std::int32_t waitMs) override;
  std::int32_t GetSendVideoQueueUsed() override;
  bool WaitSendVideoQueue(std::int32_t latencyBuffer, std::int32_t waitMs) override;
  std::int32_t SendAudio(AudioFrame* frame) override;

  // Thumbnails (second generation) and remote input
  bool IsThumbnailConnected() override;
  std::int32_t SendThumbnail(VideoFrame* frame) override;
  std::int32_t KeyboardLEDNotification(bool numLock, bool capsLock, bool scrollLock) override;

  // Generation-specific operations
  void SetAspectRatio(bool keep) override;
  std::int32_t SendThumbnail(std::int32_t width, std::int32_t height, std::uint32_t size,
                             const std::uint8_t* data) override;
  std::int32_t AddSourceToDisplay(const std::string& sourceID, const std::string& displayID,
                                  std::int32_t positionX, std::int32_t positionY, bool fullscreen) override;
  std::int32_t RemoveSourceFromDisplay(const std::string& sourceID, const std::string& displayID) override;
  void SetThumbnailFormat(std::int32_t width, std::int32_t height, std::int32_t intervalMs,
                          std::int32_t format, const char* sourceID) override;
  std::int32_t GetAttachedFile(std::int32_t fileId, std::vector<std::uint8_t>* bytes) override;
  std::int32_t GetAttachedFileList(std::vector<FileMetaData>* files) override;

  // Events: the defaults answer by themselves; the API object overrides them.
  bool OnStart(ScreenParamType* param, std::int32_t layout) override { return false; }
  bool OnRequestFullFrame() override { return false; }
  // The receiver's new screen size becomes a resolution change.
  bool OnRequestChangeScreenParam(ScreenParamType param) override;
  bool OnRequestMute(bool mute) override { return false; }
  bool OnPeerGenderChanged() override { return false; }
  std::int32_t OnRequestThumbnail(VideoParamType param) override { return 0; }

 private:
  // Forwarding with the generation stream's result made 0 on success and its
  // error record taken over on failure; -6527004 without a stream.
  template <class Call>
  std::int32_t Checked(Call&& call);
  // The generation stream's result as it is; -6527004 without a stream.
  template <class Call>
  std::int32_t Value(Call&& call);
  std::int32_t NoStream();
  // The generation stream when it is the unified protocol's, else null.
  SendScreenStreamAllBase* UnifiedGeneration() const;
  // The unified-protocol send stream, or null (with the "not supported" line).
  SendScreenStreamAllBase* UnifiedStream(const char* operation);

  SendScreenStreamBase* generation_ = nullptr;
};

}  // namespace Lumacast2

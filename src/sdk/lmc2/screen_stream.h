#pragma once
// One second-generation stream: a video and an audio channel of its own,
// linked to the command client that opened it. Requests that need the
// receiver's agreement go through that client under the stream id.
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "sdk/lmc2/audio_stream.h"
#include "sdk/lmc2/client_base.h"
#include "sdk/lmc2/client_stream_link.h"
#include "sdk/lmc2/video_stream.h"

namespace Lumacast2 {

class ScreenStream : public virtual ClientStreamLink {
 public:
  enum State : std::int32_t { kStopped = 0, kStarted = 1, kPaused = 2, kClosed = 200 };

  ScreenStream();
  ~ScreenStream() override;

  bool AreChannelsStopped() override;
  virtual std::int32_t GetState();
  void OnKeyboardLEDStateNotification(std::uint8_t numLock, std::uint8_t capsLock,
                                      std::uint8_t scrollLock) override;
  void OnTouchNotification(std::int32_t touchState, std::int32_t id, std::int32_t x,
                           std::int32_t y) override;
  void OnKeyboardNotification(std::uint16_t scanCode, std::int32_t keyState, std::uint8_t shift,
                              std::uint8_t ctrl, std::uint8_t alt) override;
  void OnKeyboardStringNotification(const std::string& text) override;
  void OnMouseNotification(std::int32_t x, std::int32_t y, std::uint8_t button1,
                           std::uint8_t button2, std::uint8_t button3,
                           std::int32_t wheel) override;
  void OnABSMouseNotification(std::int32_t x, std::int32_t y) override;
  void SetClientBase(ClientBase* client) override;

  void SetLog(Logger* log) override;
  bool IsVideoConnected() override;
  bool IsAudioConnected() override;
  std::int32_t SendPointerNotification(PointerParamType pointer) override;
  void CloseStream() override;
  void OnStop() override;
  void OnPause() override;
  void OnResume() override;
  void OnDisconnect() override;
  void OnVideoDisconnect() override;
  void OnAudioDisconnect() override;
  void OnPointerNotification(PointerParamType pointer) override;

  // After both channel handshakes: 200 becomes 0 when a channel is up.
  void UpdateStateAfterOpen();
  VideoStream& VideoChannel() { return *video_; }
  AudioStream& AudioChannel() { return *audio_; }

 protected:
  // Runs a request through the attached client and takes over its error
  // record; without a client, 0 (the state change is the caller's).
  template <class Call>
  std::int32_t ClientRequest(Call&& call, bool* attached = nullptr) {
    const bool reached = WithClient([&](ClientBase& client) {
      call(client);
      CopyError(client);
    });
    if (attached) *attached = reached;
    if (!reached) {
      SetError(0);
      return 0;
    }
    return GetErrorCode();
  }
  // Runs use(client) while the attached client cannot go away; false (and
  // nothing run) without one.
  template <class Use>
  bool WithClient(Use&& use) {
    std::shared_ptr<ClientLink> link;
    {
      std::shared_lock<std::shared_mutex> guard(clientLock_);
      link = link_;
    }
    if (!link) return false;
    std::shared_lock<std::shared_mutex> guard(link->lock);
    if (!link->client) return false;
    use(*link->client);
    return true;
  }
  void SetState(std::int32_t state);
  std::int32_t FromChannel(KTErrorHandler& channel) {
    CopyError(channel);
    return GetErrorCode();
  }
  // Leaves the client (waiting for its handlers that use this stream) and
  // stops both channels' threads; every concrete stream's destructor calls
  // it first, so no thread calls into a stream being destroyed.
  void ShutdownChannels();
  bool HasClient();

  std::unique_ptr<VideoStream> video_;
  std::unique_ptr<AudioStream> audio_;
  std::shared_mutex clientLock_;  // guards link_ (the pointer)
  std::shared_ptr<ClientLink> link_;
  std::mutex stateLock_;
  std::int32_t state_ = kClosed;
  std::recursive_mutex disconnectLock_;
};

}  // namespace Lumacast2

#pragma once
// The send stream the engine holds: a QObject and a stream facade in one.
// The facade part forwards every stream operation to the connected
// generation's stream; this class keeps what the engine reads (status, the
// parameters of the last start, the receiver's screen size, the aspect and
// mute flags) and turns each stream callback into a Qt signal, emitted on
// the SDK thread that raised the callback.
//
// Status: 1 stopped, 2 started or resumed, 3 paused, 200 not started,
// closed or disconnected.
#include <QObject>
#include <QSize>
#include <atomic>
#include <string>

#include "facade/api/api_types.h"
#include "facade/send_screen_stream_all.h"

namespace Lumacast2 {

class SendScreenStreamAPI : public QObject, public SendScreenStreamAll {
  Q_OBJECT

 public:
  enum Status : int { kStopped = 1, kStarted = 2, kPaused = 3, kNotStarted = 200 };

  SendScreenStreamAPI();
  ~SendScreenStreamAPI() override;

  int status() const { return status_.load(); }
  int width() const { return width_.load(); }
  int height() const { return height_.load(); }
  void setSize(int width, int height);
  int codec() const { return codec_.load(); }
  int sampleRate() const { return sampleRate_.load(); }
  int channels() const { return channels_.load(); }
  int bitsPerSample() const { return bitsPerSample_.load(); }
  int audioCodec() const { return audioCodec_.load(); }
  // Stores what StartSend started with.
  void setStarted(const ScreenParamType& param);
  int streamId() const { return streamId_.load(); }
  bool keepAspectRatio() const { return keepAspect_.load(); }
  bool mutedByReceiver() const { return mutedByReceiver_.load(); }
  // The receiver's screen size as last reported; (-1, -1) before that.
  QSize boundary() const { return QSize(boundaryWidth_.load(), boundaryHeight_.load()); }

  // ScreenStreamBase
  void SetStreamID(std::int32_t id) override;
  std::int32_t Stop(std::int32_t timeoutMs) override;
  std::int32_t Pause() override;
  std::int32_t Resume() override;
  void CloseStream() override;
  // SendScreenStreamBase
  std::int32_t Start(ScreenParamType* param, std::int32_t layout) override;
  // SendScreenStreamAll
  void SetAspectRatio(bool keep) override;

  // Callbacks from the generation stream (SDK threads).
  bool OnStart(ScreenParamType* param, std::int32_t layout) override;
  void OnStop() override;
  void OnPause() override;
  void OnResume() override;
  void OnDisconnect() override;
  void OnVideoDisconnect() override;
  void OnAudioDisconnect() override;
  void OnPointerNotification(PointerParamType pointer) override;
  bool OnRequestFullFrame() override;
  bool OnRequestChangeScreenParam(ScreenParamType param) override;
  bool OnRequestMute(bool mute) override;
  bool OnPeerGenderChanged() override;
  void OnResolutionChanged(std::uint32_t width, std::uint32_t height) override;
  void OnThumbnailDisconnect() override;
  std::int32_t OnRequestThumbnail(VideoParamType param) override;
  void OnStopThumbnail() override;
  void OnTouchNotification(TouchNotificationParams params) override;
  void OnKeyboardNotification(KeybordNotificationParams params) override;
  void OnKeyboardStringNotification(const std::string& stringCode) override;
  void OnMouseNotification(MouseNotificationParams params) override;
  void OnABSMouseNotification(std::int32_t x, std::int32_t y) override;

 signals:
  bool sgOnStart(int nStreamID, Lumacast2::ScreenParamType* pScreenParam,
                 Lumacast2::LayoutActionTypeEnum nLayoutAction);
  void sgOnStop(int nStreamID);
  void sgOnPause(int nStreamID);
  void sgOnResume(int nStreamID);
  void sgOnResolutionChanged(int nStreamID, uint nWidth, uint nHeight);
  bool sgOnRequestChangeScreenParam(int nStreamID, Lumacast2::ScreenParamType ScreenParam);
  bool sgOnRequestMute(int nStreamID, bool bMute);
  bool sgOnRequestFullFrame(int nStreamID);
  void sgOnDisconnect(int nStreamID);
  void sgOnVideoDisconnect(int nStreamID);
  void sgOnAudioDisconnect(int nStreamID);
  void sgOnPointerNotification(int nStreamID, Lumacast2::PointerParamType PointerParam);
  void sgOnTouchNotification(int nStreamID, Lumacast2::TouchNotificationParams params);
  void sgOnKeyboardNotification(int nStreamID, Lumacast2::KeybordNotificationParams params);
  void sgOnKeyboardStringNotification(int nStreamID, std::string stringCode);
  void sgOnMouseNotification(int nStreamID, Lumacast2::MouseNotificationParams params);
  void sgOnABSMouseNotification(int nStreamID, int x, int y);
  int sgOnRequestThumbnail(int nStreamID, Lumacast2::VideoParamType ThumbnailParam);
  void sgOnStopThumbnail(int nStreamID);
  void sgOnThumbnailDisconnect(int nStreamID);
  bool sgOnPeerGenderChanged(int nStreamID);

 private:
  void setBoundary(int width, int height);

  std::atomic<int> status_{kNotStarted};
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
  std::atomic<int> codec_{0};
  std::atomic<int> sampleRate_{0};
  std::atomic<int> channels_{0};
  std::atomic<int> bitsPerSample_{0};
  std::atomic<int> audioCodec_{0};
  std::atomic<int> streamId_{0};
  std::atomic<bool> keepAspect_{true};
  std::atomic<bool> mutedByReceiver_{false};
  std::atomic<int> boundaryWidth_{-1};
  std::atomic<int> boundaryHeight_{-1};
};

}  // namespace Lumacast2

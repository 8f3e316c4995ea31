#pragma once
// The object through which the client engine drives one receiver connection:
// a QObject and the generation facade in one. The engine sets the sender
// property, connects, logs in and moderates through the facade's operations,
// and works with screen streams through the operations added here. Streams
// opened here are kept under the caller's stream id; most stream operations
// are refused until a login succeeded. The facade's callbacks and the send
// streams' callbacks become Qt signals, emitted on the SDK thread that raised
// them (the engine connects them directly).
//
// Concurrency: the engine calls from its GUI, pool, encode and send threads
// while the SDK's threads deliver callbacks and a lost connection closes the
// streams. A stream is looked up under a short read lock and held by shared
// ownership for the call, so a Disconnect on another thread never deletes a
// stream under a running SendVideo; streams are closed, and signals emitted,
// with no lock held, so a directly connected slot may call back in.
#include <QObject>
#include <QSize>
#include <atomic>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

#include "facade/api/api_types.h"
#include "facade/api/recv_screen_stream_api.h"
#include "facade/api/send_screen_stream_api.h"
#include "facade/lumacast2_client_all.h"
#include "foundation/logger.h"

namespace Lumacast2 {

class Lumacast2ClientAPI : public QObject, public Lumacast2ClientAll {
  Q_OBJECT

 public:
  Lumacast2ClientAPI();
  ~Lumacast2ClientAPI() override;

  virtual int OpenSendStream(int streamId, bool audio, bool video);
  virtual int OpenRecvStream(int streamId, bool audio, bool video);
  virtual int StartSend(int streamId, int width, int height, int layout, int codec);
  virtual int StartSend(int streamId, int width, int height, int codec);
  virtual int Pause(int streamId);
  virtual int Resume(int streamId);
  virtual int StopSend(int streamId);
  virtual int StartRecv(int streamId, int* width, int* height, int codec);
  virtual int StopRecv(int streamId);
  virtual int changeLayout(int streamId, int layout);
  virtual int RequestFullFrame(int streamId);
  virtual bool IsReadyToRecvVideo(int streamId);
  virtual int RecvVideo(int streamId, VideoFrame* frame);
  virtual int SendPointerNotification(int streamId, PointerParamType pointer);
  virtual int SendVideo(int streamId, VideoFrame* frame, int latencyBuffer, int timeoutMs);
  virtual int SendAudio(int streamId, AudioFrame* frame);
  virtual int SendThumbnail(int streamId, VideoFrame* frame);
  using Lumacast2ClientAll::SendThumbnail;
  virtual int CloseSendStream(int streamId);
  virtual int CloseRecvStream(int streamId);
  virtual int GetSendVideoQueueUsed(int streamId);
  virtual bool WaitSendVideoQueue(int streamId, int limit, int timeoutMs);
  virtual bool isLoggedIn();
  virtual int getSendStreamStatus(int streamId);
  virtual int getRecvStreamStatus(int streamId);
  virtual int setWebSlide(int streamId, bool on);
  virtual bool isMuteByReceiver(int streamId);
  virtual QSize calcPreferredSizeByStream(int streamId, int width, int height);
  virtual QSize getScaleSize(int sourceWidth, int sourceHeight, int boundaryWidth, int boundaryHeight);
  virtual void setKeepAspectRatio(int streamId, bool keep);
  // Opens the receiver-SDK log once and hands it to the facade: 1 when
  // opened, 0 when it was open already or could not be opened.
  virtual int SetLog(const char* path, int level, bool append);
  using Lumacast2ClientAll::SetLog;

  // The facade's operations and callbacks that this object extends.
  std::int32_t Login(const char* userName, const char* loginCode) override;
  void Disconnect() override;
  void OnConnectClose() override;
  void OnForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                        std::string& reply) override;
  using Lumacast2ClientAll::OnModerationStateChanged;
  void OnModerationStateChanged(ModerationState state, ModeratorInformation moderator) override;
  void OnModerationStreamStatusChanged(ModerationStreamStatus status) override;
  void OnModerationThumbnail(std::int32_t globalStreamId, VideoFrame frame) override;
  void OnModerationClientLoggedIn(ModerationClientInformation client) override;
  void OnModerationClientLoggedOut(std::int32_t clientId) override;
  void OnModerationStartResult(std::int32_t errorCode, std::int32_t clientId) override;
  void OnThumbnailRegistered(bool registered, std::int32_t width, std::int32_t height,
                             std::int32_t intervalMs) override;

  // The sound format StartSend announces to a receiver of this generation
  // (22050 Hz mono towards the unified protocol, 44100 Hz stereo otherwise,
  // 16-bit PCM). The capture layer is asked for exactly this format, so what
  // is announced is what is delivered.
  static AudioParamType AnnouncedAudioParam(int generation);

  // The thumbnail rate for a receiver's interval in milliseconds: up to a
  // second, whole frames per second (at most 255); above, one frame every
  // whole number of seconds (at most 255); 0 or less means one per second.
  static void ThumbnailRate(std::int64_t intervalMs, std::uint8_t* fpsNum, std::uint8_t* fpsDen);

 signals:
  void sgOnConnectClose();
  void sgOnForwardMessage(int nRecipientID, size_t nSize, const char* sSendMessage,
                          std::string& strReplyMessage);
  bool sgOnSenderStart(int nStreamID, Lumacast2::ScreenParamType* pScreenParam,
                       Lumacast2::LayoutActionTypeEnum nLayoutAction);
  void sgOnSenderStop(int nStreamID);
  void sgOnSenderPause(int nStreamID);
  void sgOnSenderResume(int nStreamID);
  void sgOnSenderResolutionChanged(int nStreamID, uint nWidth, uint nHeight);
  bool sgOnSenderRequestChangeScreenParam(int nStreamID, Lumacast2::ScreenParamType ScreenParam);
  bool sgOnSenderRequestMute(int nStreamID, bool bMute);
  bool sgOnSenderRequestFullFrame(int nStreamID);
  void sgOnSenderDisconnect(int nStreamID);
  void sgOnSenderVideoDisconnect(int nStreamID);
  void sgOnSenderAudioDisconnect(int nStreamID);
  void sgOnSenderPointerNotification(int nStreamID, Lumacast2::PointerParamType PointerParam);
  void sgOnSenderTouchNotification(int nStreamID, Lumacast2::TouchNotificationParams params);
  void sgOnSenderKeyboardNotification(int nStreamID, Lumacast2::KeybordNotificationParams params);
  void sgOnSenderKeyboardStringNotification(int nStreamID, std::string stringCode);
  void sgOnSenderMouseNotification(int nStreamID, Lumacast2::MouseNotificationParams params);
  void sgOnSenderABSMouseNotification(int nStreamID, int x, int y);
  int sgOnSenderRequestThumbnail(int nStreamID, Lumacast2::VideoParamType ThumbnailParam);
  void sgOnSenderStopThumbnail(int nStreamID);
  void sgOnSenderThumbnailDisconnect(int nStreamID);
  bool sgOnSenderPeerGenderChanged(int nStreamID);
  void sgOnModerationStartResult(int nErrorCode, int nClientID);
  void sgOnModerationStreamStatusChanged(Lumacast2::ModerationStreamStatus newStreamStatus);
  void sgOnModerationThumbnail(int nGlobalStreamID, Lumacast2::VideoFrame thumbnail);
  void sgOnModerationClientLoggedIn(Lumacast2::ModerationClientInformation info);
  void sgOnModerationClientLoggedOut(int nClientID);
  void sgOnModerationStateChanged(Lumacast2::ModerationState nModerationState,
                                  Lumacast2::ModeratorInformation moderatorInfo);

 private:
  using SendPtr = std::shared_ptr<SendScreenStreamAPI>;
  using RecvPtr = std::shared_ptr<RecvScreenStreamAPI>;

  bool LoginChecked(const char* operation);
  SendPtr FindSend(int streamId);
  RecvPtr FindRecv(int streamId);
  // The lookup with the operation's own line for a missing id.
  SendPtr SendStream(const char* operation, int streamId);
  RecvPtr RecvStream(const char* operation, int streamId);
  // The lookup shared by several operations, with its own line.
  SendPtr SharedSendStream(int streamId);
  void ConnectRelays(SendScreenStreamAPI* stream);
  // Closes and drops every stream (Disconnect, destruction).
  void CloseAllStreams(const char* closeSend, const char* deleteSend, const char* closeRecv,
                       const char* deleteRecv);

  std::shared_mutex mapLock_;
  std::map<int, SendPtr> sendStreams_;
  std::map<int, RecvPtr> recvStreams_;
  std::atomic<bool> loggedIn_{false};
  std::mutex sdkLogLock_;
  Logger sdkLog_;
};

}  // namespace Lumacast2

/*
 * Fronts the SDK client with calls that name a stream by its integer id. Two maps, one for sending
 * and one for receiving, share a reader-writer lock; a call copies the shared pointer out under it
 * and uses the stream after letting go, so a stream closed meanwhile lives until that call
 * returns. Login sets the atomic flag that the opening, starting and sending calls check first; a
 * stream must be opened before it is started, and closing it takes it out of its map. What send
 * streams and the SDK client report goes out as Qt signals, emitted without that lock.
 */
#include "facade/api/lumacast2_client_api.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "facade/api/app_log.h"

namespace Lumacast2 {

namespace {

// Waits in milliseconds, handed to the stream calls as they are.
constexpr int kStopWaitMs = 10000;
constexpr int kFullFrameWaitMs = 10000;
constexpr int kRecvVideoReadyMs = 2;
constexpr int kRecvVideoWaitMs = 2500;
constexpr int kDefaultLayout = LAYOUT_ACTION_AUTO;
// A receiver family whose first-generation image sizes must be multiples of 4.
constexpr std::uint32_t kAlignedProductId = 16;
// Both ids have to match before calcPreferredSizeByStream rounds; the product number alone is not
// enough.
constexpr std::uint32_t kAlignedVendorId = 0x200000E0;

}  // namespace

void RegisterApiMetaTypes() {
  static std::once_flag once;
  // A second caller waits until the first has finished, so no constructor returns before the types
  // are known.
  std::call_once(once, [] {
    // Registered under the qualified name, the text by which Qt finds a type when a queued
    // connection has to copy an argument.
    qRegisterMetaType<ScreenParamType>("Lumacast2::ScreenParamType");
    qRegisterMetaType<ScreenParamType*>("Lumacast2::ScreenParamType*");
    qRegisterMetaType<VideoParamType>("Lumacast2::VideoParamType");
    qRegisterMetaType<PointerParamType>("Lumacast2::PointerParamType");
    qRegisterMetaType<TouchNotificationParams>("Lumacast2::TouchNotificationParams");
    qRegisterMetaType<KeybordNotificationParams>("Lumacast2::KeybordNotificationParams");
    qRegisterMetaType<MouseNotificationParams>("Lumacast2::MouseNotificationParams");
    qRegisterMetaType<ModerationStreamStatus>("Lumacast2::ModerationStreamStatus");
    qRegisterMetaType<ModerationClientInformation>("Lumacast2::ModerationClientInformation");
    qRegisterMetaType<ModeratorInformation>("Lumacast2::ModeratorInformation");
    qRegisterMetaType<ModerationState>("Lumacast2::ModerationState");
    qRegisterMetaType<LayoutActionTypeEnum>("Lumacast2::LayoutActionTypeEnum");
    qRegisterMetaType<VideoFrame>("Lumacast2::VideoFrame");
    qRegisterMetaType<std::string>("std::string");
  });
}

Lumacast2ClientAPI::Lumacast2ClientAPI() { RegisterApiMetaTypes(); }

Lumacast2ClientAPI::~Lumacast2ClientAPI() {
  // Cleared first, so that calls which check the login are refused while the streams close.
  loggedIn_.store(false);
  // Streams still held are closed and freed here rather than left behind,
  // and the generation client goes before the SDK log it writes to.
  CloseAllStreams(nullptr, nullptr, nullptr, nullptr);
  ReleaseClients();
}

// The name only goes into the log line. The flag may drop right after the test; a caller then
// still works on the stream pointer it obtains.
bool Lumacast2ClientAPI::LoginChecked(const char* operation) {
  if (loggedIn_.load()) return true;
  ApiLog() << "Lumacast2ClientAPI::" << operation << ": isLoggedIn false";
  return false;
}

// Hands out a shared owner instead of a bare pointer: CloseSendStream may erase the entry on
// another thread as soon as the lock is released, and the copy keeps the stream alive until the
// caller is done. Null means that the id is not open for sending. The shared lock lets lookups run
// side by side.
Lumacast2ClientAPI::SendPtr Lumacast2ClientAPI::FindSend(int streamId) {
  std::shared_lock<std::shared_mutex> guard(mapLock_);
  auto it = sendStreams_.find(streamId);
  return it == sendStreams_.end() ? nullptr : it->second;
}

// Each direction has its own map, so one id may be open for sending and for receiving at once.
Lumacast2ClientAPI::RecvPtr Lumacast2ClientAPI::FindRecv(int streamId) {
  std::shared_lock<std::shared_mutex> guard(mapLock_);
  auto it = recvStreams_.find(streamId);
  return it == recvStreams_.end() ? nullptr : it->second;
}

Lumacast2ClientAPI::SendPtr Lumacast2ClientAPI::SendStream(const char* operation, int streamId) {
  SendPtr stream = FindSend(streamId);
  if (!stream) ApiLog() << "Lumacast2ClientAPI::" << operation << ": can't find stream " << streamId;
  return stream;
}

Lumacast2ClientAPI::RecvPtr Lumacast2ClientAPI::RecvStream(const char* operation, int streamId) {
  RecvPtr stream = FindRecv(streamId);
  if (!stream) ApiLog() << "Lumacast2ClientAPI::" << operation << ": can't find stream " << streamId;
  return stream;
}

// Same lookup as SendStream, with a fixed log text in place of the operation's name.
Lumacast2ClientAPI::SendPtr Lumacast2ClientAPI::SharedSendStream(int streamId) {
  SendPtr stream = FindSend(streamId);
  if (!stream) ApiLog() << "Lumacast2ClientAPI::getSendStream can't find stream :" << streamId;
  return stream;
}

// Signal is tied to signal, so listeners connect to this object once instead of to each stream. Qt
// drops the connections when either object is destroyed, hence closing a stream needs no
// disconnect.
void Lumacast2ClientAPI::ConnectRelays(SendScreenStreamAPI* s) {
  // Direct connections make the relay part of the stream's own emit, on whichever thread the
  // stream reports from; queued ones would arrive later, through the event loop of this object's
  // thread.
  const auto direct = Qt::DirectConnection;
  using S = SendScreenStreamAPI;
  using A = Lumacast2ClientAPI;
  connect(s, &S::sgOnStart, this, &A::sgOnSenderStart, direct);
  connect(s, &S::sgOnStop, this, &A::sgOnSenderStop, direct);
  connect(s, &S::sgOnPause, this, &A::sgOnSenderPause, direct);
  connect(s, &S::sgOnResume, this, &A::sgOnSenderResume, direct);
  connect(s, &S::sgOnResolutionChanged, this, &A::sgOnSenderResolutionChanged, direct);
  connect(s, &S::sgOnRequestChangeScreenParam, this, &A::sgOnSenderRequestChangeScreenParam, direct);
  connect(s, &S::sgOnRequestMute, this, &A::sgOnSenderRequestMute, direct);
  connect(s, &S::sgOnRequestFullFrame, this, &A::sgOnSenderRequestFullFrame, direct);
  connect(s, &S::sgOnDisconnect, this, &A::sgOnSenderDisconnect, direct);
  connect(s, &S::sgOnVideoDisconnect, this, &A::sgOnSenderVideoDisconnect, direct);
  connect(s, &S::sgOnAudioDisconnect, this, &A::sgOnSenderAudioDisconnect, direct);
  connect(s, &S::sgOnPointerNotification, this, &A::sgOnSenderPointerNotification, direct);
  connect(s, &S::sgOnTouchNotification, this, &A::sgOnSenderTouchNotification, direct);
  connect(s, &S::sgOnKeyboardNotification, this, &A::sgOnSenderKeyboardNotification, direct);
  connect(s, &S::sgOnKeyboardStringNotification, this, &A::sgOnSenderKeyboardStringNotification, direct);
  connect(s, &S::sgOnMouseNotification, this, &A::sgOnSenderMouseNotification, direct);
  connect(s, &S::sgOnABSMouseNotification, this, &A::sgOnSenderABSMouseNotification, direct);
  connect(s, &S::sgOnRequestThumbnail, this, &A::sgOnSenderRequestThumbnail, direct);
  connect(s, &S::sgOnStopThumbnail, this, &A::sgOnSenderStopThumbnail, direct);
  connect(s, &S::sgOnThumbnailDisconnect, this, &A::sgOnSenderThumbnailDisconnect, direct);
  connect(s, &S::sgOnPeerGenderChanged, this, &A::sgOnSenderPeerGenderChanged, direct);
}

// Opens first and publishes afterwards: the stream enters the map only when OpenStream succeeded,
// so the other calls cannot find one that failed to open. Returns OpenStream's result, or -1
// without a login, for an id in use and for a failed opening.
int Lumacast2ClientAPI::OpenSendStream(int streamId, bool audio, bool video) {
  ApiLog() << "Lumacast2::Lumacast2ClientAPI::OpenSendStream";
  ApiLog() << "Lumacast2ClientAPI::Open send stream " << streamId;
  if (!LoginChecked("OpenSendStream")) return -1;
  // Spares the opening when the id is plainly in use. Two threads can both pass here with the same
  // id; the emplace below decides between them.
  if (FindSend(streamId)) {
    ApiLog() << "Lumacast2ClientAPI::OpenSendStream: stream " << streamId << "has existed.";
    return -1;
  }
  // A stream whose opening fails is freed as soon as this reference goes.
  auto stream = std::make_shared<SendScreenStreamAPI>();
  // The receiver may speak to the stream as soon as it is open (a start
  // right after the announcement): its id and relays are in place before,
  // or what it says would go nowhere (and a start be refused).
  stream->SetStreamID(streamId);
  ConnectRelays(stream.get());
  const int result = OpenStream(static_cast<SendScreenStreamAll*>(stream.get()), streamId, audio, video);
  if (result < 0) {
    ApiLog() << "Lumacast2ClientAPI::OpenSendStream: stream " << streamId << " failed ret: " << result;
    return -1;
  }
  {
    std::unique_lock<std::shared_mutex> guard(mapLock_);
    // emplace leaves an existing entry alone and reports false. If two threads open id 3, the
    // later one closes its own stream and the earlier one stays in the map.
    if (!sendStreams_.emplace(streamId, stream).second) {
      // Released before closing, because a callback of the stream may look up an id, and this lock
      // cannot be taken twice by one thread.
      guard.unlock();
      ApiLog() << "Lumacast2ClientAPI::OpenSendStream: stream " << streamId << "has existed.";
      stream->CloseStream();
      return -1;
    }
  }
  ApiLog() << "Lumacast2ClientAPI::Open send stream " << streamId << " done ret: " << result;
  return result;
}

// Same order as OpenSendStream, but no relays are connected: signals of a receiving stream are not
// passed on here.
int Lumacast2ClientAPI::OpenRecvStream(int streamId, bool audio, bool video) {
  ApiLog() << "Lumacast2ClientAPI::Open recv stream " << streamId;
  if (!LoginChecked("OpenRecvStream")) return -1;
  if (FindRecv(streamId)) {
    ApiLog() << "Lumacast2ClientAPI::OpenRecvStream: stream " << streamId << "has existed.";
    return -1;
  }
  auto stream = std::make_shared<RecvScreenStreamAPI>();
  const int result = OpenStream(static_cast<RecvScreenStreamAll*>(stream.get()), streamId, audio, video);
  if (result < 0) {
    ApiLog() << "Lumacast2ClientAPI::OpenRecvStream: stream " << streamId << " failed ret: " << result;
    return -1;
  }
  {
    std::unique_lock<std::shared_mutex> guard(mapLock_);
    // The loser of a race for one id closes the stream it has just opened, again after unlocking.
    if (!recvStreams_.emplace(streamId, stream).second) {
      guard.unlock();
      ApiLog() << "Lumacast2ClientAPI::OpenRecvStream: stream " << streamId << "has existed.";
      stream->CloseStream();
      return -1;
    }
  }
  ApiLog() << "Lumacast2ClientAPI::Open recv stream " << streamId << " done ret: " << result;
  return result;
}

// With four arguments the fourth is the codec, with five it is the layout, so adding an argument
// to a call shifts the meaning of the one before it.
int Lumacast2ClientAPI::StartSend(int streamId, int width, int height, int codec) {
  return StartSend(streamId, width, height, kDefaultLayout, codec);
}

// Starts a stream or adapts one that already runs. Take one started at 1920 x 1080 and asked for
// the same codec: 1920 x 1080 again returns 0 at once, whereas 1280 x 720 only sets the preferred
// size on PROTOCOL_TYPE_LMCV1 and announces changed parameters on the other generations.
int Lumacast2ClientAPI::StartSend(int streamId, int width, int height, int layout, int codec) {
  if (!LoginChecked("StartSend")) return -1;
  SendPtr stream = SendStream("StartSend", streamId);
  if (!stream) return -1;
  const int status = stream->status();
  ApiLog() << "Lumacast2ClientAPI::StartSend: current size: " << stream->width() << ", " << stream->height()
           << " assigned size: " << width << ", " << height;
  const int generation = GetProtocolType();
  if (status == SendScreenStreamAPI::kStarted) {
    if (codec == stream->codec()) {
      if (width == stream->width() && height == stream->height()) {
        ApiLog() << "Lumacast2ClientAPI::StartSend: ignore the operation for stream " << streamId;
        return 0;
      }
      // A new size does not restart this generation: neither Start nor NotifyScreenParamChanged is
      // called. The request passes through calcPreferredSizeByStream, so the size set may differ
      // from the one asked for.
      if (generation == PROTOCOL_TYPE_LMCV1) {
        const QSize preferred = calcPreferredSizeByStream(streamId, width, height);
        stream->setSize(preferred.width(), preferred.height());
        ApiLog() << "Lumacast2ClientAPI::StartSend: ignore start again when started by V1 device";
        return 0;
      }
    } else {
      ApiLog() << "Lumacast2ClientAPI::StartSend: stop stream " << streamId;
      stream->Stop(kStopWaitMs);
    }
  }

  ScreenParamType param = DefaultScreenParam();
  // Sound and picture are both asked for, whatever the stream was opened with.
  param.bAudio = true;
  param.bVideo = true;
  // The record holds each side in 16 bits, so width and height must lie within 0 to 65535.
  param.VideoParam.usWidth = static_cast<std::uint16_t>(width);
  param.VideoParam.usHeight = static_cast<std::uint16_t>(height);
  param.VideoParam.VideoCodec = static_cast<std::uint32_t>(codec);
  param.AudioParam = AnnouncedAudioParam(generation);

  int result;
  // A paused stream goes through Start again on this generation; on the others it takes the next
  // branch and gets NotifyScreenParamChanged.
  if (generation == PROTOCOL_TYPE_LMCV1) {
    result = stream->Start(&param, layout);
    if (result < 0) {
      ApiLog() << "Lumacast2ClientAPI::StartSend: start stream " << streamId << "ret: " << result;
      return result;
    }
  } else if (status == SendScreenStreamAPI::kStarted || status == SendScreenStreamAPI::kPaused) {
    ApiLog() << "Lumacast2ClientAPI::StartSend: notify stream " << streamId << " parameters changed";
    result = stream->NotifyScreenParamChanged(param);
    if (result < 0) {
      ApiLog() << "Lumacast2ClientAPI::StartSend: notify stream " << streamId << " parameters changed ret: " << result;
      // Flattened to -1, while a failure of Start reaches the caller with its own value.
      return -1;
    }
  } else {
    ApiLog() << "Lumacast2ClientAPI::StartSend: start stream " << streamId;
    result = stream->Start(&param, layout);
    if (result < 0) {
      ApiLog() << "Lumacast2ClientAPI::StartSend: start stream " << streamId << " / ret: " << result;
      return result;
    }
  }
  // The size asked for, not what the stream layer may have written back.
  param.VideoParam.usWidth = static_cast<std::uint16_t>(width);
  param.VideoParam.usHeight = static_cast<std::uint16_t>(height);
  // Reached only after success, so a refused start or notification is not recorded as started.
  stream->setStarted(param);
  ApiLog() << "Lumacast2ClientAPI::StartSend: done ret: " << result;
  return result;
}

// The result is the stream's own; -1 also stands for a missing login or an unknown id.
int Lumacast2ClientAPI::Pause(int streamId) {
  ApiLog() << "Lumacast2ClientAPI::Pause send stream " << streamId;
  if (!LoginChecked("Pause")) return -1;
  SendPtr stream = SharedSendStream(streamId);
  if (!stream) return -1;
  return stream->Pause();
}

int Lumacast2ClientAPI::Resume(int streamId) {
  ApiLog() << "Lumacast2ClientAPI::Resume send stream " << streamId;
  if (!LoginChecked("Resume")) return -1;
  SendPtr stream = SharedSendStream(streamId);
  if (!stream) return -1;
  return stream->Resume();
}

// Gives 0 once the stream was found, whatever comes of Stop. The stream stays in its map, where
// StartSend can find it again; CloseSendStream is what removes it.
int Lumacast2ClientAPI::StopSend(int streamId) {
  ApiLog() << "Lumacast2ClientAPI::Stop send stream " << streamId;
  if (!LoginChecked("StopSend")) return -1;
  SendPtr stream = SendStream("StopSend", streamId);
  if (!stream) return -1;
  stream->Stop(kStopWaitMs);
  return 0;
}

// Both sizes go in as a wish and come out as Start left them in the parameters, after a failure
// too. A null pointer counts as 0 on the way in and is skipped on the way out. The unnamed last
// argument has no effect: the codec asked for is H.264.
int Lumacast2ClientAPI::StartRecv(int streamId, int* width, int* height, int) {
  ApiLog() << "Lumacast2ClientAPI::Start recv stream " << streamId;
  if (!LoginChecked("StartRecv")) return -1;
  RecvPtr stream = RecvStream("StartRecv", streamId);
  if (!stream) return -1;
  ScreenParamType param = DefaultScreenParam();
  param.bAudio = true;
  param.bVideo = true;
  param.VideoParam.usWidth = static_cast<std::uint16_t>(width ? *width : 0);
  param.VideoParam.usHeight = static_cast<std::uint16_t>(height ? *height : 0);
  param.VideoParam.VideoCodec = kVideoCodecH264;
  const int result = stream->Start(&param, kDefaultLayout);
  if (width) *width = param.VideoParam.usWidth;
  if (height) *height = param.VideoParam.usHeight;
  return result;
}

// Refusals are returned without a log line of their own, unlike in StopSend.
int Lumacast2ClientAPI::StopRecv(int streamId) {
  ApiLog() << "Lumacast2ClientAPI::Stop recv stream " << streamId;
  if (!loggedIn_.load()) return -1;
  RecvPtr stream = FindRecv(streamId);
  if (!stream) return -1;
  stream->Stop(kStopWaitMs);
  return 0;
}

int Lumacast2ClientAPI::changeLayout(int streamId, int layout) {
  if (!LoginChecked("changeLayout")) return -1;
  SendPtr stream = SendStream("changeLayout", streamId);
  if (!stream) return -1;
  const int result = stream->ChangeLayout(layout);
  ApiLog() << "Lumacast2ClientAPI::changeLayout: done ret: " << result;
  return result;
}

int Lumacast2ClientAPI::RequestFullFrame(int streamId) {
  if (!LoginChecked("RequestFullFrame")) return -1;
  RecvPtr stream = RecvStream("RequestFullFrame", streamId);
  return stream ? stream->RequestFullFrame(kFullFrameWaitMs) : -1;
}

// False does not tell apart a missing login, an unknown id and a stream that has no video ready.
bool Lumacast2ClientAPI::IsReadyToRecvVideo(int streamId) {
  if (!LoginChecked("IsReadyToRecvVideo")) return false;
  RecvPtr stream = RecvStream("IsReadyToRecvVideo", streamId);
  return stream && stream->IsReadyToRecvVideo(kRecvVideoReadyMs);
}

int Lumacast2ClientAPI::RecvVideo(int streamId, VideoFrame* frame) {
  if (!LoginChecked("RecvVideo")) return -1;
  RecvPtr stream = RecvStream("RecvVideo", streamId);
  return stream ? stream->RecvVideo(frame, kRecvVideoWaitMs) : -1;
}

// Looks in the receiving map: an id opened only for sending gives -1.
int Lumacast2ClientAPI::SendPointerNotification(int streamId, PointerParamType pointer) {
  if (!LoginChecked("SendPointerNotification")) return -1;
  RecvPtr stream = RecvStream("SendPointerNotification", streamId);
  return stream ? stream->SendPointerNotification(pointer) : -1;
}

int Lumacast2ClientAPI::SendVideo(int streamId, VideoFrame* frame, int latencyBuffer, int timeoutMs) {
  if (!LoginChecked("SendVideo")) return -1;
  SendPtr stream = SendStream("SendVideo", streamId);
  if (!stream) return -1;
  const int result = stream->SendVideo(frame, latencyBuffer, timeoutMs);
  // A success leaves the error of an earlier failure in place, so it means something only right
  // after a negative result. This object keeps it for the streams together; a failure on another
  // stream may replace it.
  if (result < 0) {
    ApiLog() << "Lumacast2ClientAPI::SendVideo: ret " << result;
    // The engine reads why from this object, not from the stream.
    CopyError(*stream);
  }
  return result;
}

int Lumacast2ClientAPI::SendAudio(int streamId, AudioFrame* frame) {
  if (!LoginChecked("SendAudio")) return -1;
  SendPtr stream = SharedSendStream(streamId);
  if (!stream) return -1;
  const int result = stream->SendAudio(frame);
  // Same error copy as in SendVideo, without the log line.
  if (result < 0) CopyError(*stream);
  return result;
}

// The protocol decides the route: PROTOCOL_TYPE_UP takes the frame apart into sizes and bytes, the
// others hand the frame over whole. Only the second route reports how the sending went.
int Lumacast2ClientAPI::SendThumbnail(int streamId, VideoFrame* frame) {
  if (!loggedIn_.load()) {
    ApiLog() << "Lumacast2ClientAPI::SendThumbnail: isLoggedIn false ";
    return -1;
  }
  SendPtr stream = FindSend(streamId);
  if (!stream) {
    ApiLog() << "Lumacast2ClientAPI::SendThumbnail: can't find stream ";
    return -1;
  }
  // Tested before the branch, since the PROTOCOL_TYPE_UP route reads the frame right here.
  if (!frame) return -1;
  if (GetProtocolType() == PROTOCOL_TYPE_UP) {
    stream->SendThumbnail(frame->GetWidth(), frame->GetHeight(), frame->GetSize(),
                          static_cast<const std::uint8_t*>(frame->GetData()));
    return 0;
  }
  // The cast names the base whose one-argument SendThumbnail is meant, as opposed to the
  // four-argument one above.
  const int result = static_cast<ThumbnailSendStreamBase*>(stream.get())->SendThumbnail(frame);
  if (result < 0) ApiLog() << "Lumacast2ClientAPI::SendThumbnail: ret " << result;
  return result;
}

// Takes the stream out of the map first and closes it once the lock is gone: new calls no longer
// find it, while calls that hold a copy finish with it. If two threads close one id, one gets the
// stream and the other -1. No login is required, so that streams can still be cleared away after
// the connection was lost.
int Lumacast2ClientAPI::CloseSendStream(int streamId) {
  ApiLog() << "Lumacast2ClientAPI::Close send stream " << streamId;
  SendPtr stream;
  {
    std::unique_lock<std::shared_mutex> guard(mapLock_);
    auto it = sendStreams_.find(streamId);
    if (it != sendStreams_.end()) {
      // Copied before the erase, which drops the map's own reference.
      stream = it->second;
      sendStreams_.erase(it);
    }
  }
  if (!stream) {
    ApiLog() << "Lumacast2ClientAPI::CloseSendStream: can't find stream " << streamId;
    return -1;
  }
  // May be the second close of this stream: OnConnectClose closes the streams but leaves them in
  // the map.
  stream->CloseStream();
  return 0;
}

// Same steps as CloseSendStream, on the receiving map; here too the login is not checked and the
// stream may have been closed before.
int Lumacast2ClientAPI::CloseRecvStream(int streamId) {
  ApiLog() << "Lumacast2ClientAPI::Close recv stream " << streamId;
  RecvPtr stream;
  {
    std::unique_lock<std::shared_mutex> guard(mapLock_);
    auto it = recvStreams_.find(streamId);
    if (it != recvStreams_.end()) {
      stream = it->second;
      recvStreams_.erase(it);
    }
  }
  if (!stream) {
    ApiLog() << "Lumacast2ClientAPI::CloseRecvStream: can't find stream " << streamId;
    return -1;
  }
  stream->CloseStream();
  return 0;
}

// An empty queue and a missing stream differ by sign: -1 is no fill level and must not be compared
// with a limit.
int Lumacast2ClientAPI::GetSendVideoQueueUsed(int streamId) {
  if (!LoginChecked("GetSendVideoQueueUsed")) return -1;
  SendPtr stream = SendStream("GetSendVideoQueueUsed", streamId);
  return stream ? stream->GetSendVideoQueueUsed() : -1;
}

// No lock is held during the wait, so other threads can open and close streams meanwhile, and the
// shared pointer keeps this one alive until the wait ends. False also stands for an unknown id.
bool Lumacast2ClientAPI::WaitSendVideoQueue(int streamId, int limit, int timeoutMs) {
  SendPtr stream = SharedSendStream(streamId);
  if (!stream) {
    ApiLog() << "Lumacast2ClientAPI::WaitSendVideoQueue stream is empty" << streamId;
    return false;
  }
  return stream->WaitSendVideoQueue(limit, timeoutMs);
}

bool Lumacast2ClientAPI::isLoggedIn() { return loggedIn_.load(); }

// An unknown id reads as kNotStarted, so the answer does not show whether the stream is open.
int Lumacast2ClientAPI::getSendStreamStatus(int streamId) {
  SendPtr stream = SharedSendStream(streamId);
  if (!stream) {
    ApiLog() << "Lumacast2ClientAPI::getSendStreamStatus stream:" << streamId << " not found.";
    return SendScreenStreamAPI::kNotStarted;
  }
  return stream->status();
}

// Borrows the sending class's constant, which gives both status calls the same value for an
// unknown id.
int Lumacast2ClientAPI::getRecvStreamStatus(int streamId) {
  RecvPtr stream = FindRecv(streamId);
  if (!stream) {
    ApiLog() << "Lumacast2ClientAPI::getRecvStreamStatus stream:" << streamId << " not found.";
    return SendScreenStreamAPI::kNotStarted;
  }
  return stream->status();
}

int Lumacast2ClientAPI::setWebSlide(int streamId, bool on) {
  SendPtr stream = SharedSendStream(streamId);
  if (!stream) {
    ApiLog() << "Lumacast2ClientAPI::setWebSlide stream:" << streamId << " not found.";
    return -1;
  }
  return stream->SetRetransmit(on);
}

// An unknown stream counts as muted, so a caller that asks before sending sound stays quiet.
bool Lumacast2ClientAPI::isMuteByReceiver(int streamId) {
  SendPtr stream = SharedSendStream(streamId);
  if (!stream) {
    ApiLog() << "Lumacast2ClientAPI::isMuteByReceiver stream:" << streamId << " not found.";
    return true;
  }
  return stream->mutedByReceiver();
}

// Fits a source size to the stream's boundary. A source of 1920 x 1200 with a boundary of 1280 x
// 720 gives 720 * 1920 / 1200 = 1152, thus 1152 x 720. An unknown stream gives the source size
// back unchanged.
QSize Lumacast2ClientAPI::calcPreferredSizeByStream(int streamId, int width, int height) {
  ApiLog() << "Lumacast2::Lumacast2ClientAPI::calcPreferredSizeByStream" << " streamID:" << streamId
           << " sourceSize w: " << width << " h: " << height;
  SendPtr stream = SharedSendStream(streamId);
  if (!stream) return QSize(width, height);
  const QSize boundary = stream->boundary();
  const bool firstGeneration = GetProtocolType() == PROTOCOL_TYPE_LMCV1;
  // Only PROTOCOL_TYPE_LMCV1 can give up the proportions: the boundary itself is then the answer,
  // even for a smaller source. In the other cases a source that fits is not enlarged.
  QSize size = firstGeneration && !stream->keepAspectRatio()
                   ? boundary
                   : getScaleSize(width, height, boundary.width(), boundary.height());
  if (firstGeneration) {
    BaseStationProperty property;
    GetBaseStationProperty(&property);
    // getScaleSize has made the sides even at most, which is not enough here: 854 x 480 becomes
    // 852 x 480. Rounding down keeps the size within the boundary.
    if (property.ProductID == kAlignedProductId && property.VendorID == kAlignedVendorId)
      size = QSize(size.width() - size.width() % 4, size.height() - size.height() % 4);
  }
  return size;
}

// Shrinks in proportion and does not enlarge. A source that fits, or a boundary with a side below
// 1, leaves the size as it is apart from the step to even sides: 1367 x 768 within 1920 x 1080
// gives 1366 x 768.
QSize Lumacast2ClientAPI::getScaleSize(int sourceWidth, int sourceHeight, int boundaryWidth, int boundaryHeight) {
  ApiLog() << "Lumacast2::Lumacast2ClientAPI::getScaleSize" << " sourceSize x: " << sourceWidth
           << " y: " << sourceHeight << " senderBoundarySize x: " << boundaryWidth << " y: " << boundaryHeight;
  // The products below are formed in 64 bits, since 50000 * 50000 = 2500000000 already exceeds the
  // int limit of 2147483647.
  std::int64_t width = sourceWidth, height = sourceHeight;
  if (boundaryWidth >= 1 && boundaryHeight >= 1 && (sourceWidth > boundaryWidth || sourceHeight > boundaryHeight)) {
    // A zero side has no proportion and would end up as a divisor. A source of 0 x 2000 with a
    // boundary of 1280 x 720 therefore gets the whole boundary.
    if (sourceWidth == 0 || sourceHeight == 0) {
      width = boundaryWidth;
      height = boundaryHeight;
    } else {
      // Tries the full boundary height first and falls back to the full width if the result is too
      // wide. For 1920 x 1080 into 1280 x 1024 the trial gives 1024 * 1920 / 1080 = 1820, more
      // than 1280, so the width becomes 1280 and the height 1280 * 1080 / 1920 = 720.
      const std::int64_t scaledWidth = static_cast<std::int64_t>(boundaryHeight) * sourceWidth / sourceHeight;
      if (scaledWidth <= boundaryWidth) {
        width = scaledWidth;
        height = boundaryHeight;
      } else {
        width = boundaryWidth;
        height = static_cast<std::int64_t>(boundaryWidth) * sourceHeight / sourceWidth;
      }
    }
  }
  // Rounded down, so the size still fits: 1080 x 1920 into 1280 x 720 scales to 405 x 720 and
  // leaves as 404 x 720. A side of 1 stays, as lowering it would give 0.
  if (width > 1 && width % 2) --width;
  if (height > 1 && height % 2) --height;
  ApiLog() << "Lumacast2::Lumacast2ClientAPI::getScaleSize" << " scaleSize x: " << static_cast<int>(width)
           << " y: " << static_cast<int>(height);
  return QSize(static_cast<int>(width), static_cast<int>(height));
}

// The choice matters to calcPreferredSizeByStream only on PROTOCOL_TYPE_LMCV1; the other
// generations keep the proportions regardless.
void Lumacast2ClientAPI::setKeepAspectRatio(int streamId, bool keep) {
  ApiLog() << "Lumacast2::Lumacast2ClientAPI::setKeepAspectRatio";
  SendPtr stream = SharedSendStream(streamId);
  if (!stream) {
    ApiLog() << "Lumacast2ClientAPI::setKeepAspectRatio stream:" << streamId << " not found.";
    return;
  }
  stream->SetAspectRatio(keep);
}

// Returns 1 if this call installed the log. It returns 0 if one is open already, whose path and
// level then stay, or if the file at the given path could not be opened. With a null path a failed
// Open does not end the call: the log is installed all the same.
int Lumacast2ClientAPI::SetLog(const char* path, int level, bool append) {
  ApiLog() << "Lumacast2::Lumacast2ClientAPI::SetLog";
  // Makes the test and the opening one step, so that two callers cannot both open the log.
  std::lock_guard<std::mutex> guard(sdkLogLock_);
  if (sdkLog_.IsOpen()) return 0;
  if (sdkLog_.Open(path, level, append) < 0 && path) return 0;
  // Hands over an address, not ownership: sdkLog_ has to outlast the SDK's use of it, and the
  // destructor calls ReleaseClients while the member still exists.
  Lumacast2ClientAll::SetLog(&sdkLog_);
  sdkLog_.PrintPlain(Logger::LEVEL_INFO, "======== Begin LMC2Client API Log ========");
  sdkLog_.PrintPlain(Logger::LEVEL_INFO, "This program is compiled on %s %s", __DATE__, __TIME__);
  return 1;
}

// The flag is set after the SDK's Login has returned, so a callback during a first login still
// finds the checked calls refused. A failed login leaves the flag as it was.
std::int32_t Lumacast2ClientAPI::Login(const char* userName, const char* loginCode) {
  const std::int32_t result = Lumacast2ClientAll::Login(userName, loginCode);
  if (result >= 0) loggedIn_.store(true);
  return result;
}

// The four texts are log prefixes for the steps; null keeps a step silent, as in the destructor.
// Sending streams are closed before receiving ones.
void Lumacast2ClientAPI::CloseAllStreams(const char* closeSend, const char* deleteSend, const char* closeRecv,
                                         const char* deleteRecv) {
  std::map<int, SendPtr> send;
  std::map<int, RecvPtr> recv;
  {
    // Taken out under the lock, closed without it: a stream's callbacks may
    // look streams up again on this thread.
    std::unique_lock<std::shared_mutex> guard(mapLock_);
    // Swapping empties both maps in one step: the ids are free at once, and a second call finds
    // nothing left to close.
    send.swap(sendStreams_);
    recv.swap(recvStreams_);
  }
  for (auto& entry : send) {
    if (closeSend) ApiLog() << closeSend << entry.first;
    entry.second->CloseStream();
    if (deleteSend) ApiLog() << deleteSend << entry.first;
    // Drops this reference; the stream is freed here unless a call on another thread still holds a
    // copy.
    entry.second.reset();
  }
  for (auto& entry : recv) {
    if (closeRecv) ApiLog() << closeRecv << entry.first;
    entry.second->CloseStream();
    if (deleteRecv) ApiLog() << deleteRecv << entry.first;
    entry.second.reset();
  }
}

// The streams are closed while the SDK connection still stands, and the login flag drops last. A
// call made in between passes the login check but finds the old ids gone.
void Lumacast2ClientAPI::Disconnect() {
  ApiLog() << "Lumacast2ClientAPI::Disconnect";
  CloseAllStreams("Lumacast2ClientAPI::Disconnect close send stream ",
                  "Lumacast2ClientAPI::Disconnect delete send stream ",
                  "Lumacast2ClientAPI::Disconnect close recv stream ",
                  "Lumacast2ClientAPI::Disconnect delete recv stream ");
  Lumacast2ClientAll::Disconnect();
  loggedIn_.store(false);
  ApiLog() << "Lumacast2ClientAPI::Disconnect done";
}

// Works on copies of the entries, unlike Disconnect, so the ids stay in use: after a new login,
// OpenSendStream refuses such an id until CloseSendStream or Disconnect has removed it.
void Lumacast2ClientAPI::OnConnectClose() {
  ApiLog() << "Lumacast2ClientAPI::OnConnectClose";
  std::vector<std::pair<int, SendPtr>> send;
  std::vector<std::pair<int, RecvPtr>> recv;
  {
    std::shared_lock<std::shared_mutex> guard(mapLock_);
    send.assign(sendStreams_.begin(), sendStreams_.end());
    recv.assign(recvStreams_.begin(), recvStreams_.end());
  }
  // The streams stay in the maps (closed) until the engine closes them.
  for (auto& entry : send) {
    ApiLog() << "Lumacast2ClientAPI::OnConnectClose close send stream " << entry.first;
    entry.second->CloseStream();
  }
  for (auto& entry : recv) {
    ApiLog() << "Lumacast2ClientAPI::OnConnectClose close recv stream " << entry.first;
    entry.second->CloseStream();
  }
  // Cleared before the signal: a slot that asks isLoggedIn gets false, and a login made inside the
  // slot is not wiped out afterwards.
  loggedIn_.store(false);
  ApiLog() << "Lumacast2ClientAPI::OnConnectClose done";
  // No lock is held: a slot may disconnect this client right here.
  emit sgOnConnectClose();
}

// Only a slot that runs inside the emit, through a direct connection, can still fill the reply for
// the SDK; nothing here waits for a queued one.
void Lumacast2ClientAPI::OnForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                                          std::string& reply) {
  emit sgOnForwardMessage(static_cast<int>(id), size, reinterpret_cast<const char*>(data), reply);
}

void Lumacast2ClientAPI::OnModerationStateChanged(ModerationState state, ModeratorInformation moderator) {
  ApiLog() << "Lumacast2::Lumacast2ClientAPI::OnModerationStateChanged";
  emit sgOnModerationStateChanged(state, moderator);
}

void Lumacast2ClientAPI::OnModerationStreamStatusChanged(ModerationStreamStatus status) {
  ApiLog() << "Lumacast2::Lumacast2ClientAPI::OnModerationStreamStatusChanged";
  emit sgOnModerationStreamStatusChanged(status);
}

void Lumacast2ClientAPI::OnModerationThumbnail(std::int32_t globalStreamId, VideoFrame frame) {
  emit sgOnModerationThumbnail(globalStreamId, frame);
}

void Lumacast2ClientAPI::OnModerationClientLoggedIn(ModerationClientInformation client) {
  ApiLog() << "Lumacast2::Lumacast2ClientAPI::OnModerationClientLoggedIn";
  emit sgOnModerationClientLoggedIn(client);
}

void Lumacast2ClientAPI::OnModerationClientLoggedOut(std::int32_t clientId) {
  ApiLog() << "Lumacast2::Lumacast2ClientAPI::OnModerationClientLoggedOut";
  emit sgOnModerationClientLoggedOut(clientId);
}

void Lumacast2ClientAPI::OnModerationStartResult(std::int32_t errorCode, std::int32_t clientId) {
  ApiLog() << "Lumacast2::Lumacast2ClientAPI::OnModerationStartResult";
  emit sgOnModerationStartResult(errorCode, clientId);
}

// PROTOCOL_TYPE_UP is announced as mono at 22050 Hz, the others as stereo at 44100 Hz, both with
// 16-bit samples. That is 44100 against 176400 bytes a second, so sound prepared for one does not
// suit the other.
AudioParamType Lumacast2ClientAPI::AnnouncedAudioParam(int generation) {
  return generation == PROTOCOL_TYPE_UP ? AudioParamType(kAudioCodecPcm, 22050, 1, 16)
                                        : AudioParamType(kAudioCodecPcm, 44100, 2, 16);
}

// Turns an interval into frames per second as a fraction of two bytes: 5000 ms gives 1/5, 200 ms
// gives 5/1, and 1000 ms, zero or a negative value gives 1/1. Whole division drops the rest, so
// 1500 ms also gives 1/1 and 300 ms gives 3/1.
void Lumacast2ClientAPI::ThumbnailRate(std::int64_t intervalMs, std::uint8_t* fpsNum, std::uint8_t* fpsDen) {
  std::int64_t num = 1, den = 1;
  if (intervalMs > 1000) {
    // Capped because the result has to fit a byte: 300000 ms would give 300, which the cast would
    // cut to 44, and gives 255 instead.
    den = std::min<std::int64_t>(intervalMs / 1000, 255);
  } else if (intervalMs > 0) {
    // The interval lies between 1 and 1000 here, so the numerator is at least 1; 2 ms would give
    // 500 and is held at 255.
    num = std::min<std::int64_t>(1000 / intervalMs, 255);
  }
  *fpsNum = static_cast<std::uint8_t>(num);
  *fpsDen = static_cast<std::uint8_t>(den);
}

// Turns one SDK callback into the same two signals that ConnectRelays raises for a stream, so one
// slot can serve both. The callback names no stream, and the signals carry id 0.
void Lumacast2ClientAPI::OnThumbnailRegistered(bool registered, std::int32_t width, std::int32_t height,
                                               std::int32_t intervalMs) {
  ApiLog() << "Lumacast2::Lumacast2ClientAPI::OnThumbnailRegistered" << " onRegister:" << static_cast<int>(registered)
           << " width:" << static_cast<unsigned>(width) << " height:" << static_cast<unsigned>(height)
           << " interval:" << static_cast<unsigned>(intervalMs);
  // The end of a registration carries no parameters on: size and interval are logged and then
  // ignored.
  if (!registered) {
    emit sgOnSenderStopThumbnail(0);
    return;
  }
  // Starts from the defaults, as the callback brings only a size and an interval; the remaining
  // fields keep their default values.
  VideoParamType param = DefaultVideoParam();
  param.usWidth = static_cast<std::uint16_t>(width);
  param.usHeight = static_cast<std::uint16_t>(height);
  // The receiver counts the interval unsigned.
  ThumbnailRate(static_cast<std::uint32_t>(intervalMs), &param.ucFpsNum, &param.ucFpsDen);
  emit sgOnSenderRequestThumbnail(0, param);
}

}  // namespace Lumacast2

/*
 * Drives a screen stream to a first-generation receiver over three connections: the client's
 * command channel starts and stops play, the image-block sender carries video and the audio sender
 * carries sound. A start settles the layout, requests a frame buffer, fits the picture, opens the
 * connections and then stores the resulting parameters. SendVideo and SendAudio check every frame
 * against those stored parameters, so a start must have succeeded before frames go out. Operations
 * this kind of stream does not offer return -6527011.
 */
#include "lmc1/send_screen_stream_to_v1.h"

#include <netinet/in.h>

#include <algorithm>
#include <cmath>

#include "lmc1/lmc1_log.h"
#include "lmc1/lumacast2_client_to_v1.h"
#include "lmc1/my_cmd_client.h"
#include "platform/sockets.h"

namespace plat = lumacast::platform;

namespace Lumacast2 {

namespace {

constexpr std::uint8_t kWholeScreen = 128;
constexpr std::uint32_t kRetransmitMessageId = 0x01000001;

// The address is already in network byte order, as s_addr expects, so no bytes are swapped.
std::string Ipv4Text(std::uint32_t addressNetworkOrder) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = addressNetworkOrder;
  return plat::addressText(reinterpret_cast<sockaddr*>(&address));
}

// The area of a layout: the whole screen, or a quarter rounded down to
// multiples of 16.
void TargetArea(const Lmc1DeviceCapability& capability, std::uint8_t layout, int* width, int* height) {
  // For a 1920x1080 screen a quarter is 960x528: 1080 / 32 gives 33, times 16 is 528 rather than
  // 540.
  if (layout == kWholeScreen) {
    *width = capability.w();
    *height = capability.h();
  } else {
    *width = (capability.w() / 32) * 16;
    *height = (capability.h() / 32) * 16;
  }
}

}  // namespace

// Both senders receive a pointer to this stream, so neither may outlive it.
SendScreenStreamToV1::SendScreenStreamToV1(const plat::QosFunctions* qos)
    : m_pIBSender(std::make_unique<MyIBSender>(this)),
      m_pAudioProto(std::make_unique<MyAudioProto>(this, qos)),
      m_CurrentParam(DefaultScreenParam()) {
  SetGenderType(GENDER_TYPE_SEND);
}

// CloseStream stops the senders' threads while both senders and the stream they point to still
// exist; only then are the senders destroyed.
SendScreenStreamToV1::~SendScreenStreamToV1() {
  CloseStream();
  m_pAudioProto.reset();
  m_pIBSender.reset();
}

void SendScreenStreamToV1::SetLog(Logger* log) {
  KTErrorHandler::SetLog(log);
  m_pIBSender->SetLog(log);
  m_pAudioProto->SetLog(log);
}

// Only stores the choice. Sizes and offsets are worked out by StartWork, so a running stream keeps
// its geometry until it is started again.
void SendScreenStreamToV1::SetAspectRatio(bool keep) {
  LMC1_LOG(Logger::LEVEL_INFO, "SetAspectRatio %d", keep ? 1 : 0);
  m_bKeepAspect = keep;
}

std::int32_t SendScreenStreamToV1::ChangeGenderToRecvScreenStream() {
  return SetError(-6527011, L"ScreenStreamToV1::ChangeGenderToRecvScreenStream()");
}

std::int32_t SendScreenStreamToV1::Pause() { return SetError(-6527011, L"ScreenStreamToV1::Pause()"); }

std::int32_t SendScreenStreamToV1::Resume() { return SetError(-6527011, L"ScreenStreamToV1::Resume()"); }

std::int32_t SendScreenStreamToV1::ChangeLayout(std::int32_t) {
  return SetError(-6527011, L"ScreenStreamToV1::ChangeLayout()");
}

std::int32_t SendScreenStreamToV1::VolumeNotification(std::int32_t) {
  return SetError(-6527011, L"ScreenStreamToV1::VolumeNotification()");
}

std::int32_t SendScreenStreamToV1::SendPointerNotification(PointerParamType) {
  return SetError(-6527011, L"ScreenStreamToV1::SendPointerNotification()");
}

bool SendScreenStreamToV1::IsVideoConnected() { return m_pIBSender->IsConnected(); }

bool SendScreenStreamToV1::IsAudioConnected() { return m_pAudioProto->IsConnected(); }

// Detaches from the client before the senders are stopped. The client pointer is read once, so the
// test and the call use the same value.
void SendScreenStreamToV1::CloseStream() {
  if (Lumacast2ClientToV1* client = m_pClient) client->DetachStream(this);
  m_pIBSender->StopThreads();
  m_pAudioProto->StopThreads();
  m_pAudioProto->SetQoS(false);
}

// Returns a copy made under the lock, so a sending thread does not see parameters half written by
// a start or stop.
ScreenParamType SendScreenStreamToV1::GetCurrentParam() {
  std::lock_guard<std::mutex> guard(m_ParamLock);
  return m_CurrentParam;
}

std::int32_t SendScreenStreamToV1::SetRetransmit(bool enable) {
  if (Lumacast2ClientToV1* client = m_pClient) {
    const char* text = enable ? "BS_ENABLE" : "BS_DISABLE";
    // The sizes count the characters without the terminating zero: 9 for BS_ENABLE, 10 for
    // BS_DISABLE.
    const std::uint32_t size = enable ? 9 : 10;
    client->ForwardMessage(kRetransmitMessageId, size, reinterpret_cast<const std::uint8_t*>(text));
  }
  return 0;
}

// param is input and output: StartWork writes the fitted picture size into it and clears bAudio
// when audio cannot be opened. A start or stop already in progress makes this call fail at once
// with -6527007 instead of waiting.
std::int32_t SendScreenStreamToV1::Start(ScreenParamType* param, std::int32_t layout) {
  if (!param) return SetError(-6527014, L"no stream parameters");
  LMC1_LOG(Logger::LEVEL_INFO, "Start %d %d %d", param->VideoParam.usWidth, param->VideoParam.usHeight, layout);
  std::unique_lock<std::mutex> start(m_StartLock, std::try_to_lock);
  if (!start.owns_lock()) return SetError(-6527007);
  return StartWork(param, layout, false);
}

// Differs from Start in the last argument: StartWork then skips the CheckNCC query and does not
// stop the running stream on a layout change.
std::int32_t SendScreenStreamToV1::ConferenceStart(ScreenParamType* param, std::int32_t layout) {
  if (!param) return SetError(-6527014, L"no stream parameters");
  LMC1_LOG(Logger::LEVEL_INFO, "ConferenceStart %d %d %d", param->VideoParam.usWidth, param->VideoParam.usHeight,
           layout);
  std::unique_lock<std::mutex> start(m_StartLock, std::try_to_lock);
  if (!start.owns_lock()) return SetError(-6527007);
  return StartWork(param, layout, true);
}

// Does the work of both starts under the state lock. Early returns leave m_Layout, the stored
// parameters and m_bStarted without the new values, since these are set at the very end.
std::int32_t SendScreenStreamToV1::StartWork(ScreenParamType* param, std::int32_t layout, bool fromReceiver) {
  LMC1_LOG(Logger::LEVEL_DEBUG, "StartImp w:%d h:%d layout:%d, formate:%d, cc:%d", param->VideoParam.usWidth,
           param->VideoParam.usHeight, layout, static_cast<int>(param->VideoParam.VideoCodec), fromReceiver ? 1 : 0);
  std::lock_guard<std::recursive_mutex> state(m_StateLock);
  Lumacast2ClientToV1* client = m_pClient;
  if (!client) return SetError(-6527004, L"m_pClient");
  MyCmdClient* cmd = client->GetCmdClient();
  if (!cmd->IsConnected()) return SetError(-6528306);

  // A request of 200 becomes 128. Receivers not above version 298 get 128 for everything outside 1
  // to 4, so 0 becomes 128 there too.
  std::uint8_t L = layout > kWholeScreen ? kWholeScreen : static_cast<std::uint8_t>(layout & 0xFF);
  if (!cmd->IsVersionAbove298() && (L < 1 || L > 4)) L = kWholeScreen;
  if (!client->IsCodecSupported(static_cast<std::uint8_t>(param->VideoParam.VideoCodec))) return SetError(-6528324);
  if (!fromReceiver) {
    // 255 is a refusal with an error code of its own, while a negative result means the query
    // failed and its error is taken over from the command channel.
    const int ncc = cmd->CheckNCC();
    if (ncc == 255) return SetError(-6528316);
    if (ncc < 0) {
      CopyError(*cmd);
      return GetErrorCode();
    }
  }
  // A new layout needs the old play stopped first. With an unchanged layout the stream is left as
  // it is, and the request below is skipped if images are already playing.
  if (L != m_Layout && !fromReceiver) StopWork();

  if (param->bVideo) {
    if (cmd->GetPlayState() != CmdClient::kImagePlaying) {
      if (cmd->IsVersionAbove272())
        cmd->StartPlayAckImage(L);
      else
        cmd->StartPlayImage(L);
      // The outcome is read from the error code: negative is a failure, 0 means no layout was
      // granted, and a positive value is the granted layout, which may differ from the one
      // requested.
      const int r = cmd->GetErrorCode();
      if (r < 0) {
        if (r == -6528101) {
          // StopPlayImage may overwrite the error, so the original one is saved around it and is
          // what the caller gets.
          cmd->SaveError();
          cmd->StopPlayImage(kWholeScreen, true);
          cmd->RestoreError();
        }
        CopyError(*cmd);
        return GetErrorCode();
      }
      if (r == 0) return SetError(-6528302);
      L = static_cast<std::uint8_t>(r);  // the layout the receiver granted
    }
    // Closing here makes the connection test further down open a new image-block connection for
    // these receivers.
    if (!cmd->IsVersionAbove300()) m_pIBSender->CloseConnect();
    FrameBufferStep(client, *param, L);
    // Read again after the frame-buffer request, because the target area below is derived from the
    // screen size in this record.
    client->RefreshCapability();
    const Lmc1DeviceCapability capability = client->CapabilityRecord();

    int W, H;
    TargetArea(capability, L, &W, &H);
    const int width = param->VideoParam.usWidth, height = param->VideoParam.usHeight;
    int fw = width, fh = height;
    // Shrinks a picture that is too large by the greater of the two ratios. 1600x1440 into
    // 1280x720 gives ratios 1.25 and 2.0, so it becomes 800x720. A picture that already fits is
    // not enlarged.
    if (W > 0 && H > 0 && (width > W || height > H)) {
      fw = W;
      fh = H;
      const double pw = static_cast<double>(width) / W;
      const double ph = static_cast<double>(height) / H;
      if (ph > pw)
        fw = static_cast<int>(std::trunc(width / ph));
      else if (pw > ph)
        fh = static_cast<int>(std::trunc(height / pw));
    }

    const std::uint32_t receiver = client->m_ReceiverAddress;
    // An open connection is reused as long as the receiver's address is unchanged.
    if (!m_pIBSender->IsConnected() || m_IBPeer != receiver) {
      std::vector<std::uint16_t> ports = client->GetPorts().imageBlock;
      ports.push_back(client->DeviceRecord().ImageBlockPort());
      if (m_pIBSender->OpenConnect(receiver, ports) != 0) {
        // The receiver has already been told to play, so a failed connection has to withdraw that
        // before returning.
        cmd->StopPlayImage(kWholeScreen, false);
        CopyError(*m_pIBSender);
        return GetErrorCode();
      }
      if (cmd->IsVersionAbove283()) {
        // A 32-byte record, 8 bytes of text, 4 of key and 20 zeros, sent once per new connection
        // ahead of any image data.
        std::string record("SenderId", 8);
        record.append(reinterpret_cast<const char*>(client->m_SenderKey), 4);
        record.append(20, '\0');
        plat::socketSend(m_pIBSender->GetSocket(), record.data(), record.size(), 0);
      }
      m_IBPeer = receiver;
    }

    if (m_bKeepAspect) {
      // Centres the picture: 800 wide on a 1280 screen gives an X offset of 240. For a quarter the
      // reference is the exact half, so a 528-high picture on a 1080 screen gets a Y offset of
      // (540 - 528) / 2 = 6.
      if (L == kWholeScreen) {
        m_XOffset = (capability.w() - fw) / 2;
        m_YOffset = (capability.h() - fh) / 2;
      } else {
        m_XOffset = (capability.w() / 2 - fw) / 2;
        m_YOffset = (capability.h() / 2 - fh) / 2;
      }
      // The caller has to produce frames of the size written back here, since SendVideo refuses
      // larger ones.
      param->VideoParam.usWidth = static_cast<std::uint16_t>(fw);
      param->VideoParam.usHeight = static_cast<std::uint16_t>(fh);
    } else {
      m_XOffset = 0;
      m_YOffset = 0;
      // Without aspect keeping the picture takes the whole target area, even when the requested
      // size was smaller.
      param->VideoParam.usWidth = static_cast<std::uint16_t>(W);
      param->VideoParam.usHeight = static_cast<std::uint16_t>(H);
    }
  }

  if (param->bAudio && (L == kWholeScreen || L == 1)) {
    // Keeps this Init apart from the ReInit that SendAudio may run on another thread.
    std::lock_guard<std::recursive_mutex> audio(m_AudioLock);
    const AudioParamType& a = param->AudioParam;
    // 48000 Hz, 2 channels and 16 bits give 192000 bytes per second.
    m_AudioByteRate = a.nSampleRate * a.nChannels * a.nBitsPerSample / 8;
    // Audio follows the video's receiver; before any image-block connection
    // that is the client's receiver, never the unspecified address.
    const std::uint32_t peer = m_IBPeer != 0 ? m_IBPeer.load() : client->m_ReceiverAddress.load();
    // An audio failure does not fail the start: bAudio is cleared and the stream goes on with
    // video alone.
    if (m_pAudioProto->Init(plat::kInvalidSocket, Ipv4Text(peer), client->GetPorts().audio, a.nSampleRate,
                            a.nChannels, a.nBitsPerSample) != 0)
      param->bAudio = false;
    else
      m_pAudioProto->SetQoS(true);
  }

  // The layout and the parameters are stored before m_bStarted lets SendVideo pass frames on.
  m_Layout = L;
  {
    std::lock_guard<std::mutex> guard(m_ParamLock);
    m_CurrentParam = *param;
  }
  m_bStarted = true;
  // Gets the layout as the caller asked for it, while m_Layout holds the one in effect.
  OnSendReserved(param, layout, true);
  return SetError(0);
}

// Asks the receiver for a frame buffer suited to the layout; receivers without the HasFbf08
// feature are left alone and count as success.
std::int32_t SendScreenStreamToV1::FrameBufferStep(Lumacast2ClientToV1* client, const ScreenParamType& param,
                                                   std::uint8_t layout) {
  LMC1_LOG(Logger::LEVEL_INFO, "ChangeFrameBuffer w:%d h:%d l:%d", param.VideoParam.usWidth,
           param.VideoParam.usHeight, layout);
  MyCmdClient* cmd = client->GetCmdClient();
  if (!cmd->HasFbf08()) return SetError(0);
  const std::uint8_t scl = cmd->HasFbf08NotFbf2_02() ? 1 : 0;
  const Lmc1DeviceCapability capability = client->CapabilityRecord();
  if (layout == kWholeScreen) {
    std::uint16_t fw, fh;
    FrameBufferSize(capability, param.VideoParam.usWidth, param.VideoParam.usHeight, 0, 0, &fw, &fh);
    const std::uint32_t codec = param.VideoParam.VideoCodec;
    std::uint8_t abpp = capability.abpp();
    // Codecs 4, 7 and 8 force the value 2; for others the receiver's own capability byte is sent
    // back.
    std::uint8_t cs = (codec == 4 || codec == 7 || codec == 8) ? 2 : capability.byte15();
    std::uint8_t cd = static_cast<std::uint8_t>(codec);
    cmd->SetFrameBuffer(fw, fh, abpp, cs, scl, cd, param.VideoParam.usWidth, param.VideoParam.usHeight, 0);
  } else {
    // A quarter layout shares the screen, so the buffer is sized from the device instead of from
    // this picture. With iw x ih of 1280x720 and w x h of 1920x1080 it becomes 1920x1080; a zero w
    // or h keeps iw x ih.
    std::uint16_t fw = capability.iw(), fh = capability.ih();
    if (capability.w() != 0 && capability.h() != 0 && (capability.h() > fh || capability.w() > fw)) {
      fw = capability.w();
      fh = capability.h();
    }
    std::uint8_t abpp = 32, cs = 2, cd = 0;
    cmd->SetFrameBuffer(fw, fh, abpp, cs, scl, cd, 0, 0, 0);
  }
  CopyError(*cmd);
  return GetErrorCode();
}

void SendScreenStreamToV1::FrameBufferSize(const Lmc1DeviceCapability& capability, std::uint16_t width,
                                           std::uint16_t height, int marginX, int marginY, std::uint16_t* fw,
                                           std::uint16_t* fh) {
  LMC1_LOG(Logger::LEVEL_INFO, "FrameBufferSize %d %d %d %d", width, height, marginX, marginY);
  const int iw = capability.iw(), ih = capability.ih();
  // Margins count on both sides. A result exceeding iw or ih in either direction falls back to the
  // full iw x ih.
  const int W = width + 2 * marginX, H = height + 2 * marginY;
  if (W > iw || H > ih) {
    *fw = static_cast<std::uint16_t>(iw);
    *fh = static_cast<std::uint16_t>(ih);
    return;
  }
  *fw = static_cast<std::uint16_t>(W);
  *fh = static_cast<std::uint16_t>(H);
  // Widens one side so that the buffer has the shape of iw x ih. For 1920x1080 and a 960x720
  // picture the ratios are 2.0 and 1.5, so the width becomes 1920 / 1.5 = 1280 and the buffer
  // 1280x720.
  if (m_bKeepAspect && marginX <= 0 && marginY <= 0 && W > 0 && H > 0) {
    const double rw = static_cast<double>(iw) / W;
    const double rh = static_cast<double>(ih) / H;
    if (rw > rh)
      *fw = static_cast<std::uint16_t>(std::trunc(iw / rh));
    else if (rh > rw)
      *fh = static_cast<std::uint16_t>(std::trunc(ih / rw));
  }
}

void SendScreenStreamToV1::CloseAudio() {
  m_pAudioProto->CloseConnect();
  m_pAudioProto->SetQoS(false);
}

// m_bStarted is cleared first, so SendVideo turns frames away while the channels are being closed.
// Without a client nothing is changed.
void SendScreenStreamToV1::StopWork() {
  Lumacast2ClientToV1* client = m_pClient;
  if (!client) {
    LMC1_LOG(Logger::LEVEL_NOTICE, "StopSend NULL m_pClient");
    return;
  }
  m_bStarted = false;
  CloseAudio();
  MyCmdClient* cmd = client->GetCmdClient();
  cmd->StopPlayImage(kWholeScreen, false);
  // Receivers above version 300 keep the image-block connection, which the next start can then
  // reuse.
  if (!cmd->IsVersionAbove300()) m_pIBSender->CloseConnect();
  std::lock_guard<std::mutex> guard(m_ParamLock);
  m_CurrentParam.bAudio = false;
  m_CurrentParam.bVideo = false;
}

// Ignores its argument and shares the start lock, so it fails with -6527007 while a start is
// running.
std::int32_t SendScreenStreamToV1::Stop(std::int32_t) {
  std::unique_lock<std::mutex> start(m_StartLock, std::try_to_lock);
  if (!start.owns_lock()) return SetError(-6527007);
  StopWork();
  return 0;
}

// Restarts the stream when codec or size changes; other differences alone, such as audio settings,
// have no effect. The comparison uses the fitted size: after 1600x1440 was fitted to 800x720,
// passing 1600x1440 again restarts. param is a copy, so the newly fitted size is to be read from
// GetCurrentParam.
std::int32_t SendScreenStreamToV1::NotifyScreenParamChanged(ScreenParamType param) {
  {
    std::lock_guard<std::recursive_mutex> state(m_StateLock);
    const ScreenParamType current = GetCurrentParam();
    if (param.VideoParam.VideoCodec == current.VideoParam.VideoCodec &&
        param.VideoParam.usWidth == current.VideoParam.usWidth &&
        param.VideoParam.usHeight == current.VideoParam.usHeight)
      return SetError(0);
  }
  m_bStarted = false;
  CloseAudio();
  {
    std::lock_guard<std::mutex> guard(m_ParamLock);
    m_CurrentParam.bAudio = false;
    m_CurrentParam.bVideo = false;
  }
  // The state lock was released at the end of the block above; StartWork takes it again itself.
  return Start(&param, m_Layout);
}

// Returns 0 without sending when the stream has no video, -710 when it is not started, and -720
// when the frame is larger than the agreed size or uses another codec. Smaller frames are
// accepted.
std::int32_t SendScreenStreamToV1::SendVideo(VideoFrame* frame, std::int32_t latencyBuffer, std::int32_t value) {
  Lumacast2ClientToV1* client = m_pClient;
  if (!client) return SetError(-6527004, L"m_pClient");
  if (!m_pIBSender) return SetError(-6527004, L"m_pIBSender");
  if (!m_pIBSender->IsConnected()) {
    CopyError(*m_pIBSender);
    return GetErrorCode();
  }
  if (!frame) return SetError(-6527004, L"pVideoFrame");
  const ScreenParamType current = GetCurrentParam();
  if (!current.bVideo) return SetError(0);
  if (!m_bStarted) return SetError(-710);
  if (frame->GetWidth() > current.VideoParam.usWidth || frame->GetHeight() > current.VideoParam.usHeight ||
      static_cast<std::uint32_t>(frame->GetCodec()) != current.VideoParam.VideoCodec)
    return SetError(-720);
  // The queue size is passed on only when it differs from the last one, not with every frame.
  if (latencyBuffer != m_QueueSize) {
    m_QueueSize = latencyBuffer;
    m_pIBSender->SetIbQueueSize(latencyBuffer);
  }
  int x = m_XOffset, y = m_YOffset;
  // Codec 4 frames carry their own position inside the picture, which adds to the centring offset:
  // offset 240 and position 16 give x = 256.
  if (current.VideoParam.VideoCodec == 4) {
    x += frame->GetPositionX();
    y += frame->GetPositionY();
  }
  const Lmc1DeviceCapability capability = client->CapabilityRecord();
  const int r = m_pIBSender->SendImageData(static_cast<const std::uint8_t*>(frame->GetData()), frame->GetSize(), x,
                                           y, frame->GetWidth(), frame->GetHeight(),
                                           static_cast<std::uint8_t>(frame->GetCodec()), capability.w(),
                                           capability.h(), m_Layout, static_cast<std::uint32_t>(value));
  if (r < 0) {
    CopyError(*m_pIBSender);
    return GetErrorCode();
  }
  return SetError(r);
}

std::int32_t SendScreenStreamToV1::GetSendVideoQueueUsed() {
  if (!m_pClient) return SetError(-6527004, L"m_pClient");
  if (!m_pIBSender) return SetError(-6527004, L"m_pIBSender");
  if (!m_pIBSender->IsConnected()) {
    CopyError(*m_pIBSender);
    return GetErrorCode();
  }
  return m_pIBSender->GetSendVideoQueueUsed();
}

// Returns false at once when there is no client or connection, without recording an error as
// GetSendVideoQueueUsed does.
bool SendScreenStreamToV1::WaitSendVideoQueue(std::int32_t latencyBuffer, std::int32_t waitMs) {
  if (!m_pClient || !m_pIBSender || !m_pIBSender->IsConnected()) return false;
  return m_pIBSender->WaitSendVideoQueue(latencyBuffer, waitMs);
}

// Returns 0 on every path, so a caller cannot tell from the result that a chunk was lost.
std::int32_t SendScreenStreamToV1::SendAudio(AudioFrame* frame) {
  if (!GetCurrentParam().bAudio) return SetError(0);
  if (frame && m_pAudioProto->IsConnected()) {
    const int r = m_pAudioProto->SendAudioChunk(frame->GetSize(), frame->GetData(), frame->GetTimestamp());
    if (r != 0) {
      // A dropped chunk or a failed send starts the audio connection anew.
      std::lock_guard<std::recursive_mutex> audio(m_AudioLock);
      m_pAudioProto->ReInit();
    }
  }
  return SetError(0);
}

}  // namespace Lumacast2

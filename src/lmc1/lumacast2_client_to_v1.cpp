/*
 * Runs one LMCv1 receiver through its command client. Connect opens the command connection and
 * stores the device and capability records, Login picks the login form and derives the payload
 * mode, and OpenStream hands that mode to the send stream, so it has to follow the login. Receiver
 * events arrive on the command client's threads and reach the stream through m_pScreenStreamToV1.
 * The recursive m_StreamLock guards that pointer; the plain m_RecordLock guards the records and
 * ports. Most operations leave their outcome in the error record and return its code.
 */
#include "lmc1/lumacast2_client_to_v1.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "foundation/wide_text.h"
#include "lmc1/cipher_keys.h"
#include "lmc1/lmc1_log.h"
#include "lmc1/my_cmd_client.h"
#include "lmc1/partner_brands.h"
#include "lmc1/property_conversion.h"
#include "lmc1/send_screen_stream_to_v1.h"
#include "platform/sockets.h"

namespace plat = lumacast::platform;

namespace Lumacast2 {

namespace {

constexpr std::uint8_t kLoginApp = 10;
constexpr std::uint32_t kLoginVersion = 20151201;

// A text shorter than the prefix does not match: "DRW" against "DRWT" compares unequal without
// reading past the end.
bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

Lumacast2ClientToV1::Lumacast2ClientToV1() : m_pCmdClient(std::make_unique<MyCmdClient>(this)) {}

Lumacast2ClientToV1::~Lumacast2ClientToV1() {
  {
    // The lock covers only the detaching. Shutdown joins threads whose callbacks take this same
    // lock, so holding it across the join could deadlock.
    std::lock_guard<std::recursive_mutex> guard(m_StreamLock);
    if (m_pScreenStreamToV1) m_pScreenStreamToV1->m_pClient = nullptr;
    m_pScreenStreamToV1 = nullptr;
  }
  // Ends the connection and joins the command client's threads while this
  // object, which they call back, still exists.
  Shutdown();
  // Destroyed explicitly, because members declared after m_pCmdClient, such as the records and the
  // input decoder, would otherwise be destroyed before it.
  m_pCmdClient.reset();
}

void Lumacast2ClientToV1::AbandonConnect() {
  m_bConnected = false;
  m_ReceiverAddress = 0;
  m_pCmdClient->StopCommandThreads();
}

void Lumacast2ClientToV1::Shutdown() {
  m_bConnected = false;
  m_pCmdClient->StopCommandThreads();
}

void Lumacast2ClientToV1::SetLog(Logger* log) {
  KTErrorHandler::SetLog(log);
  m_pCmdClient->SetLog(log);
}

// New command ports take effect at the next Connect, which reads them through GetPorts; an
// existing connection stays as it is.
void Lumacast2ClientToV1::SetPorts(const Lmc1Ports& ports) {
  std::lock_guard<std::mutex> guard(m_RecordLock);
  m_Ports = ports;
}

Lmc1Ports Lumacast2ClientToV1::GetPorts() {
  std::lock_guard<std::mutex> guard(m_RecordLock);
  return m_Ports;
}

// Returns a copy, so callers can work with it after the lock is released.
Lmc1DeviceCapability Lumacast2ClientToV1::CapabilityRecord() {
  std::lock_guard<std::mutex> guard(m_RecordLock);
  return m_Capability;
}

Lmc1DeviceRecord Lumacast2ClientToV1::DeviceRecord() {
  std::lock_guard<std::mutex> guard(m_RecordLock);
  return m_DeviceRecord;
}

int Lumacast2ClientToV1::RefreshCapability() {
  // The query fills a local record without holding m_RecordLock, so readers never wait for the
  // receiver. A negative result leaves the previous record in place.
  Lmc1DeviceCapability capability;
  const int r = m_pCmdClient->GetDeviceCap(capability);
  if (r >= 0) {
    std::lock_guard<std::mutex> guard(m_RecordLock);
    m_Capability = capability;
  }
  return r;
}

std::int32_t Lumacast2ClientToV1::GetStreamIDs(std::vector<std::int32_t>& ids) {
  ids.clear();
  std::lock_guard<std::recursive_mutex> guard(m_StreamLock);
  if (m_pScreenStreamToV1) ids.push_back(m_pScreenStreamToV1->GetStreamID());
  return 0;
}

// A null property keeps the earlier values. Login reads the OS type and the ids from here, and
// Connect may log in by itself, so set the property before Connect.
std::int32_t Lumacast2ClientToV1::SetSenderProperty(const SenderProperty* property) {
  if (property) m_SenderProperty = *property;
  return 0;
}

// Each step needs the one before it: socket, local address, device record, capability record. A
// failure after the socket is open goes through AbandonConnect, and the connected flag is set only
// at the very end.
std::int32_t Lumacast2ClientToV1::Connect(const char* host, std::int32_t port, std::int32_t timeoutSeconds) {
  const std::string hostText = host ? host : "";
  LMC1_LOG(Logger::LEVEL_INFO, "Connect %s %d this:%p", hostText.c_str(), port, static_cast<void*>(this));
  // Drops whatever an earlier Connect left, so a repeated call starts from a closed command
  // connection.
  Disconnect();
  if (m_pCmdClient->ConnectByHost(hostText, GetPorts().command, timeoutSeconds) != 0) {
    CopyError(*m_pCmdClient);
    return GetErrorCode();
  }
  std::string local;
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (!plat::localAddress(m_pCmdClient->GetSocket(), &local, nullptr)) {
    // The socket error is read before AbandonConnect, whose own socket work could overwrite it.
    const int code = -plat::windowsNumberFromError(plat::lastSocketError());
    AbandonConnect();
    return SetError(code);
  }
  // Stays 0 when the connection's local address is not IPv4.
  m_CommandSocketAddress = plat::makeAddress(local, 0, &storage, &length) && storage.ss_family == AF_INET
                               ? reinterpret_cast<sockaddr_in*>(&storage)->sin_addr.s_addr
                               : 0;
  Lmc1DeviceRecord record;
  if (m_pCmdClient->ConnectToDeviceThruIP(record) != 0) {
    CopyError(*m_pCmdClient);
    AbandonConnect();
    return GetErrorCode();
  }
  {
    std::lock_guard<std::mutex> guard(m_RecordLock);
    m_DeviceRecord = record;
  }
  if (RefreshCapability() < 0) {
    // A failed connect keeps nothing of the connection it made.
    CopyError(*m_pCmdClient);
    AbandonConnect();
    return GetErrorCode();
  }
  in_addr address{};
  // A dotted IPv4 host is used as given. Anything else, such as a host name, does not parse, and
  // the address from the device record is taken instead.
  m_ReceiverAddress = ::inet_pton(AF_INET, hostText.c_str(), &address) == 1 ? address.s_addr
                                                                             : record.Ipv4NetworkOrder();
  const std::string customName = record.CustomName();
  LMC1_LOG(Logger::LEVEL_INFO, "Custom_Device_Name: %s\n", customName.empty() ? "NULL" : customName.c_str());
  // Receivers with these name prefixes that request a login code get a placeholder login at once.
  // Its result is ignored: a refusal neither fails the connect nor stays in the error record,
  // which SetError(0) resets below.
  if (!customName.empty() && (StartsWith(customName, "DRWT") || StartsWith(customName, "XNV")) &&
      record.RequestsLoginCode()) {
    // Must be set before the call, since Login reads and clears the flag.
    m_bFakeLogin = true;
    Login("_FAKE_", "____");
  }
  m_bConnected = true;
  return SetError(0);
}

// The client's result decides the outcome: negative is the client's own error, 0 and 255 are
// refusals with separate error codes, and 1 to 254 count as success. Only success updates the
// payload mode and the sender key.
std::int32_t Lumacast2ClientToV1::Login(const char* userName, const char* loginCode) {
  const std::string user = userName ? userName : "";
  const std::string code = loginCode ? loginCode : "";
  MyCmdClient& cmd = *m_pCmdClient;
  const std::uint8_t pointer = cmd.IsVersionAbove294() ? 30 : 10;
  // Reading also clears the flag, so the placeholder treatment covers one login and the next one
  // is handled as a real one.
  const bool fake = m_bFakeLogin.exchange(false);
  if (fake) LMC1_LOG(Logger::LEVEL_INFO, "FAKE LONGIN!");
  int r;
  if (cmd.IsVersionAbove290()) {
    const std::string missing = MissingProtectionSettings();
    if (!missing.empty()) {
      // The placeholder's code is no secret; a real code never goes out in
      // the clear to a receiver that would take it protected.
      if (!fake && !code.empty()) {
        LMC1_LOG(Logger::LEVEL_ERROR,
                 "Login not sent: the receiver protects the login code and the setting %s is missing",
                 missing.c_str());
        m_bConnected = false;
        cmd.CloseConnect();
        return SetError(-6527004, "login protection: the setting " + missing + " is missing");
      }
      LMC1_LOG(Logger::LEVEL_NOTICE, "Login unprotected: the receiver offers protection and the setting %s is missing",
               missing.c_str());
    }
    std::uint8_t pid[8];
    const std::uint32_t productId = m_SenderProperty.ProductID, vendorId = m_SenderProperty.VendorID;
    // Bytes 0 to 3 carry the product id and bytes 4 to 7 the vendor id, both in host byte order.
    std::memcpy(pid, &productId, 4);
    std::memcpy(pid + 4, &vendorId, 4);
    // The command client asks only for a protection whose keys are there.
    r = cmd.LoginEx(user, code, static_cast<std::uint8_t>(m_SenderProperty.OSType), kLoginApp, pointer, 0,
                    kLoginVersion, pid, true);
  } else {
    r = cmd.Login(user, code);
  }
  // A refused real login closes the connection. A refused placeholder keeps it open, so the user
  // can still log in with a real code.
  if ((r < 1 || r == 255) && !fake) {
    m_bConnected = false;
    cmd.CloseConnect();
  }
  if (r < 0) {
    CopyError(cmd);
    return GetErrorCode();
  }
  // The login code never enters the error record.
  if (r == 0) return SetError(-6528301, Utf8ToWide(user), std::wstring());
  if (r == 255) return SetError(-6528317, Utf8ToWide(user));

  // Receivers without the extended login have no protection to negotiate, so their image blocks go
  // out plain.
  if (!cmd.IsVersionAbove290()) {
    m_PayloadMode = kPayloadPlain;
  } else {
    switch (cmd.GetEncryptMode()) {
      case CmdClient::kEncryptNone: m_PayloadMode = kPayloadPlain; break;
      case CmdClient::kEncryptPartial: m_PayloadMode = kPayloadPartial; break;
      case CmdClient::kEncryptFull: m_PayloadMode = kPayloadFull; break;
      case CmdClient::kEncryptClosed:
        m_PayloadMode = kPayloadPlain;
        LMC1_LOG(Logger::LEVEL_FATAL, "Unknown encryption mode after login success!!");
        break;
      default:
        LMC1_LOG(Logger::LEVEL_FATAL, "Undefine GetEncryptionMode return value!!");
        break;
    }
  }
  if (cmd.IsVersionAbove283()) cmd.GetKey(m_SenderKey);
  return SetError(0);
}

std::string Lumacast2ClientToV1::MissingProtectionSettings() {
  MyCmdClient& cmd = *m_pCmdClient;
  const bool partial = cmd.OffersPartialEncryption(), full = cmd.OffersFullEncryption();
  const Lmc1CipherKeys keys = GetLmc1CipherKeys();
  // One protection that can be served is enough. With both offered and only the partial one's
  // settings present, nothing is reported missing.
  if ((!partial && !full) || (partial && keys.CanProtectPartially()) || (full && keys.CanProtectFully()))
    return std::string();
  // Partial protection needs the fewest settings; a receiver that offers
  // only full protection needs all three.
  std::string missing;
  auto add = [&missing](bool absent, const char* name) {
    if (!absent) return;
    if (!missing.empty()) missing += ", ";
    missing += name;
  };
  add(!keys.loginKey, kLmc1LoginKeySetting);
  // Example: a receiver offers only full protection and just the login key is set; the result then
  // names the full-mode key and IV, joined by a comma.
  if (!partial) {
    add(!keys.fullModeKey, kLmc1FullModeKeySetting);
    add(!keys.fullModeIv, kLmc1FullModeIvSetting);
  }
  return missing;
}

std::int32_t Lumacast2ClientToV1::GetBaseStationProperty(BaseStationProperty* property) {
  if (property) ConvertDeviceRecord(DeviceRecord(), GetLmc1PartnerBrands(), property);
  return SetError(0);
}

std::int32_t Lumacast2ClientToV1::GetBaseStationCapability(BaseStationCapability* capability) {
  if (!m_pCmdClient || !m_pCmdClient->IsConnected()) return SetError(-6528001, L"m_pCmdClient");
  // Has to run before the guard below: RefreshCapability locks m_RecordLock itself, and that mutex
  // is not recursive. For the same reason the code below reads the members directly instead of
  // calling DeviceRecord().
  if (RefreshCapability() < 0) {
    CopyError(*m_pCmdClient);
    return GetErrorCode();
  }
  std::lock_guard<std::mutex> guard(m_RecordLock);
  // Applied again on every call, because the refresh above has just replaced the whole record.
  if (StartsWith(m_DeviceRecord.CustomName(), "DRWT")) m_Capability.SetFrameBufferSize(1920, 1080);
  const Lmc1DeviceCapability& c = m_Capability;
  if (capability) {
    // The first pair is reported only when both values are non-zero and at least one exceeds its
    // counterpart. 1920x1080 against 1280x800 reports 1920x1080; 1024x768 against 1280x800 reports
    // 1280x800.
    if (c.w() != 0 && c.h() != 0 && (c.w() > c.iw() || c.h() > c.ih())) {
      capability->usWidth = c.w();
      capability->usHeight = c.h();
    } else {
      capability->usWidth = c.iw();
      capability->usHeight = c.ih();
    }
    auto supported = [&c](std::uint8_t codec) {
      for (std::uint8_t accepted : c.codecs)
        if (accepted == codec) return true;
      return false;
    };
    capability->Features = {supported(7) ? std::uint8_t{1} : std::uint8_t{0},
                            supported(8) ? std::uint8_t{1} : std::uint8_t{0},
                            m_pCmdClient->HasFbf20() ? std::uint8_t{1} : std::uint8_t{0}, 0, 1};
  }
  return SetError(0);
}

std::int32_t Lumacast2ClientToV1::GetBaseStationStatus(BaseStationStatus* status) {
  if (!m_pCmdClient) return SetError(-6527004, L"m_pCmdClient NULL");
  if (!m_pCmdClient->IsConnected()) return SetError(-6528001, L"Non connected");
  BaseStationStatus local;
  // A null status still runs the queries, into a local record. Fields whose query fails keep the
  // value the caller passed in.
  BaseStationStatus& out = status ? *status : local;
  if (m_pCmdClient->IsVersionAbove295()) {
    // A failed query leaves the count alone rather than storing its error code.
    const int count = m_pCmdClient->GetSenderCount();
    if (count >= 0) out.SenderCount = static_cast<std::int16_t>(count);
  }
  std::uint8_t bytes[2] = {};
  if (m_pCmdClient->GetDeviceStatus(bytes) == 0) {
    // The status word is made of unsigned bytes (first byte low).
    unsigned v = static_cast<unsigned>(bytes[1]) * 256u + bytes[0];
    int count = 0;
    while (v > 0) {
      // Halving comes before the test, so the lowest bit is not counted: a word of 7 becomes 3, 1,
      // 0 and yields 2.
      v /= 2;
      if (v & 1) ++count;
    }
    out.StatusCount = static_cast<std::int16_t>(count);
  }
  out.ConferenceMode = m_pCmdClient->CheckNCC() == 255 ? 1 : 0;
  return SetError(0);
}

std::int32_t Lumacast2ClientToV1::ForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data) {
  if (!m_pCmdClient->IsVersionAbove286()) return SetError(-6527005, L"ForwardMessage");
  std::string reply;
  // The reply ends in a local string and is dropped. The outcome is taken from the client's error
  // record, not from the return value.
  m_pCmdClient->ForwardMessage(id, size, data, reply, true);
  CopyError(*m_pCmdClient);
  return GetErrorCode();
}

std::int32_t Lumacast2ClientToV1::ForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                                                 std::string& reply) {
  if (!m_pCmdClient->IsVersionAbove286()) return SetError(-6527005, L"ForwardMessage");
  m_pCmdClient->ForwardMessage(id, size, data, reply, false);
  CopyError(*m_pCmdClient);
  return GetErrorCode();
}

// The audio and video flags are only logged. A null stream or one that does not send is rejected
// before the current stream is touched.
std::int32_t Lumacast2ClientToV1::OpenStream(ScreenStreamBase* stream, std::int32_t streamId, bool audio,
                                             bool video) {
  LMC1_LOG(Logger::LEVEL_INFO, "OpenStream id:%d a:%d v:%d this:%p", streamId, audio ? 1 : 0, video ? 1 : 0,
           static_cast<void*>(this));
  if (!stream) return SetError(-6527004, L"pScreenStream");
  if (stream->GetGenderType() != GENDER_TYPE_SEND)
    return SetError(-6527011, L"Lumacast2ClientToV1::OpenStream()");
  std::lock_guard<std::recursive_mutex> guard(m_StreamLock);
  // The old stream loses its back pointer before the cast is tried, so a failed cast leaves no
  // stream open.
  if (m_pScreenStreamToV1) m_pScreenStreamToV1->m_pClient = nullptr;
  m_pScreenStreamToV1 = nullptr;
  auto* toV1 = dynamic_cast<SendScreenStreamToV1*>(stream);
  if (!toV1) return SetError(-6527004, L"pScreenStreamToV1 bad_cast");
  toV1->SetLog(GetLog());
  toV1->m_pClient = this;
  toV1->SetStreamID(streamId);
  // The mode is copied at this moment; Login does not push a later change into an open stream.
  toV1->GetIBSender()->SetPayloadMode(m_PayloadMode);
  m_pScreenStreamToV1 = toV1;
  return SetError(0);
}

// Clears the stream's back pointer even when another stream has become the open one. The lock
// makes it wait for an event that is still using the stream.
void Lumacast2ClientToV1::DetachStream(SendScreenStreamToV1* stream) {
  std::lock_guard<std::recursive_mutex> guard(m_StreamLock);
  if (m_pScreenStreamToV1 == stream) m_pScreenStreamToV1 = nullptr;
  stream->m_pClient = nullptr;
}

// Leaves the open stream, the stored records and the error record untouched.
std::int32_t Lumacast2ClientToV1::Disconnect() {
  LMC1_LOG(Logger::LEVEL_INFO, "Disconnect this:%p", static_cast<void*>(this));
  m_pCmdClient->CancelConnect();
  m_pCmdClient->CloseConnect();
  m_ReceiverAddress = 0;
  m_bConnected = false;
  return 0;
}

bool Lumacast2ClientToV1::IsConnected() { return m_bConnected; }

// Refuses by default. An override accepts by calling OpenStream before it returns true.
bool Lumacast2ClientToV1::OnOpenStream(std::int32_t, std::int32_t, bool, bool) {
  LMC1_LOG(Logger::LEVEL_INFO, "OnOpenStream this:%p", static_cast<void*>(this));
  return false;
}

// Only the flag changes; the receiver address stays until Disconnect or AbandonConnect clears it.
void Lumacast2ClientToV1::OnConnectClose() { m_bConnected = false; }

bool Lumacast2ClientToV1::IsCodecSupported(std::uint8_t codec) {
  std::lock_guard<std::mutex> guard(m_RecordLock);
  for (std::uint8_t accepted : m_Capability.codecs)
    if (accepted == codec) return true;
  return false;
}

std::int32_t Lumacast2ClientToV1::OnStartSend(std::uint8_t layout) {
  std::lock_guard<std::recursive_mutex> guard(m_StreamLock);
  // An override of OnOpenStream may call OpenStream on this thread while the lock is held, which
  // works because the mutex is recursive. The pointer is checked again afterwards, since returning
  // true does not prove that a stream was attached.
  if (!m_pScreenStreamToV1 && !OnOpenStream(0, GENDER_TYPE_SEND, true, true))
    return SetError(-6527004, L"m_pScreenStreamToV1");
  SendScreenStreamToV1* stream = m_pScreenStreamToV1;
  if (!stream) return SetError(-6527004, L"m_pScreenStreamToV1");
  if (RefreshCapability() < 0) {
    CopyError(*m_pCmdClient);
    return GetErrorCode();
  }
  const Lmc1DeviceCapability capability = CapabilityRecord();
  ScreenParamType param = DefaultScreenParam();
  param.strReserved = std::string(1, static_cast<char>(layout));
  // Layout 128 sends H.264 at the full size, every other layout JPEG at about half.
  if (layout == 128) {
    param.VideoParam.usWidth = capability.w();
    param.VideoParam.usHeight = capability.h();
    param.VideoParam.VideoCodec = kVideoCodecH264;
  } else {
    // Half the size, rounded down to a multiple of 16: 1920 gives 60 * 16 = 960, and 1080 gives 33
    // * 16 = 528 rather than 540.
    param.VideoParam.usWidth = static_cast<std::uint16_t>((capability.w() / 32) * 16);
    param.VideoParam.usHeight = static_cast<std::uint16_t>((capability.h() / 32) * 16);
    param.VideoParam.VideoCodec = kVideoCodecJpeg;
  }
  if (!stream->OnStart(&param, layout)) return SetError(-6527004, L"OnStartSend");
  if (stream->ConferenceStart(&param, layout) < 0) {
    CopyError(*stream);
    return GetErrorCode();
  }
  // Requested last, once the conference has started, so that the receiver begins with a complete
  // picture.
  stream->OnRequestFullFrame();
  return SetError(0);
}

void Lumacast2ClientToV1::OnStopSend(std::uint8_t) {
  std::lock_guard<std::recursive_mutex> guard(m_StreamLock);
  // A stop without an open stream is not an error.
  if (m_pScreenStreamToV1) {
    m_pScreenStreamToV1->Stop(10000);
    m_pScreenStreamToV1->OnStop();
  }
  SetError(0);
}

bool Lumacast2ClientToV1::HandleRefreshScreen() {
  std::lock_guard<std::recursive_mutex> guard(m_StreamLock);
  if (!m_pScreenStreamToV1) {
    SetError(-6527004, L"m_pScreenStreamToV1");
    return false;
  }
  const bool result = m_pScreenStreamToV1->OnRequestFullFrame();
  SetError(0);
  return result;
}

void Lumacast2ClientToV1::HandleKeyboardCommand(const std::string& params) {
  std::lock_guard<std::recursive_mutex> guard(m_StreamLock);
  SendScreenStreamToV1* stream = m_pScreenStreamToV1;
  Lmc1RemoteInputDecoder::Sink sink;
  if (stream) {
    // The callbacks hold a bare stream pointer. The lock stays held through the decoder call, so
    // DetachStream cannot complete in the meantime.
    sink.keyboard = [stream](const KeybordNotificationParams& key) { stream->OnKeyboardNotification(key); };
    sink.absoluteMouse = [stream](std::int32_t x, std::int32_t y) { stream->OnABSMouseNotification(x, y); };
  }
  // The axis state follows the receiver even while no stream takes input.
  m_InputDecoder.Keyboard(params, sink);
}

void Lumacast2ClientToV1::HandleMouseCommand(const std::string& params) {
  std::lock_guard<std::recursive_mutex> guard(m_StreamLock);
  SendScreenStreamToV1* stream = m_pScreenStreamToV1;
  // Unlike keyboard input, mouse input without a stream never reaches the decoder.
  if (!stream) return;
  Lmc1RemoteInputDecoder::Sink sink;
  sink.mouse = [stream](const MouseNotificationParams& mouse) { stream->OnMouseNotification(mouse); };
  m_InputDecoder.Mouse(params, sink);
}

void Lumacast2ClientToV1::HandleTouchEvent(std::uint8_t id, std::uint16_t x, std::uint16_t y, std::uint8_t state) {
  std::lock_guard<std::recursive_mutex> guard(m_StreamLock);
  SendScreenStreamToV1* stream = m_pScreenStreamToV1;
  if (!stream) return;
  Lmc1RemoteInputDecoder::Sink sink;
  sink.touch = [stream](const TouchNotificationParams& touch) { stream->OnTouchNotification(touch); };
  m_InputDecoder.Touch(id, x, y, state, sink);
}

}  // namespace Lumacast2

/*
 * Drives a receiver over one command connection. A command method packs its parameters into a byte
 * string and passes it to Request, which lends out a place for the answer and waits for it; touch,
 * mouse and input events skip Request and go out directly. ConnectToDeviceThruIP stores the
 * version and encryption flags that LoginEx and the version predicates read, and GetDeviceCap
 * stores the feature bits, so both belong before the methods that depend on them. The play methods
 * share m_PlayState, and a helper thread holds requests back while a video pre-buffers.
 */
#include "lmc1/cmd_client.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstring>

#include "foundation/wide_text.h"
#include "lmc1/lmc1_log.h"
#include "lmc1/wire_bytes.h"
#include "platform/sockets.h"
#include "platform/time_services.h"

namespace plat = lumacast::platform;
using namespace lmc1wire;

namespace {

const char kCommandPrefix[8] = {'v', 'y', 'r', 'c', 'm', 'd', 0, 0};
const char kAlivePrefix[8] = {'v', 'y', 'r', 'a', 'l', 'i', 'v', 'e'};

// A text cut or NUL-padded to a fixed field.
std::string Field(const std::string& text, std::size_t width) {
  // A text of exactly the field's width, or longer, fills the field with no closing NUL; a
  // 10-character name in a 48-byte field is followed by 38 NULs.
  std::string field = text.substr(0, width);
  field.resize(width, '\0');
  return field;
}

std::string Hex(const std::uint8_t* bytes, std::size_t length) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

}  // namespace

constexpr std::uint16_t CmdClient::kDefaultCommandPorts[2];

CmdClient::CmdClient() {
  SetCmdPrefix(kCommandPrefix, 8);
  SetCustCmdPrefix(kAlivePrefix);
  RegisterReaders();
}

CmdClient::~CmdClient() { StopCommandThreads(); }

// The connection is closed before the joins. The thread pointers are taken and cleared under the
// lock but joined outside it, so each thread is joined by one caller and a second call finds
// nothing left to join. The notification ends the wait in PreBufferThread, which treats a wake-up
// as the end of the wait.
void CmdClient::StopCommandThreads() {
  CloseConnect();
  std::thread* alive;
  std::thread* preBuffer;
  {
    std::lock_guard<std::mutex> guard(m_HelperThreadLock);
    alive = m_pAliveThread;
    preBuffer = m_pPreBufThread;
    m_pAliveThread = nullptr;
    m_pPreBufThread = nullptr;
  }
  m_PreBufCondition.notify_all();
  JoinThread(preBuffer);
  JoinThread(alive);
  StopThreads();
}

// Sends one command and waits for its answer, whose code is the command's plus one (0x84 is
// answered by 0x85). With resultByte the answer is a single byte that becomes the return value, so
// 0 to 255 are results and negative values are errors; otherwise the answer goes to out. The
// output travels as a void pointer, so the type passed for a code must match what the reader of
// that answer writes.
int CmdClient::Request(std::uint8_t code, const wchar_t* name, const std::string& params, void* out,
                       int timeoutSeconds, bool resultByte) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  std::uint8_t result = 0;
  // A request from inside another one's message pump is refused before it
  // touches that one's answer output.
  if (m_bPending) return SetError(-6527002, L"ProtocolBase::RequestCommand");
  {
    std::lock_guard<std::recursive_mutex> requestGuard(m_RequestLock);
    m_pAnswerOutput = resultByte ? static_cast<void*>(&result) : out;
  }
  const int r = RequestCommand(code, static_cast<std::uint8_t>(code + 1), name, params, true, timeoutSeconds);
  {
    // The output may point at a local variable of this call or of its caller. Clearing it under
    // the request lock keeps an answer that arrives late from being written to memory that is no
    // longer in use.
    std::lock_guard<std::recursive_mutex> requestGuard(m_RequestLock);
    m_pAnswerOutput = nullptr;
  }
  if (r < 0) return GetErrorCode();
  if (!resultByte) return r;
  return SetError(result);
}

int CmdClient::RequestResultByte(std::uint8_t code, const wchar_t* name, const std::string& params,
                                 int timeoutSeconds) {
  return Request(code, name, params, nullptr, timeoutSeconds, true);
}

int CmdClient::ConnectByAddress(std::uint32_t addressNetworkOrder, const std::vector<std::uint16_t>& ports,
                                int timeoutSeconds) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = addressNetworkOrder;
  return ConnectByHost(plat::addressText(reinterpret_cast<sockaddr*>(&address)), ports, timeoutSeconds);
}

int CmdClient::ConnectByHost(const std::string& host, const std::vector<std::uint16_t>& ports,
                             int timeoutSeconds) {
  return OpenConnect(host, ports, 0, timeoutSeconds);
}

int CmdClient::GetDeviceCap(Lmc1DeviceCapability& capability) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_INFO, "GetDeviceCap");
  const int r = Request(0x80, L"GetDeviceCap", std::string(), &capability, 10, false);
  if (r < 0) return r;
  // The flags are kept only after a successful answer; on failure the HasFbf predicates go on
  // using the previous ones.
  m_Fbf = capability.fbf();
  m_Fbf2 = capability.fbf2();
  m_Fbf3 = capability.fbf3();
  return r;
}

int CmdClient::GetDeviceStatus(std::uint8_t status[2]) {
  LMC1_LOG(Logger::LEVEL_INFO, "GetDeviceStatus");
  return Request(0x82, L"GetDeviceStatus", std::string(), status, 10, false);
}

namespace {

// The local IPv4 address of a connected socket, in network order.
bool LocalIpv4(plat::SocketHandle socket, std::uint32_t* address) {
  std::string host;
  if (!plat::localAddress(socket, &host, nullptr)) return false;
  sockaddr_storage storage{};
  socklen_t length = 0;
  *address = 0;
  // A local address that is not IPv4 still counts as success and leaves 0 in the field. Only a
  // socket whose address cannot be read makes the login fail.
  if (plat::makeAddress(host, 0, &storage, &length) && storage.ss_family == AF_INET)
    *address = reinterpret_cast<sockaddr_in*>(&storage)->sin_addr.s_addr;
  return true;
}

}  // namespace

int CmdClient::Login(const std::string& userName, const std::string& code) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  // The code never reaches a log line.
  LMC1_LOG(Logger::LEVEL_INFO, "Login %s %s", userName.c_str(), "xxxx");
  std::uint32_t local = 0;
  if (!LocalIpv4(m_Socket.GetSocket(), &local)) return SetSystemError();
  // The record is 60 bytes: the name in 48, the local IPv4 address in 4 and the code in 8.
  std::string record = Field(userName, 48);
  record.append(reinterpret_cast<const char*>(&local), 4);
  record += Field(code, 8);
  const int r = RequestResultByte(0x84, L"Login", record);
  if (r >= 0) LMC1_LOG(Logger::LEVEL_DEBUG, "Login RET 0x%02X", r);
  return r;
}

int CmdClient::LoginEx(const std::string& userName, const std::string& code, std::uint8_t os, std::uint8_t app,
                       std::uint8_t poin, std::uint8_t sb, std::uint32_t ver, const std::uint8_t pid[8], bool enc) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_INFO, "LoginEx %s os:%d app:%d poin:%d sb:%d ver:%d pid:%s enc:%d", userName.c_str(), os,
           app, poin, sb, static_cast<int>(ver), Hex(pid, 8).c_str(), enc ? 1 : 0);
  // The strongest protection the receiver offers that this side can serve.
  int mode = kEncryptNone;
  // The two receiver flags come from ConnectToDeviceThruIP, so without that call this choice rests
  // on whatever they held before. Full protection is tried first; if the receiver offers it but
  // CanProtect refuses it, the partial mode still gets its chance.
  if (enc && m_bFullEncryption && CanProtect(kEncryptFull))
    mode = kEncryptFull;
  else if (enc && m_bPartialEncryption && CanProtect(kEncryptPartial))
    mode = kEncryptPartial;
  m_EncryptMode = mode;

  std::uint32_t local = 0;
  if (!LocalIpv4(m_Socket.GetSocket(), &local)) return SetSystemError();
  // The record has a fixed size of 128 bytes and starts zeroed, so the bytes from 80 on go out as
  // zeros.
  std::uint8_t record[128] = {};
  std::memcpy(record, Field(userName, 48).data(), 48);
  std::memcpy(record + 48, &local, 4);
  std::memcpy(record + 52, Field(code, 8).data(), 8);
  record[60] = os;
  record[61] = app;
  record[62] = poin;
  record[63] = sb;
  // Bytes 48 to 63 hold the address (4), the code (8) and the four single-byte values: 16 bytes,
  // exactly one AES block. They must all be in place before this call. The name before them and
  // the fields after them stay readable, which lets the receiver find the mode flags at 78 and 79.
  if (mode == kEncryptPartial || mode == kEncryptFull) Encrypt(1, record + 48, 16);
  PutBE16(record + 64, 0x0100);
  PutBE32(record + 66, ver);
  std::memcpy(record + 70, pid, 8);
  // At most one of these two flags is 1, and both are 0 without protection. They must agree with
  // the mode used for the block above, or the receiver would read it wrongly.
  record[78] = mode == kEncryptPartial ? 1 : 0;
  record[79] = mode == kEncryptFull ? 1 : 0;
  const int r = RequestResultByte(0x92, L"LoginEx", std::string(reinterpret_cast<char*>(record), sizeof record));
  std::memset(record, 0, sizeof record);
  if (r >= 0) LMC1_LOG(Logger::LEVEL_DEBUG, "LoginEx RET 0x%02X", r);
  return r;
}

namespace {

// Runs a play-state request: the new state holds while the request runs and
// stays on a result the rule accepts, else the previous one comes back.
template <class Request, class Keep>
int WithPlayState(std::atomic<int>& state, int newState, Request request, Keep keep) {
  // The new state is set before the request so that code running during the wait already sees it.
  // For a start, an answer of 1 keeps kImagePlaying, while 0 or an error brings back the state
  // from before the call.
  const int previous = state.exchange(newState);
  const int r = request();
  if (!keep(r)) state = previous;
  return r;
}

}  // namespace

int CmdClient::StartPlayImage(std::uint8_t value) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_INFO, "StartPlayImage 0x%02X %d", value, m_PlayState.load());
  return WithPlayState(
      m_PlayState, kImagePlaying,
      [&] { return RequestResultByte(0x86, L"StartPlayImage", std::string(1, static_cast<char>(value))); },
      [](int r) { return r > 0; });
}

int CmdClient::StartPlayAckImage(std::uint8_t value) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_INFO, "StartPlayAckImage 0x%02X %d", value, m_PlayState.load());
  return WithPlayState(
      m_PlayState, kImagePlaying,
      [&] { return RequestResultByte(0x8C, L"StartPlayAckImage", std::string(1, static_cast<char>(value))); },
      [](int r) { return r > 0; });
}

int CmdClient::PausePlayImage(std::uint8_t value) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_INFO, "PausePlayImage 0x%02X %d", value, m_PlayState.load());
  return WithPlayState(
      m_PlayState, kImagePaused,
      [&] { return RequestResultByte(0x94, L"PausePlayImage", std::string(1, static_cast<char>(value))); },
      [](int r) { return r > 0; });
}

int CmdClient::StopPlayImage(std::uint8_t value, bool force) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_INFO, "StopPlayImage 0x%02X %d %d", value, force ? 1 : 0, m_PlayState.load());
  const int state = m_PlayState;
  // Without force, a stop when no image is playing or paused reports 1 and sends nothing. With
  // force the command goes out in whatever state, including while a video plays.
  if (!force && state != kImagePlaying && state != kImagePaused) return SetError(1);
  return WithPlayState(
      m_PlayState, kIdle,
      [&] { return RequestResultByte(0x88, L"StopPlayImage", std::string(1, static_cast<char>(value))); },
      [](int r) { return r > 0 || r == -6528101; });
}

int CmdClient::CheckNCC() {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_INFO, "CheckNCC %d %d", m_bIgnoreNCC.load() ? 1 : 0, m_PlayState.load());
  // With the check switched off the receiver is not asked, and the caller gets 1 as the result.
  if (m_bIgnoreNCC) return SetError(1);
  const int r = RequestResultByte(0x8A, L"CheckNCC", std::string());
  if (r >= 0) LMC1_LOG(Logger::LEVEL_DEBUG, "CheckNCC RET 0x%02X", r);
  return r;
}

void CmdClient::SetIgnoreNCC(bool ignore) { m_bIgnoreNCC = ignore; }

bool CmdClient::GetIgnoreNCC() { return m_bIgnoreNCC; }

int CmdClient::ConnectToDeviceThruIP(Lmc1DeviceRecord& record) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_INFO, "ConnectToDeviceThruIP");
  const int r = Request(0x90, L"ConnectToDeviceThruIP", std::string(), &record, 10, false);
  if (r < 0) return r;
  LMC1_LOG(Logger::LEVEL_INFO, "DevAnnounce %s %hu %hu %hu %hu", record.SecondText().c_str(), record.Port(),
           record.ImageBlockPort(), record.Value12(), record.Value14());
  // The clearing has to come before the two encryption flags are copied, since LoginEx picks its
  // mode from the copies and not from the record.
  record.ClearEncryptionOfOldReceivers();
  m_DeviceVersion = record.ProtocolVersion();
  m_bPartialEncryption = record.PartialEncryption();
  m_bFullEncryption = record.FullEncryption();
  std::string peer;
  sockaddr_storage storage{};
  socklen_t length = 0;
  // The address the connection really reached replaces the one in the record. If the peer is not
  // IPv4 or cannot be read, the record keeps what the receiver sent.
  if (plat::peerAddress(m_Socket.GetSocket(), &peer, nullptr) && plat::makeAddress(peer, 0, &storage, &length) &&
      storage.ss_family == AF_INET)
    record.SetIpv4NetworkOrder(reinterpret_cast<sockaddr_in*>(&storage)->sin_addr.s_addr);
  return GetErrorCode();
}

int CmdClient::ChangeValue(const std::uint8_t name[32], const std::uint8_t value[32], int timeoutSeconds) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  // Values may be secret: only the verbose level shows them.
  LMC1_LOG(Logger::LEVEL_VERBOSE, "ChangeValue %s %s", Hex(name, 32).c_str(), Hex(value, 32).c_str());
  std::string params(reinterpret_cast<const char*>(name), 32);
  params.append(reinterpret_cast<const char*>(value), 32);
  return RequestResultByte(0x96, L"ChangeValue", params, timeoutSeconds);
}

int CmdClient::GetValue(const std::uint8_t name[32], std::string& value, int timeoutSeconds) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_VERBOSE, "GetValue %s", Hex(name, 32).c_str());
  return Request(0x98, L"GetValue", std::string(reinterpret_cast<const char*>(name), 32), &value, timeoutSeconds,
                 false);
}

int CmdClient::ForwardMessage(std::uint32_t id, std::uint32_t size, const void* data, std::string& reply,
                              bool dontReply) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_INFO, "ForwardMessage id:%u size:%u dontrep:%d", id, size, dontReply ? 1 : 0);
  // The message data follows a 32-byte header: id (4), size (4), the no-reply flag (1) and 23 zero
  // bytes.
  std::string params;
  AppendBE32(params, id);
  AppendBE32(params, size);
  params += static_cast<char>(dontReply ? 1 : 0);
  params.append(23, '\0');
  if (size > 0 && data) params.append(static_cast<const char*>(data), size);
  // A message that wants no reply passes a timeout of 0 seconds instead of 15.
  return Request(0xC0, L"ForwardMessage", params, &reply, dontReply ? 0 : 15, false);
}

int CmdClient::HideScreen(std::uint8_t value) {
  LMC1_LOG(Logger::LEVEL_INFO, "HideScreen 0x%02X", value);
  return RequestResultByte(0x9C, L"HideScreen", std::string(1, static_cast<char>(value)));
}

int CmdClient::ClearScreen(std::uint8_t value, int timeoutSeconds) {
  LMC1_LOG(Logger::LEVEL_INFO, "ClearScreen 0x%02X %d", value, timeoutSeconds);
  return RequestResultByte(0xB6, L"ClearScreen", std::string(1, static_cast<char>(value)), timeoutSeconds);
}

int CmdClient::TestPort(std::uint16_t port) {
  LMC1_LOG(Logger::LEVEL_INFO, "TestPort %hu", port);
  std::string params(1, static_cast<char>(0xA0));
  AppendBE16(params, port);
  // The answer's second byte is the result.
  return RequestResultByte(0x9E, L"TestPort", params);
}

// Appends only the length of the path, in little-endian order; the caller adds the path itself,
// because what follows it differs by command. It has to be called at the point where the length
// belongs in the parameters. A path that is too long leaves the parameters as they were and sets
// the error under the caller's name.
int CmdClient::VideoPathParams(const std::string& path, std::string* encoded, const wchar_t* name) {
  // The receiver keeps a path in a 256-byte area; a longer one is refused
  // here rather than overrunning its field.
  if (path.size() > kMaxVideoPath)
    return SetError(-plat::windowsNumberFromError(plat::SystemError::InvalidArgument), name);
  AppendLE16(*encoded, static_cast<std::uint16_t>(path.size()));
  return 0;
}

int CmdClient::PlayVideo(std::uint8_t a, std::uint8_t b, const std::string& path) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_INFO, "PlayVideo 0x%02X 0x%02X %s %d", a, b, path.c_str(), m_bMute.load() ? 1 : 0);
  std::string params;
  params += static_cast<char>(a);
  params += static_cast<char>(b);
  if (VideoPathParams(path, &params, L"PlayVideo") < 0) return GetErrorCode();
  params += path;
  params.resize(260, '\0');  // the path's NUL and the zero fill
  // Unlike the other play methods this one does not use WithPlayState, because the error path
  // below needs the playing state to last until StopVideo has run.
  const int previous = m_PlayState.exchange(kVideoPlaying);
  // Cleared before the request, not after it: if the flag is set while the answer is still
  // awaited, StartPreBufferWait sees that and starts no wait.
  m_bPreBufDone = false;
  const int r = RequestResultByte(0xA0, L"PlayVideo", params, 35);
  if (r < 0) {
    // StopVideo sends its command only in a video state, so it runs before the previous state is
    // put back; the recursive command lock lets it in. Its own outcome would replace the error, so
    // the error of the play request is saved around it and is what the caller gets.
    SaveError();
    if (r == -6528101) {
      const std::uint8_t extra[4] = {1, 0, 0, 0};
      StopVideo(0, path, extra);
    }
    RestoreError();
    m_PlayState = previous;
    return GetErrorCode();
  }
  // Only an answer of exactly 1 means the video is starting. Another non-negative answer is handed
  // to the caller, but the state returns to what it was.
  if (r == 1)
    StartPreBufferWait(200, m_bMute);
  else
    m_PlayState = previous;
  return r;
}

int CmdClient::RepeatMedia(const std::string& path) {
  LMC1_LOG(Logger::LEVEL_INFO, "RepeatMedia %s", path.c_str());
  return PlayVideo(0, 3, path);
}

int CmdClient::StopVideo(std::uint8_t value, const std::string& path, const std::uint8_t extra[4]) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_INFO, "StopVideo 0x%02X %s %d", value, path.c_str(), m_PlayState.load());
  const int state = m_PlayState;
  // With no video playing or paused there is nothing to stop: the result is 1 and no command is
  // sent. PauseVideo does the same.
  if (state != kVideoPlaying && state != kVideoPaused) return SetError(1);
  std::string params(1, static_cast<char>(value));
  if (VideoPathParams(path, &params, L"StopVideo") < 0) return GetErrorCode();
  params += path;
  params.append(reinterpret_cast<const char*>(extra), 4);
  // The error -6528101 leaves the client idle just as a positive answer does, while other errors
  // and 0 bring the video state back.
  return WithPlayState(
      m_PlayState, kIdle, [&] { return RequestResultByte(0xA2, L"StopVideo", params, 15); },
      [](int r) { return r > 0 || r == -6528101; });
}

int CmdClient::PauseVideo(std::uint8_t value, const std::string& path) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_INFO, "PauseVideo 0x%02X %s %d", value, path.c_str(), m_PlayState.load());
  const int state = m_PlayState;
  if (state != kVideoPlaying && state != kVideoPaused) return SetError(1);
  std::string params(1, static_cast<char>(value));
  if (VideoPathParams(path, &params, L"PauseVideo") < 0) return GetErrorCode();
  params += path;
  // One command serves both directions: a playing video becomes paused and a paused one becomes
  // playing. If the receiver answers 0 or the request fails, the earlier state returns.
  return WithPlayState(
      m_PlayState, state == kVideoPlaying ? kVideoPaused : kVideoPlaying,
      [&] { return RequestResultByte(0xA4, L"PauseVideo", params); }, [](int r) { return r > 0; });
}

int CmdClient::SetVideoVol(std::uint8_t volume) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_INFO, "SetVideoVol %d", volume);
  // The value 255 is not a loudness but the mute toggle that MuteUnmuteVolume sends. Setting a
  // real volume while muted therefore unmutes first. The test for 255 also ends the mutual
  // recursion, since the nested call skips this branch.
  if (volume != 255 && m_bMute) MuteUnmuteVolume();
  return RequestResultByte(0xA8, L"SetVideoVol", std::string(1, static_cast<char>(volume)));
}

int CmdClient::MuteUnmuteVolume() {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_INFO, "MuteUnmuteVolume %d", m_bMute.load() ? 1 : 0);
  const int state = m_PlayState;
  // The receiver is asked only while connected with a video playing or paused. Otherwise just the
  // local flag flips, and PlayVideo later passes it to the pre-buffer wait, which applies it to
  // the new video.
  if (IsConnected() && (state == kVideoPlaying || state == kVideoPaused)) {
    const int r = SetVideoVol(255);
    if (r < 0) return r;
    // An answer of 0 is a refusal. It becomes an error here because a return of 0 from this method
    // means muted; the flag stays unchanged.
    if (r == 0) return SetError(-6528309);
  }
  m_bMute = !m_bMute;
  // The result describes the new state: 0 for muted, 1 for audible, as in GetMuteState.
  return SetError(m_bMute ? 0 : 1);
}

int CmdClient::GetMuteState() { return SetError(m_bMute ? 0 : 1); }

int CmdClient::SeekVideo(std::uint8_t value, std::int32_t position, const std::string& path) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_INFO, "SeekVideo 0x%02X %d %s", value, position, path.c_str());
  std::string params(1, static_cast<char>(value));
  // Position and path length are little-endian, unlike the big-endian fields of SetFrameBuffer or
  // TestPort. The path starts after 11 bytes: value (1), position (4), zeros (4) and length (2).
  AppendLE32(params, static_cast<std::uint32_t>(position));
  params.append(4, '\0');
  if (VideoPathParams(path, &params, L"SeekVideo") < 0) return GetErrorCode();
  params += path;
  m_bPreBufDone = false;
  const int r = RequestResultByte(0xAA, L"SeekVideo", params);
  // Seeking waits for new pre-buffering with a shorter limit than PlayVideo and without muting
  // again, as the video is already loaded.
  if (r == 1) StartPreBufferWait(66, false);
  return r;
}

int CmdClient::GetVideoPos() {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  std::int32_t position = 0;
  const int r = Request(0xAC, L"GetVideoPos", std::string(), &position, 10, false);
  if (r < 0) return r;
  LMC1_LOG(Logger::LEVEL_DEBUG, "GetVideoPos VPOS_RET %d", position);
  // Negative return values are errors for the callers, so a negative position is turned into a
  // fixed error code and cannot be mistaken for another one. The duration is treated in the same
  // way.
  if (position < 0) return SetError(-6528103);
  return SetError(position);
}

int CmdClient::GetVideoDuration() {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  std::int32_t duration = 0;
  const int r = Request(0xB8, L"GetVideoDuration", std::string(16, '\0'), &duration, 10, false);
  if (r < 0) return r;
  LMC1_LOG(Logger::LEVEL_DEBUG, "GetVideoDuration VDUR_RET %d", duration);
  if (duration < 0) return SetError(-6528105);
  return SetError(duration);
}

int CmdClient::GetSenderCount() {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  std::uint32_t count = 0;
  const int r = Request(0xBC, L"GetSenderCount", std::string(), &count, 10, false);
  if (r < 0) return r;
  LMC1_LOG(Logger::LEVEL_DEBUG, "GetSenderCount SCNT_RET %d", static_cast<int>(count));
  // Dropping the top bit keeps the count from looking like an error: 0x80000003 is returned as 3.
  return SetError(static_cast<int>(count & 0x7FFFFFFF));
}

int CmdClient::SetFrameBuffer(std::uint16_t& w, std::uint16_t& h, std::uint8_t& abpp, std::uint8_t& cs,
                              std::uint8_t scl, std::uint8_t& cd, std::uint16_t adjustedWidth,
                              std::uint16_t adjustedHeight, std::uint8_t rotation) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  // Each side is limited on its own, so 3840 x 2160 becomes 1920 x 1080 but 1024 x 2000 becomes
  // 1024 x 1080, with another aspect ratio. Width and height are references, so the caller sees
  // the limited values even if the request then fails.
  if (IsVersionBelow302()) {
    w = std::min<std::uint16_t>(w, 1920);
    h = std::min<std::uint16_t>(h, 1080);
  }
  LMC1_LOG(Logger::LEVEL_INFO, "SetFrameBuffer %hu %hu %d %d %d %d %hu %hu %d", w, h, abpp, cs, scl, cd,
           adjustedWidth, adjustedHeight, rotation);
  std::string params;
  AppendBE16(params, w);
  AppendBE16(params, h);
  params += static_cast<char>(abpp);
  params += static_cast<char>(cs);
  params += static_cast<char>(scl);
  params += static_cast<char>(cd);
  AppendBE16(params, adjustedWidth);
  AppendBE16(params, adjustedHeight);
  params += static_cast<char>(rotation);
  params.append(8, '\0');
  // The request and the room for the answer are both 21 bytes. The array starts zeroed, so bytes
  // that are not filled in read as 0.
  std::uint8_t answer[21] = {};
  const int r = Request(0xBA, L"SetFrameBuffer", params, answer, 10, false);
  if (r < 0) return r;
  // Byte 6 is the status. When it is not 0 it becomes the positive return value and none of the
  // answered format is taken over, so callers must test for 0 and not merely for a non-negative
  // result.
  if (answer[6] != 0) return SetError(answer[6]);
  w = BE16(answer);
  h = BE16(answer + 2);
  abpp = answer[4];
  cs = answer[5];
  // A 0 here leaves the value that was asked for in place.
  if (answer[7] != 0) cd = answer[7];
  LMC1_LOG(Logger::LEVEL_INFO, "SetFrameBuffer recv %hu %hu %d %d %d", w, h, abpp, cs, cd);
  return SetError(0);
}

int CmdClient::SupervisorLogin(const std::string& password) {
  LMC1_LOG(Logger::LEVEL_INFO, "SupervisorLogin %s", "xxxx");
  std::string params = Field(password, 20);
  const int r = RequestResultByte(0xB0, L"SupervisorLogin", params);
  std::fill(params.begin(), params.end(), '\0');
  return r;
}

int CmdClient::SetPreBufTime(std::uint16_t time, bool force, std::uint8_t flag) {
  LMC1_LOG(Logger::LEVEL_INFO, "SetPreBufTime %hu %d %d", time, force ? 1 : 0, flag);
  // With force the call waits for its turn behind other commands. Without it the call never blocks
  // on the lock: an unchanged time returns 0 at once, and a lock held by another thread gives
  // -6527002. A thread that already holds the recursive lock gets through either way.
  std::unique_lock<std::recursive_mutex> guard(m_CommandLock, std::defer_lock);
  if (force) {
    guard.lock();
  } else {
    if (time == m_PreBufTime) return SetError(0);
    if (!guard.try_lock()) return SetError(-6527002, L"CmdClient::SetPreBufTime");
  }
  m_PreBufTime = time;
  std::string params;
  AppendBE16(params, time);
  params += static_cast<char>(flag);
  params += static_cast<char>(force ? 1 : 0);
  params.append(14, '\0');
  return RequestResultByte(0x8E, L"SetPreBufTime", params);
}

int CmdClient::SendTouchEvent(std::uint8_t id, std::uint16_t x, std::uint16_t y, std::uint8_t state) {
  if (!IsVersionAbove297()) return SetError(-6527005, L"SendTouchEvent");
  // Input events do not pass through Request: they take no command lock here, wait for no answer
  // and are not refused while another command is pending. The touch frame is 8 bytes with
  // big-endian coordinates and a zero at the end.
  std::string frame(1, static_cast<char>(0xF3));
  frame += static_cast<char>(id);
  AppendBE16(frame, x);
  AppendBE16(frame, y);
  frame += static_cast<char>(state);
  frame += '\0';
  return SendCommandData(frame.data(), static_cast<int>(frame.size()), 0, false);
}

int CmdClient::SendMouseEvent(bool left, bool right, bool middle, std::int8_t dx, std::int8_t dy,
                              std::int8_t wheel) {
  if (!IsVersionAbove297()) return SetError(-6527005, L"SendMouseEvent");
  std::string frame(1, static_cast<char>(0xF2));
  // The buttons share one byte, so left and middle together give 0x01 | 0x04 = 0x05. The movements
  // are signed bytes; -1 goes out as 0xFF.
  frame += static_cast<char>((left ? 0x01 : 0) | (right ? 0x02 : 0) | (middle ? 0x04 : 0));
  frame += static_cast<char>(dx);
  frame += static_cast<char>(dy);
  frame += static_cast<char>(wheel);
  return SendCommandData(frame.data(), static_cast<int>(frame.size()), 0, false);
}

int CmdClient::SendInputEvent(std::uint16_t type, std::uint16_t code, std::int32_t value) {
  if (!IsVersionAbove297()) return SetError(-6527005, L"SendInputEvent");
  std::string frame(1, static_cast<char>(0xF6));
  AppendBE16(frame, type);
  AppendBE16(frame, code);
  AppendBE32(frame, static_cast<std::uint32_t>(value));
  return SendCommandData(frame.data(), static_cast<int>(frame.size()), 0, false);
}

int CmdClient::SetPenAttribute(const std::uint8_t colour[3], std::uint8_t width) {
  if (!IsVersionAbove297()) return SetError(-6527005, L"SetPenAttribute");
  // Unlike the input events this is a command with an answer. Its parameters are 32 bytes: colour
  // (3), width (1) and 28 zeros.
  std::string params(reinterpret_cast<const char*>(colour), 3);
  params += static_cast<char>(width);
  params.append(28, '\0');
  return RequestResultByte(0xBE, L"SetPenAttribute", params);
}

// For receivers that fail the version test the answer is 0 even if SetPreBufTime stored a time,
// and GetPreBufFrames then yields 0 too.
int CmdClient::GetPreBufTime() { return IsVersionAbove282() ? m_PreBufTime.load() : 0; }

int CmdClient::GetKey(std::uint8_t key[4]) {
  LMC1_LOG(Logger::LEVEL_INFO, "GetKey");
  return Request(0xB2, L"GetKey", std::string(), key, 10, false);
}

int CmdClient::GetPlayState() { return m_PlayState; }

void CmdClient::SetPlayState(int state) { m_PlayState = state; }

void CmdClient::SetAliveTimeout(int seconds) { m_AliveTimeout = seconds; }

void CmdClient::Encrypt(int, std::uint8_t*, int) {}

// With this answer LoginEx settles on kEncryptNone, whatever the receiver offers, and does not
// reach Encrypt.
bool CmdClient::CanProtect(int) { return false; }

void CmdClient::OnAliveTick() {}

// Capability predicates.
bool CmdClient::IsVersionAbove272() { return VersionAbove(272); }
// Versions 277 and 278 count as having this feature whatever their flag byte holds. The result
// also matters to PreBufferThread, which then allows up to 1000 waiting steps.
bool CmdClient::HasFbf01() {
  const int v = m_DeviceVersion;
  return v == 277 || v == 278 || FbfFlag(m_Fbf, 0x01);
}
bool CmdClient::HasFbf02() {
  const int v = m_DeviceVersion;
  return v == 277 || v == 278 || FbfFlag(m_Fbf, 0x02);
}
bool CmdClient::HasFbf04() { return m_DeviceVersion == 278 || FbfFlag(m_Fbf, 0x04); }
bool CmdClient::HasFbf08() { return FbfFlag(m_Fbf, 0x08); }
bool CmdClient::HasFbf10() { return FbfFlag(m_Fbf, 0x10); }
bool CmdClient::HasFbf20() { return FbfFlag(m_Fbf, 0x20); }
bool CmdClient::HasFbf40() { return FbfFlag(m_Fbf, 0x40); }
bool CmdClient::HasFbf80() { return FbfFlag(m_Fbf, 0x80); }
bool CmdClient::HasFbf2_04() { return FbfFlag(m_Fbf2, 0x04); }
bool CmdClient::HasFbf2_08() { return FbfFlag(m_Fbf2, 0x08); }
bool CmdClient::IsVersionAbove280() { return VersionAbove(280); }
// Below version 281 the bit 0x02 of the second flag byte is not consulted; from 281 on it switches
// the feature off.
bool CmdClient::HasFbf08NotFbf2_02() {
  if (m_DeviceVersion < 281) return HasFbf08();
  return HasFbf08() && !(m_Fbf2 & 0x02);
}
bool CmdClient::IsVersionAbove281() { return VersionAbove(281); }
bool CmdClient::IsVersionAbove282() { return VersionAbove(282); }
bool CmdClient::IsVersionAbove283() { return VersionAbove(283); }
bool CmdClient::IsVersionAbove284() { return VersionAbove(284); }
bool CmdClient::IsVersionAbove285() { return VersionAbove(285); }
bool CmdClient::IsVersionAbove286() { return VersionAbove(286); }
bool CmdClient::IsVersionAtLeast288() { return m_DeviceVersion >= 288; }
bool CmdClient::IsVersionAbove288() { return VersionAbove(288); }
bool CmdClient::IsVersionAtLeast290() { return m_DeviceVersion >= 290; }
int CmdClient::GetPreBufFrames() {
  const int time = GetPreBufTime();
  if (time == 0) return 0;
  // The time of one frame depends on the version: 1000 gives 30 frames with the divisor 33 and 100
  // with 10. The division rounds down, so a short time such as 20 gives 0 frames with the divisor
  // 33.
  return IsVersionAbove288() ? time / 33 : time / 10;
}
bool CmdClient::IsVersionAbove290() { return VersionAbove(290); }
bool CmdClient::HasFbf2_10() { return FbfFlag(m_Fbf2, 0x10); }
bool CmdClient::IsVersionAbove291() { return VersionAbove(291); }
bool CmdClient::IsVersionAbove292() { return VersionAbove(292); }
bool CmdClient::HasFbf2_20() { return FbfFlag(m_Fbf2, 0x20); }
bool CmdClient::HasFbf2_40() { return FbfFlag(m_Fbf2, 0x40); }
bool CmdClient::HasFbf2_80() { return FbfFlag(m_Fbf2, 0x80); }
bool CmdClient::IsVersionAbove293() { return VersionAbove(293); }
bool CmdClient::IsVersionAbove294() { return VersionAbove(294); }
bool CmdClient::IsVersionAbove297() { return VersionAbove(297); }
bool CmdClient::IsVersionAbove295() { return VersionAbove(295); }
bool CmdClient::HasFbf3_01() { return IsVersionAbove297() && (m_Fbf3 & 0x01); }
bool CmdClient::IsVersionAbove298() { return VersionAbove(298); }
bool CmdClient::IsVersionAbove300() { return VersionAbove(300); }
bool CmdClient::IsVersionBelow302() { return m_DeviceVersion < 302; }

void CmdClient::StartPreBufferWait(int steps, bool mute) {
  // The flag may have been set while the request was still waiting for its answer; then there is
  // nothing left to wait for.
  if (m_bPreBufDone) return;
  std::thread* previous;
  {
    std::lock_guard<std::mutex> guard(m_HelperThreadLock);
    previous = m_pPreBufThread;
    m_pPreBufThread = nullptr;
  }
  if (previous) {
    // The earlier thread may still be trying to get the command lock that the caller of this
    // method holds. The cancel flag makes it give up, so the join can finish. The flag is lowered
    // only after the join, and before the new thread starts, which would otherwise stop at once.
    m_bPreBufCancel = true;
    m_PreBufCondition.notify_all();
    JoinThread(previous);
    m_bPreBufCancel = false;
  }
  // Reset before the new thread exists; a true value left from the last run would end the loop
  // below immediately.
  m_bPreBufThreadStarted = false;
  {
    std::lock_guard<std::mutex> guard(m_HelperThreadLock);
    m_pPreBufThread = new std::thread([this, steps, mute] { PreBufferThread(steps, mute); });
  }
  // Waits up to 400 x 15 ms = 6 s for the thread to run. The thread marks the client as pending
  // before it reports its start, so on a normal return later requests are already being held back.
  for (int i = 0; i < 400 && !m_bPreBufThreadStarted; ++i) plat::sleepMs(15);
}

// Waits in steps until the video is pre-buffered, then mutes it if the client was muted when it
// started. The wait ends early when the state is no longer kVideoPlaying or when a new wait
// cancels this one.
void CmdClient::PreBufferThread(int steps, bool mute) {
  // While this is set, Request refuses commands with -6527002.
  m_bPending = true;
  m_bPreBufThreadStarted = true;
  LMC1_LOG(Logger::LEVEL_INFO, "WaitPreBufDone");
  const int limit = HasFbf01() ? 1000 : steps;
  {
    std::unique_lock<std::mutex> guard(m_PreBufLock);
    for (int i = 0; i < limit && m_PlayState == kVideoPlaying && !m_bPreBufDone && !m_bPreBufCancel; ++i) {
      // A wake-up ends the wait whatever its cause, with no second look at the flags; only a
      // timeout leads to another step.
      if (m_PreBufCondition.wait_for(guard, std::chrono::milliseconds(kPollPeriodMs)) ==
          std::cv_status::no_timeout)
        break;
    }
  }
  // Must be cleared before the muting below, whose volume command goes through Request and would
  // be refused.
  m_bPending = false;
  if (mute) {
    // The caller that starts a new wait holds the command lock while it
    // joins this thread: never block on it then.
    while (!m_CommandLock.try_lock()) {
      // Giving up here leaves m_bMute as it was, so a new PlayVideo can still pass the mute on to
      // its own wait.
      if (m_bPreBufCancel) {
        LMC1_LOG(Logger::LEVEL_INFO, "PreBufDone");
        return;
      }
      plat::sleepMs(5);
    }
    // MuteUnmuteVolume toggles, so the flag is first put to unmuted: the call sends the mute
    // command for the new video and sets the flag again. If the receiver refuses, the flag stays
    // false, which matches a video that is still audible.
    m_bMute = false;
    MuteUnmuteVolume();
    m_CommandLock.unlock();
  }
  LMC1_LOG(Logger::LEVEL_INFO, "PreBufDone");
}

// The readers of the command channel (answers and receiver events), the
// event handlers with their default callbacks, and the acknowledgements.
#include <cstring>

#include "lmc1/cmd_client.h"
#include "lmc1/lmc1_log.h"
#include "lmc1/wire_bytes.h"
#include "platform/sockets.h"

namespace plat = lumacast::platform;
using namespace lmc1wire;

namespace {

// The loop variable is unsigned so that bytes from 0x80 up give a valid index: 0xB6 becomes "B6",
// where a negative char would index before the table.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

// A NUL-terminated text inside a field, never read beyond the field.
std::string FieldText(const std::string& params, std::size_t offset, std::size_t width) {
  // Also keeps the subtraction below from wrapping when the offset lies past the end.
  if (offset >= params.size()) return std::string();
  width = std::min(width, params.size() - offset);
  const char* start = params.data() + offset;
  const void* nul = std::memchr(start, 0, width);
  // Without a NUL the whole width is taken as text, so a completely filled field loses nothing.
  return std::string(start, nul ? static_cast<const char*>(nul) - start : width);
}

// A read that failed for a reason the socket does not give (a size field
// beyond its limit) ends the stream like a read error.
int RefuseSize() {
  plat::setLastSocketError(plat::SystemError::MessageTooLong);
  return -1;
}

}  // namespace

int CmdClient::ReadAnswer(std::string& params, int length) { return RecvParams(params, length); }

// Binds codes to two kinds of function. A reader takes the exact number of bytes its code carries
// off the stream and returns a positive count, or zero or less on failure. A handler then
// interprets those bytes, and its result decides about the acknowledgement. Answer readers consume
// their bytes even when m_pAnswerOutput is null, because bytes left behind would be taken for the
// next command.
void CmdClient::RegisterReaders() {
  // Answers of the sender's own requests: the reader writes into the output
  // the request set up (a one-byte result unless said otherwise).
  auto resultByte = [this](int length, int index) {
    // length and index are captured by value, as the inner function outlives the call that made
    // it.
    return [this, length, index](std::string& params) {
      const int r = ReadAnswer(params, length);
      if (r > 0 && m_pAnswerOutput)
        *static_cast<std::uint8_t*>(m_pAnswerOutput) = static_cast<std::uint8_t>(params[index]);
      return r;
    };
  };
  // The request must point m_pAnswerOutput at a buffer of at least this length: 2 bytes for 0x83,
  // 4 for 0xB3 and 21 for 0xBB.
  auto copyBytes = [this](int length) {
    return [this, length](std::string& params) {
      const int r = ReadAnswer(params, length);
      if (r > 0 && m_pAnswerOutput) std::memcpy(m_pAnswerOutput, params.data(), static_cast<std::size_t>(length));
      return r;
    };
  };
  // Only the first four bytes form the number, whatever the length; FF FF FF FE gives -2.
  auto signed32 = [this](int length) {
    return [this, length](std::string& params) {
      const int r = ReadAnswer(params, length);
      if (r > 0 && m_pAnswerOutput)
        *static_cast<std::int32_t*>(m_pAnswerOutput) = static_cast<std::int32_t>(BE32(params.data()));
      return r;
    };
  };
  for (std::uint8_t code : {0x85, 0x87, 0x89, 0x8B, 0x8D, 0x8F, 0x93, 0x95, 0x97, 0x9D, 0xA1, 0xA3, 0xA5, 0xA9,
                            0xAB, 0xAF, 0xB1, 0xB7, 0xBF})
    SetParamReader(code, resultByte(1, 0));
  // This answer has two bytes and the result is the second; the first is read and dropped.
  SetParamReader(0x9F, resultByte(2, 1));
  SetParamReader(0x81, [this](std::string& params) { return ReadCapability(params); });
  SetParamReader(0x83, copyBytes(2));
  SetParamReader(0x91, [this](std::string& params) {
    const int r = ReadAnswer(params, Lmc1DeviceRecord::kSize);
    if (r > 0 && m_pAnswerOutput)
      std::memcpy(static_cast<Lmc1DeviceRecord*>(m_pAnswerOutput)->bytes.data(), params.data(),
                  Lmc1DeviceRecord::kSize);
    return r;
  });
  // All 32 bytes are handed over, including any NUL padding, so cutting the text is left to the
  // request.
  SetParamReader(0x99, [this](std::string& params) {
    const int r = ReadAnswer(params, 32);
    if (r > 0 && m_pAnswerOutput) *static_cast<std::string*>(m_pAnswerOutput) = params;
    return r;
  });
  SetParamReader(0xAD, signed32(4));
  SetParamReader(0xB3, copyBytes(4));
  SetParamReader(0xB9, signed32(20));  // the duration, then 16 bytes read and dropped
  SetParamReader(0xBB, copyBytes(21));
  SetParamReader(0xBD, [this](std::string& params) {
    const int r = ReadAnswer(params, 4);
    if (r > 0 && m_pAnswerOutput) *static_cast<std::uint32_t*>(m_pAnswerOutput) = BE32(params.data());
    return r;
  });
  SetParamReader(0xC1, [this](std::string& params) { return ReadForwardReply(params); });

  // Receiver events.
  auto fixed = [this](int length) {
    return [this, length](std::string& params) { return RecvParams(params, length); };
  };
  auto oneByte = [this](std::string& params) {
    const int r = RecvParams(params, 1);
    if (r > 0) LMC1_LOG(Logger::LEVEL_DEBUG, "Recv1ByteData 0x%02X", static_cast<unsigned char>(params[0]));
    return r;
  };
  SetParamReader(0x70, [this](std::string& params) {
    LMC1_LOG(Logger::LEVEL_DEBUG, "Recv15ByteData");
    return RecvParams(params, 15);
  });
  SetCommandHandler(0x70, [this](const std::string& p) { return OnRefreshScreen(p); });
  SetParamReader(0x84, fixed(80));
  // The text is the last 28 bytes of the 80-byte block, offsets 52 to 79; the rest is not passed
  // on.
  SetCommandHandler(0x84, [this](const std::string& p) { return OnLogin(FieldText(p, 52, 28)); });
  SetParamReader(0x86, oneByte);
  SetCommandHandler(0x86, [this](const std::string& p) { return OnStartPlayImage(static_cast<std::uint8_t>(p[0])); });
  SetParamReader(0x88, oneByte);
  SetCommandHandler(0x88, [this](const std::string& p) { return OnStopPlayImage(static_cast<std::uint8_t>(p[0])); });
  SetParamReader(0x94, oneByte);
  SetCommandHandler(0x94, [this](const std::string& p) { return OnPausePlayImage(static_cast<std::uint8_t>(p[0])); });
  SetParamReader(0x96, fixed(64));
  SetCommandHandler(0x96, [this](const std::string& p) {
    LMC1_LOG(Logger::LEVEL_DEBUG, "OnChangeValueImpl");
    // Two 32-byte fields, passed at full width without stopping at a NUL, so binary values
    // survive.
    return OnChangeValue(p.substr(0, 32), p.substr(32, 32));
  });
  SetParamReader(0x9A, oneByte);
  SetCommandHandler(0x9A, [this](const std::string& p) { return OnDeviceNotice(static_cast<std::uint8_t>(p[0])); });
  SetParamReader(0xA2, [this](std::string& params) { return ReadStopVideo(params); });
  SetCommandHandler(0xA2, [this](const std::string& p) {
    LMC1_LOG(Logger::LEVEL_DEBUG, "OnStopVideoImpl");
    // The length field may claim more than the 256-byte path area holds.
    const std::size_t length = std::min<std::size_t>(LE16(p.data() + 1), 256);
    // Layout of the 263 bytes: value at 0, little-endian length at 1, path area from 3 to 258,
    // extra bytes from 259 to 262. The extra bytes stay at 259 however short the path is.
    return OnStopVideo(static_cast<std::uint8_t>(p[0]), FieldText(p, 3, length), p.substr(259, 4));
  });
  SetParamReader(0xC0, [this](std::string& params) { return ReadForwardEvent(params); });
  SetCommandHandler(0xC0, [this](const std::string& p) {
    // The header is 32 bytes: id at 0, size at 4, the reply flag at 8. The message itself starts
    // at offset 32.
    const std::uint32_t id = BE32(p.data());
    const std::uint32_t size = BE32(p.data() + 4);
    const std::uint8_t dontReply = static_cast<std::uint8_t>(p[8]);
    LMC1_LOG(Logger::LEVEL_INFO, "OnForwardMessageImpl id:%d size:%d dontrep:0x%02X", static_cast<int>(id),
             static_cast<int>(size), dontReply);
    std::string reply;
    // The callback's return value is not used; what it puts into reply is the answer.
    OnForwardMessage(id, size, p.substr(32), reply);
    if (dontReply == 0) {
      // Same shape as ReadForwardReply expects: a big-endian length, 12 zero bytes, then the data.
      // A 3-byte reply gives 00 00 00 03, the zeros and the 3 bytes, 19 in all.
      std::string answer;
      AppendBE32(answer, static_cast<std::uint32_t>(reply.size()));
      answer.append(12, '\0');
      answer += reply;
      AckCommand(0xC1, L"OnForwardMessage", answer);
    }
    // Negative on purpose: 0xC0 + 1 is the 0xC1 just sent, so a result from 0 to 255 would make
    // HandleRetVal send a second answer.
    return -1;
  });
  SetParamReader(0xC3, oneByte);
  SetCommandHandler(0xC3, [this](const std::string& p) { return OnSidebar(static_cast<std::uint8_t>(p[0])); });
  SetParamReader(0xF0, fixed(7));
  SetCommandHandler(0xF0, [this](const std::string& p) { return OnRelayCommand(p); });
  SetParamReader(0xF1, fixed(19));
  SetCommandHandler(0xF1, [this](const std::string& p) { return OnKeyboardCommand(p); });
  SetParamReader(0xF2, fixed(7));
  SetCommandHandler(0xF2, [this](const std::string& p) { return OnMouseCommand(p); });
  SetParamReader(0xF3, fixed(7));
  SetCommandHandler(0xF3, [this](const std::string& p) {
    // Six of the seven bytes are used. The callback's result is dropped, so an override cannot
    // cause an acknowledgement by returning 1.
    OnTouchEvent(static_cast<std::uint8_t>(p[0]), BE16(p.data() + 1), BE16(p.data() + 3),
                 static_cast<std::uint8_t>(p[5]));
    return -1;
  });
  SetParamReader(0xF5, [this](std::string& params) { return ReadStringInput(params); });
  SetCommandHandler(0xF5, [this](const std::string& p) { return OnStringInput(p); });
}

// Reads the parts in wire order, since each count says how long the next part is: fixed block,
// codec count, codecs, two bytes of which the second is the entry count, entries of 20 bytes, and
// a 256-byte tail. The record is built locally and copied out at the end, so a failed read leaves
// the caller's record untouched. Only the fixed block stays in params.
int CmdClient::ReadCapability(std::string& params) {
  Lmc1DeviceCapability capability;
  if (RecvParams(params, Lmc1DeviceCapability::kFixedSize) <= 0) return -1;
  std::memcpy(capability.fixed.data(), params.data(), Lmc1DeviceCapability::kFixedSize);
  std::string part;
  if (RecvParams(part, 1) <= 0) return -1;
  const std::size_t codecCount = static_cast<std::uint8_t>(part[0]);
  // RecvParams appends to the string, so part is emptied before each read; otherwise index 0 would
  // still point at the previous part.
  part.clear();
  if (RecvParams(part, static_cast<int>(codecCount)) <= 0) return -1;
  capability.codecs.assign(part.begin(), part.end());
  part.clear();
  if (RecvParams(part, 2) <= 0) return -1;
  capability.afterCodecs = static_cast<std::uint8_t>(part[0]);
  const std::size_t entryCount = static_cast<std::uint8_t>(part[1]);
  part.clear();
  // The count is one byte, so this is at most 255 * 20 = 5100 bytes.
  if (RecvParams(part, static_cast<int>(entryCount * 20)) <= 0) return -1;
  capability.entries.resize(entryCount);
  for (std::size_t i = 0; i < entryCount; ++i) std::memcpy(capability.entries[i].data(), &part[i * 20], 20);
  part.clear();
  if (RecvParams(part, 256) <= 0) return -1;
  std::memcpy(capability.tail.data(), part.data(), 256);
  LMC1_LOG(Logger::LEVEL_INFO,
           "RecvDeviceCapParam w:%d h:%d bpp:%d abpp:%d iw:%d ih:%d iabpp:%d fbf:0x%02X fbf2:0x%02X fbf3:0x%02X "
           "max_vol:%d cur_vol:%d fps:%d",
           capability.w(), capability.h(), capability.bpp(), capability.abpp(), capability.iw(), capability.ih(),
           capability.iabpp(), capability.fbf(), capability.fbf2(), capability.fbf3(), capability.maxVol(),
           capability.curVol(), capability.fps());
  if (m_pAnswerOutput) *static_cast<Lmc1DeviceCapability*>(m_pAnswerOutput) = capability;
  // The 3 stands for the codec count byte and the two bytes after the codecs. With 2 codecs and 4
  // entries the total is the fixed size + 3 + 2 + 80 + 256.
  return static_cast<int>(Lmc1DeviceCapability::kFixedSize + 3 + codecCount + entryCount * 20 + 256);
}

// The length is checked before the body is read, which also keeps the cast to int in range. The
// body goes into a local string, so the caller's reply changes only after all of it has arrived;
// params keeps just the 16-byte header.
int CmdClient::ReadForwardReply(std::string& params) {
  if (RecvParams(params, 16) <= 0) return -1;
  const std::uint32_t length = BE32(params.data());
  if (length > kMaxForwardedMessage) return RefuseSize();
  std::string reply;
  if (RecvParams(reply, static_cast<int>(length)) <= 0) return -1;
  if (m_pAnswerOutput) *static_cast<std::string*>(m_pAnswerOutput) = reply;
  return static_cast<int>(16 + length);
}

int CmdClient::ReadForwardEvent(std::string& params) {
  if (RecvParams(params, 32) <= 0) return -1;
  const std::uint32_t size = BE32(params.data() + 4);
  if (size > kMaxForwardedMessage) return RefuseSize();
  // Appended behind the header in the same string, which is why the 0xC0 handler finds the message
  // at offset 32.
  if (RecvParams(params, static_cast<int>(size)) <= 0) return -1;
  return static_cast<int>(params.size());
}

int CmdClient::ReadStringInput(std::string& params) {
  if (RecvParams(params, 16) <= 0) return -1;
  // Both fields are taken out before the header is overwritten. Afterwards an OnStringInput
  // override has to copy them as native 16-bit numbers; on a little-endian host, reading them as
  // big-endian would turn 5 into 1280.
  const std::uint16_t first = BE16(params.data());
  const std::uint16_t length = BE16(params.data() + 2);
  // The header is kept with both fields in host order.
  std::memcpy(&params[0], &first, 2);
  std::memcpy(&params[2], &length, 2);
  // The text follows the 16-byte header in params, up to 65535 bytes of it.
  if (RecvParams(params, length) <= 0) return -1;
  return static_cast<int>(params.size());
}

// Always 3 + 260 = 263 bytes, whatever path length the sender states, so the fixed offsets used by
// the 0xA2 handler exist.
int CmdClient::ReadStopVideo(std::string& params) {
  if (RecvParams(params, 3) <= 0) return -1;
  if (RecvParams(params, 260) <= 0) return -1;
  return static_cast<int>(params.size());
}

// Holds one payload, and a second call replaces the first. HandleRetVal takes it when the event
// ends.
void CmdClient::SetAckPayload(const std::string& payload) {
  std::lock_guard<std::mutex> guard(m_AckPayloadLock);
  m_AckPayload = payload;
}

void CmdClient::HandleRetVal(std::uint8_t code, int result) {
  std::string payload;
  {
    std::lock_guard<std::mutex> guard(m_AckPayloadLock);
    // Taken even when no acknowledgement follows, so that leftover bytes cannot travel with a
    // later event.
    payload.swap(m_AckPayload);
  }
  LMC1_LOG(Logger::LEVEL_DEBUG, "HandleRetVal 0x%02X %d %d", code, result, static_cast<int>(payload.size()));
  // The cast makes negative results huge, so a single comparison rejects both -1 and 256.
  if (static_cast<unsigned>(result) > 255) return;
  // An answer's code is the event's code plus one: 0x86 is acknowledged with 0x87.
  const std::uint8_t ack = static_cast<std::uint8_t>(code + 1);
  LMC1_LOG(Logger::LEVEL_INFO, "==> HandleRetVal ack event 0x%02X %d %d", ack, result,
           static_cast<int>(payload.size()));
  // The frame is put together first and handed over in one Send call: prefix, code, result,
  // payload. For the default OnRefreshScreen that is the prefix, 0x71, 0x01 and 14 zero bytes.
  std::string frame = CommandPrefix();
  frame += static_cast<char>(ack);
  frame += static_cast<char>(result);
  frame += payload;
  if (m_Socket.Send(frame.data(), static_cast<int>(frame.size()), 0) != static_cast<int>(frame.size()))
    OnAckError(ack, result, plat::windowsNumberFromError(plat::lastSocketError()));
}

int CmdClient::OnLogin(const std::string& text) {
  LMC1_LOG(Logger::LEVEL_INFO, "OnLogin %s sock:%d", text.c_str(), m_Socket.GetSocket());
  return 1;
}

// Waits for the command lock, so the state does not change in the middle of a request running on
// another thread. The value is returned unchanged and so goes back to the receiver in the 0x87
// answer.
int CmdClient::OnStartPlayImage(std::uint8_t value) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_INFO, "OnStartPlayImage 0x%02X %d", value, m_PlayState.load());
  m_PlayState = kImagePlaying;
  return value;
}

int CmdClient::OnStopPlayImage(std::uint8_t value) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_INFO, "OnStopPlayImage 0x%02X %d", value, m_PlayState.load());
  int state = m_PlayState;
  // Only an image state becomes idle; a video that is playing or paused keeps its state. The
  // exchange takes effect only if the state is still the one just read, as StartThreads, for one,
  // writes it without this lock.
  if (state == kImagePlaying || state == kImagePaused) m_PlayState.compare_exchange_strong(state, kIdle);
  return 1;
}

int CmdClient::OnPausePlayImage(std::uint8_t value) {
  std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
  LMC1_LOG(Logger::LEVEL_INFO, "OnPausePlayImage 0x%02X %d", value, m_PlayState.load());
  int state = kImagePlaying;
  // Changes the state only from playing to paused. In any other state nothing happens, yet the
  // value is still acknowledged.
  m_PlayState.compare_exchange_strong(state, kImagePaused);
  return value;
}

int CmdClient::OnChangeValue(const std::string& name, const std::string& value) {
  LMC1_LOG(Logger::LEVEL_VERBOSE, "OnChangeValue %s %s", Hex(name).c_str(), Hex(value).c_str());
  return 1;
}

int CmdClient::OnDeviceNotice(std::uint8_t notice) {
  LMC1_LOG(Logger::LEVEL_INFO, "OnDeviceNotice 0x%02X", notice);
  if (notice == 0xB6) {
    // The flag is set under the lock that goes with the condition, so a waiter that tests it under
    // the same lock cannot miss the change between its test and its sleep.
    std::lock_guard<std::mutex> guard(m_PreBufLock);
    m_bPreBufDone = true;
    m_PreBufCondition.notify_all();
  }
  return 1;
}

// The log line indexes four bytes of extra, so a direct caller has to pass at least four; the 0xA2
// handler does.
int CmdClient::OnStopVideo(std::uint8_t value, const std::string& path, const std::string& extra) {
  LMC1_LOG(Logger::LEVEL_INFO, "OnStopVideo 0x%02X %s 0x%02X 0x%02X 0x%02X 0x%02X", value, path.c_str(),
           static_cast<unsigned char>(extra[0]), static_cast<unsigned char>(extra[1]),
           static_cast<unsigned char>(extra[2]), static_cast<unsigned char>(extra[3]));
  {
    std::lock_guard<std::recursive_mutex> guard(m_CommandLock);
    int state = m_PlayState;
    if (state == kVideoPlaying || state == kVideoPaused) m_PlayState.compare_exchange_strong(state, kIdle);
  }
  // The wait is ended and joined without the command lock: its end may
  // need that lock.
  std::thread* preBuffer;
  {
    std::lock_guard<std::mutex> guard(m_HelperThreadLock);
    // Taking the pointer and clearing it in one locked step means that only one caller can join
    // this thread.
    preBuffer = m_pPreBufThread;
    m_pPreBufThread = nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(m_PreBufLock);
    m_PreBufCondition.notify_all();
  }
  JoinThread(preBuffer);
  return 1;
}

int CmdClient::OnRefreshScreen(const std::string&) {
  LMC1_LOG(Logger::LEVEL_INFO, "OnRefreshScreen");
  // resize keeps bytes that are already there: an override that calls SetAckPayload and then this
  // method sends its own data, padded with zeros or cut to 14 bytes.
  std::lock_guard<std::mutex> guard(m_AckPayloadLock);
  m_AckPayload.resize(14, '\0');
  return 1;
}

int CmdClient::OnRelayCommand(const std::string&) {
  LMC1_LOG(Logger::LEVEL_INFO, "OnRelayCommand");
  // Negative, so nothing is acknowledged. The keyboard, mouse, string input and sidebar defaults
  // do the same; an override that returns 0 to 255 turns the answer on.
  return -1;
}

int CmdClient::OnKeyboardCommand(const std::string&) {
  LMC1_LOG(Logger::LEVEL_INFO, "OnKeyboardCommand");
  return -1;
}

int CmdClient::OnMouseCommand(const std::string&) {
  LMC1_LOG(Logger::LEVEL_INFO, "OnMouseCommand");
  return -1;
}

int CmdClient::OnTouchEvent(std::uint8_t id, std::uint16_t x, std::uint16_t y, std::uint8_t state) {
  LMC1_LOG(Logger::LEVEL_INFO, "OnTouchEvent id:%d x:%d y:%d state:0x%02X", id, x, y, state);
  return -1;
}

int CmdClient::OnStringInput(const std::string&) {
  LMC1_LOG(Logger::LEVEL_INFO, "OnStringInput");
  return -1;
}

// Leaves reply empty. A receiver that asked for a reply still gets one, the 16-byte header with
// length 0.
int CmdClient::OnForwardMessage(std::uint32_t id, std::uint32_t size, const std::string&, std::string&) {
  LMC1_LOG(Logger::LEVEL_INFO, "OnForwardMessage id:%d size:%d reply:%d", static_cast<int>(id),
           static_cast<int>(size), 0);
  return 0;
}

int CmdClient::OnSidebar(std::uint8_t value) {
  LMC1_LOG(Logger::LEVEL_INFO, "OnSidebar 0x%02X", value);
  return -1;
}

// Called after an acknowledgement could not be sent in full. The default only logs and leaves the
// connection as it is, so a subclass that wants to react overrides it.
void CmdClient::OnAckError(std::uint8_t ackCode, int result, int systemError) {
  LMC1_LOG(Logger::LEVEL_NOTICE, "OnAckError 0x%02X %d %d", ackCode, result, systemError);
}

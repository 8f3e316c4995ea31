/*
 * Builds the wire form of an image block under the payload mode in force. SetPayloadMode stores
 * the mode and its keys, AppendPayload applies them while adding a block to a packet, and
 * WirePayload decides whether a copy is needed at all. One lock covers mode, keys and cipher
 * state, so a change of mode falls between two payloads, not inside one.
 */
#include "lmc1/my_ib_sender.h"

#include "lmc1/cipher_keys.h"
#include "lmc1/lmc1_log.h"
#include "lmc1/send_screen_stream_to_v1.h"
#include "sdk/lmc2/salsa20.h"

namespace Lumacast2 {

namespace {
constexpr std::size_t kPartialBytes = 48;
}

MyIBSender::MyIBSender(SendScreenStreamToV1* stream) : m_pStream(stream) {}

// Stops the threads while the lock and the ciphers still exist; the base destructor runs after
// they are gone.
MyIBSender::~MyIBSender() { StopThreads(); }

void MyIBSender::SetPayloadMode(int mode) {
  const Lmc1CipherKeys keys = GetLmc1CipherKeys();
  std::lock_guard<std::mutex> guard(m_CipherLock);
  m_PayloadMode = mode;
  if (keys.loginKey) m_PartialCipher.SetKey(keys.loginKey->data());
  // An absent key or IV is stored as absent, and AppendPayload then refuses mode 2.
  m_FullKey = keys.fullModeKey;
  m_FullIv = keys.fullModeIv;
  if (m_FullKey) Salsa20KeySetup(&m_Salsa, m_FullKey->data(), 256, 64);
}

bool MyIBSender::AppendPayload(std::string& packet, const std::uint8_t* data, std::uint32_t size) {
  std::lock_guard<std::mutex> guard(m_CipherLock);
  const std::size_t start = packet.size();
  switch (m_PayloadMode) {
    case 1:
      // Checked before the append, so a refusal leaves the packet as it was. A 47-byte payload
      // needs no key.
      if (size >= kPartialBytes && !m_PartialCipher.HasKey()) {
        SetError(-6527004, L"partial image-block key");
        return false;
      }
      packet.append(reinterpret_cast<const char*>(data), size);
      // Encrypts in place from start, so earlier packet bytes stay untouched; of a 100-byte
      // payload the last 52 stay plain.
      if (size >= kPartialBytes)
        m_PartialCipher.Encrypt(reinterpret_cast<std::uint8_t*>(&packet[start]), kPartialBytes);
      return true;
    case 2: {
      if (!m_FullKey || !m_FullIv) {
        // Never send in the clear what the receiver expects protected.
        SetError(-6527004, L"full image-block key");
        return false;
      }
      packet.resize(start + size);
      // The key stream starts afresh for every packet.
      Salsa20IvSetup(&m_Salsa, m_FullIv->data());
      Salsa20XorBytes(&m_Salsa, data, reinterpret_cast<std::uint8_t*>(&packet[start]), size);
      return true;
    }
    default:
      return IBSender::AppendPayload(packet, data, size);
  }
}

const std::uint8_t* MyIBSender::WirePayload(const std::uint8_t* data, std::uint32_t size, std::string& scratch) {
  int mode;
  {
    std::lock_guard<std::mutex> guard(m_CipherLock);
    mode = m_PayloadMode;
  }
  // Clear payloads go out from the caller's buffer; protected ones are
  // built in the scratch buffer (the mode is judged again there).
  if (mode != 1 && mode != 2) return IBSender::WirePayload(data, size, scratch);
  scratch.clear();
  // Null tells the caller that the payload must not be sent; otherwise the result points into
  // scratch and lasts only until scratch changes.
  if (!AppendPayload(scratch, data, size)) return nullptr;
  return reinterpret_cast<const std::uint8_t*>(scratch.data());
}

void MyIBSender::OnConnectClose() {
  if (m_pStream) m_pStream->OnVideoDisconnect();
  IBSender::OnConnectClose();
}

}  // namespace Lumacast2

/*
 * Carries the command client's events into the adapter. Connection, play, refresh and forward
 * events run the base handler first, while keyboard, mouse and touch input goes straight to the
 * adapter. The cipher methods read the key settings afresh at each call. The adapter is not owned
 * and has to outlive the threads that deliver events.
 */
#include "lmc1/my_cmd_client.h"

#include "lmc1/cipher_keys.h"
#include "lmc1/lmc1_log.h"
#include "lmc1/lumacast2_client_to_v1.h"

namespace Lumacast2 {

MyCmdClient::MyCmdClient(Lumacast2ClientToV1* adapter) : m_pAdapter(adapter) {}

// Stopped here and not left to the base destructor: by then the overrides are gone and a late
// event would reach only the base handlers.
MyCmdClient::~MyCmdClient() { StopCommandThreads(); }

void MyCmdClient::OnConnectClose() {
  CmdClient::OnConnectClose();
  m_pAdapter->OnConnectClose();
}

int MyCmdClient::OnStartPlayImage(std::uint8_t value) {
  CmdClient::OnStartPlayImage(value);
  // The adapter's error code is not passed on; the layout is returned whatever the outcome.
  m_pAdapter->OnStartSend(value);
  // The receiver gets its layout back as the acknowledgement's result.
  return value;
}

int MyCmdClient::OnStopPlayImage(std::uint8_t value) {
  CmdClient::OnStopPlayImage(value);
  m_pAdapter->OnStopSend(value);
  return 1;
}

int MyCmdClient::OnRefreshScreen(const std::string& params) {
  const int result = CmdClient::OnRefreshScreen(params);
  m_pAdapter->HandleRefreshScreen();
  return result;
}

int MyCmdClient::OnKeyboardCommand(const std::string& params) {
  m_pAdapter->HandleKeyboardCommand(params);
  return -1;
}

int MyCmdClient::OnMouseCommand(const std::string& params) {
  m_pAdapter->HandleMouseCommand(params);
  return -1;
}

int MyCmdClient::OnTouchEvent(std::uint8_t id, std::uint16_t x, std::uint16_t y, std::uint8_t state) {
  m_pAdapter->HandleTouchEvent(id, x, y, state);
  return -1;
}

int MyCmdClient::OnStringInput(const std::string&) { return -1; }

int MyCmdClient::OnForwardMessage(std::uint32_t id, std::uint32_t size, const std::string& data,
                                  std::string& reply) {
  CmdClient::OnForwardMessage(id, size, data, reply);
  m_pAdapter->OnForwardMessage(id, size, reinterpret_cast<const std::uint8_t*>(data.data()), reply);
  return 0;
}

void MyCmdClient::Encrypt(int, std::uint8_t* bytes, int length) {
  // Only whole blocks are accepted: 32 bytes are two blocks, while 20 bytes are logged and left
  // unchanged.
  if (length % 16 != 0) {
    LMC1_LOG(Logger::LEVEL_FATAL, "Encrypt data size is not multiple of 16!!");
    return;
  }
  // The key is taken from the settings at each call and kept no longer.
  const Lmc1CipherKeys keys = GetLmc1CipherKeys();
  AesEcbCipher cipher;
  if (!keys.loginKey || !cipher.SetKey(keys.loginKey->data()) ||
      !cipher.Encrypt(bytes, static_cast<std::size_t>(length)))
    LMC1_LOG(Logger::LEVEL_FATAL, "Encrypt without a login-field key");
}

// Modes other than full and partial are answered with false.
bool MyCmdClient::CanProtect(int mode) {
  const Lmc1CipherKeys keys = GetLmc1CipherKeys();
  if (mode == kEncryptFull) return keys.CanProtectFully();
  if (mode == kEncryptPartial) return keys.CanProtectPartially();
  return false;
}

}  // namespace Lumacast2

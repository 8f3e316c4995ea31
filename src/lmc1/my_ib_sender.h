#pragma once
// The image-block sender of a first-generation send stream: reports a lost
// connection to its stream and protects the payload as the login chose.
//   plain   the frame bytes unchanged;
//   partial the first 48 bytes as three AES-128-ECB blocks under the
//           login-field key (a shorter payload stays plain);
//   full    Salsa20/256 under the full-mode key and the fixed IV, the key
//           stream restarted for every packet.
// The full mode's key stream repeats from packet to packet: weak, but what
// the receivers decode.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "lmc1/aes_ecb_cipher.h"
#include "lmc1/ib_sender.h"
#include "sdk/lmc2/salsa20.h"

namespace Lumacast2 {

class SendScreenStreamToV1;

class MyIBSender : public IBSender {
 public:
  explicit MyIBSender(SendScreenStreamToV1* stream);
  ~MyIBSender() override;

  // Sets the mode and takes the keys it needs from the settings.
  void SetPayloadMode(int mode);
  int GetPayloadMode() const { return m_PayloadMode; }

  bool AppendPayload(std::string& packet, const std::uint8_t* data, std::uint32_t size) override;
  const std::uint8_t* WirePayload(const std::uint8_t* data, std::uint32_t size, std::string& scratch) override;
  void OnConnectClose() override;

 private:
  SendScreenStreamToV1* m_pStream;
  std::mutex m_CipherLock;
  int m_PayloadMode = 0;
  AesEcbCipher m_PartialCipher;
  std::optional<std::array<std::uint8_t, 32>> m_FullKey;
  std::optional<std::array<std::uint8_t, 8>> m_FullIv;
  Salsa20Context m_Salsa;
};

}  // namespace Lumacast2

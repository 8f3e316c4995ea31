#pragma once
// The command client of a first-generation adapter: it carries the
// receiver's events into the adapter and its send stream, and supplies the
// login-field cipher.
#include "lmc1/aes_ecb_cipher.h"
#include "lmc1/cmd_client.h"

namespace Lumacast2 {

class Lumacast2ClientToV1;

class MyCmdClient : public CmdClient {
 public:
  explicit MyCmdClient(Lumacast2ClientToV1* adapter);
  ~MyCmdClient() override;

  void OnConnectClose() override;
  int OnStartPlayImage(std::uint8_t value) override;
  int OnStopPlayImage(std::uint8_t value) override;
  int OnRefreshScreen(const std::string& params) override;
  int OnKeyboardCommand(const std::string& params) override;
  int OnMouseCommand(const std::string& params) override;
  int OnTouchEvent(std::uint8_t id, std::uint16_t x, std::uint16_t y, std::uint8_t state) override;
  int OnStringInput(const std::string& params) override;
  int OnForwardMessage(std::uint32_t id, std::uint32_t size, const std::string& data,
                       std::string& reply) override;
  // AES-128-ECB of whole blocks under the login-field key of the settings.
  void Encrypt(int flag, std::uint8_t* bytes, int length) override;
  // Partial protection needs the login key; full protection also the full
  // mode's key and IV (for the image blocks that follow the login).
  bool CanProtect(int mode) override;

 private:
  Lumacast2ClientToV1* m_pAdapter;
};

}  // namespace Lumacast2

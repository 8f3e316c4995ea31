#pragma once
// Small helpers the first-generation tests share.
#include <string>
#include <vector>

#include "lmc1/cipher_keys.h"
#include "lmc1/lumacast2_client_to_v1.h"
#include "lmc1/support/receiver_process.h"

namespace lmc1test {

// The receiver's options with command, image-block and audio ports chosen by
// the kernel.
std::vector<std::string> WithLoopbackPorts(std::vector<std::string> args);
// The adapter's ports for such a receiver; the image-block port comes from
// its device record.
Lumacast2::Lmc1Ports PortsOf(const ReceiverProcess& receiver);

// SHA-256 of the bytes in lowercase hexadecimal (what the receiver reports).
std::string Sha256Hex(const std::string& bytes);

// Sets the process-wide cipher keys from hexadecimal fixture keys for the
// time it lives.
class CipherKeysGuard {
 public:
  CipherKeysGuard(const std::string& loginKeyHex, const std::string& fullModeKeyHex = "",
                  const std::string& fullModeIvHex = "");
  ~CipherKeysGuard();
};

}  // namespace lmc1test

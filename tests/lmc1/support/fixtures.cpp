/*
 * Gives the first-generation tests matching receiver options and adapter ports, a hash for
 * comparing payloads, and process-wide cipher keys. WithLoopbackPorts is applied before the
 * receiver starts and PortsOf after its ready line, which holds the chosen ports.
 */
#include "lmc1/support/fixtures.h"

#include <openssl/sha.h>

namespace lmc1test {

std::vector<std::string> WithLoopbackPorts(std::vector<std::string> args) {
  for (const char* a : {"--command-port", "0", "--image-port", "0", "--audio-port", "0"}) args.push_back(a);
  return args;
}

Lumacast2::Lmc1Ports PortsOf(const ReceiverProcess& receiver) {
  Lumacast2::Lmc1Ports ports;
  ports.command = {receiver.port("command")};
  ports.imageBlock = {};
  ports.audio = receiver.port("audio");
  return ports;
}

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : digest) out += std::string{hex[c >> 4], hex[c & 15]};
  return out;
}

CipherKeysGuard::CipherKeysGuard(const std::string& loginKeyHex, const std::string& fullModeKeyHex,
                                 const std::string& fullModeIvHex) {
  Lmc1CipherKeys keys;
  keys.ParseHex(loginKeyHex, fullModeKeyHex, fullModeIvHex);
  SetLmc1CipherKeys(keys);
}

// Puts back default-constructed keys, not those set before, so an inner guard would also end the
// outer one's keys.
CipherKeysGuard::~CipherKeysGuard() { SetLmc1CipherKeys(Lmc1CipherKeys()); }

}  // namespace lmc1test

#pragma once
// The video stream cipher of secure second-generation streams: a per-stream
// key HMAC-SHA256(key, nonce) used with Salsa20/20. The key is either given
// or the configured default stream key (a 32-byte setting shared with the
// receivers; empty until the application sets it).
#include <cstdint>
#include <memory>
#include <string>

#include "sdk/lmc2/salsa20.h"

namespace Lumacast2 {

// Fills the buffer from the operating system's random source (nothing for a
// null buffer or length 0).
void FillRandomBytes(unsigned char* buffer, unsigned length);

// HMAC-SHA256 of message under key (RFC 2104 with SHA-256).
std::string HmacSha256(const std::string& key, const std::string& message);

class StreamCipher {
 public:
  static constexpr int kCipherSalsa20 = 2;
  static constexpr std::size_t kDefaultKeyLength = 32;

  StreamCipher();
  ~StreamCipher();
  StreamCipher(const StreamCipher&) = delete;
  StreamCipher& operator=(const StreamCipher&) = delete;

  // The process-wide default stream key; false (and unchanged) unless 32 bytes.
  static bool SetDefaultKey(const std::string& key);
  static void ClearDefaultKey();
  static bool HasDefaultKey();

  void SetNonce(const unsigned char* nonce);
  void GetNonce(unsigned char* out) const;
  // false unless cipherType is 2 and keyBits 128 or 256, or when no key is
  // given and no default key is configured.
  bool SetKey(int cipherType, std::uint16_t keyBits, const unsigned char* key);
  // XORs the key stream started afresh under iv (the zero IV when null).
  bool Process(const void* input, unsigned length, void* output, const unsigned char* iv);

 private:
  std::unique_ptr<Salsa20Context> context_;
  std::string key_;
  unsigned char nonce_[8] = {};
  unsigned char derived_[32] = {};
  std::uint16_t keyBits_ = 0;
  unsigned char zeroIv_[8] = {};
};

}  // namespace Lumacast2

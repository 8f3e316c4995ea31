#pragma once
// AES-128 in ECB mode without padding, over whole 16-byte blocks in place:
// the cipher of the login fields and of partially protected image blocks.
#include <cstddef>
#include <cstdint>

class AesEcbCipher {
 public:
  AesEcbCipher();
  ~AesEcbCipher();
  AesEcbCipher(const AesEcbCipher&) = delete;
  AesEcbCipher& operator=(const AesEcbCipher&) = delete;

  bool SetKey(const std::uint8_t key[16]);
  bool HasKey() const { return keyed_; }
  // Enciphers length bytes in place; false when length is not a multiple of
  // 16 or no key is set (the bytes are then left as they were).
  bool Encrypt(std::uint8_t* data, std::size_t length);

 private:
  void* context_ = nullptr;  // EVP_CIPHER_CTX
  bool keyed_ = false;
};

/*
 * Keeps one OpenSSL context for the object's whole life. SetKey() must succeed before Encrypt(),
 * and a failed SetKey() also ends the use of an earlier key.
 */
#include "lmc1/aes_ecb_cipher.h"

#include <openssl/evp.h>

#include <climits>

AesEcbCipher::AesEcbCipher() : context_(EVP_CIPHER_CTX_new()) {}

AesEcbCipher::~AesEcbCipher() { EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(context_)); }

bool AesEcbCipher::SetKey(const std::uint8_t key[16]) {
  auto* ctx = static_cast<EVP_CIPHER_CTX*>(context_);
  // With padding off the output is exactly as long as the input, which enciphering in place needs.
  keyed_ = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
  return keyed_;
}

bool AesEcbCipher::Encrypt(std::uint8_t* data, std::size_t length) {
  if (!keyed_ || length % 16 != 0 || length > INT_MAX) return false;
  if (length == 0) return true;
  int written = 0;
  // ECB keeps no state between blocks, so one keyed context serves every call.
  return EVP_EncryptUpdate(static_cast<EVP_CIPHER_CTX*>(context_), data, &written, data,
                           static_cast<int>(length)) == 1 &&
         written == static_cast<int>(length);
}

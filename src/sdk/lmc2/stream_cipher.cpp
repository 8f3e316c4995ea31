/*
 * Derives a per-stream Salsa20 key from a secret and an 8-byte nonce, then XORs buffers with its
 * key stream. A new cipher draws a random nonce; the peer has to take over the same one with
 * SetNonce before SetKey, which mixes the nonce into the key just once. Process works only after a
 * successful SetKey. The default key is process-wide behind one mutex, and SetKey copies what it
 * needs from it.
 */
#include "sdk/lmc2/stream_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/random.h>

#include <cstring>
#include <mutex>

namespace Lumacast2 {

namespace {

std::mutex& DefaultKeyLock() {
  static std::mutex lock;
  return lock;
}

std::string& DefaultKey() {
  static std::string key;
  return key;
}

}  // namespace

void FillRandomBytes(unsigned char* buffer, unsigned length) {
  if (!buffer || length == 0) return;
  if (RAND_bytes(buffer, static_cast<int>(length)) == 1) return;
  // The kernel's source directly when OpenSSL's generator is unavailable.
  unsigned done = 0;
  // getrandom may return fewer bytes than asked for, so the loop continues at done; a call that
  // fails adds nothing and is tried again.
  while (done < length) {
    const ssize_t n = getrandom(buffer + done, length - done, 0);
    if (n > 0) done += static_cast<unsigned>(n);
  }
}

std::string HmacSha256(const std::string& key, const std::string& message) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &length);
  return std::string(reinterpret_cast<char*>(out), length);
}

StreamCipher::StreamCipher() { FillRandomBytes(nonce_, sizeof nonce_); }

StreamCipher::~StreamCipher() {
  OPENSSL_cleanse(derived_, sizeof derived_);
  if (!key_.empty()) OPENSSL_cleanse(&key_[0], key_.size());
  if (context_) OPENSSL_cleanse(context_.get(), sizeof(Salsa20Context));
}

bool StreamCipher::SetDefaultKey(const std::string& key) {
  if (key.size() != kDefaultKeyLength) return false;
  std::lock_guard<std::mutex> guard(DefaultKeyLock());
  DefaultKey() = key;
  return true;
}

void StreamCipher::ClearDefaultKey() {
  std::lock_guard<std::mutex> guard(DefaultKeyLock());
  std::string& key = DefaultKey();
  if (!key.empty()) OPENSSL_cleanse(&key[0], key.size());
  key.clear();
}

bool StreamCipher::HasDefaultKey() {
  std::lock_guard<std::mutex> guard(DefaultKeyLock());
  return !DefaultKey().empty();
}

void StreamCipher::SetNonce(const unsigned char* nonce) {
  if (nonce) std::memcpy(nonce_, nonce, sizeof nonce_);
}

void StreamCipher::GetNonce(unsigned char* out) const {
  if (out) std::memcpy(out, nonce_, sizeof nonce_);
}

// The checks come before the first change, so a false result leaves an earlier key and context in
// use. A given key must hold keyBits / 8 bytes; without one, 128 bits takes the first 16 of the 32
// default bytes.
bool StreamCipher::SetKey(int cipherType, std::uint16_t keyBits, const unsigned char* key) {
  if (cipherType != kCipherSalsa20 || (keyBits != 128 && keyBits != 256)) return false;
  const std::size_t bytes = keyBits / 8;
  std::string material;
  if (key) {
    material.assign(reinterpret_cast<const char*>(key), bytes);
  } else {
    std::lock_guard<std::mutex> guard(DefaultKeyLock());
    // No built-in key: without a configured one there is no secure stream.
    if (DefaultKey().size() < bytes) return false;
    material = DefaultKey().substr(0, bytes);
  }
  if (!key_.empty()) OPENSSL_cleanse(&key_[0], key_.size());
  key_ = std::move(material);
  keyBits_ = keyBits;
  context_ = std::make_unique<Salsa20Context>();
  const std::string derived =
      HmacSha256(key_, std::string(reinterpret_cast<const char*>(nonce_), sizeof nonce_));
  // HMAC-SHA256 gives 32 bytes, the size of derived_, for both key lengths; keyBits tells the
  // setup which length applies.
  std::memcpy(derived_, derived.data(), sizeof derived_);
  Salsa20KeySetup(context_.get(), derived_, keyBits, 64);
  return true;
}

// The same call encrypts and decrypts. Since the key stream restarts each time, a buffer split
// over two calls with one iv does not give the result of a single call.
bool StreamCipher::Process(const void* input, unsigned length, void* output,
                           const unsigned char* iv) {
  if (!output || !context_) return false;
  Salsa20IvSetup(context_.get(), iv ? iv : zeroIv_);
  Salsa20XorBytes(context_.get(), static_cast<const unsigned char*>(input),
                  static_cast<unsigned char*>(output), length);
  return true;
}

}  // namespace Lumacast2

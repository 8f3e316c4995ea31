#include "unifiedprotocol/auth/keyed_digest_helper.h"

#include "unifiedprotocol/auth/crypto_utils.h"

namespace unifiedprotocol {

const char* const KeyedDigestHelper::kError = "ERROR";

namespace {
constexpr std::size_t kKeyBytes = 32;
}

KeyedDigestHelper::~KeyedDigestHelper()
{
    crypto::wipe(key_);
}

void KeyedDigestHelper::setKey(const std::string& base64Key)
{
    crypto::wipe(key_);
    key_ = base64Key;
}

std::string KeyedDigestHelper::digest(const uint8_t* data, int32_t length) const
{
    std::optional<std::string> key = crypto::base64Decode(key_);
    // Every key of the authentication is a SHA-256 result; anything else is
    // refused rather than read past its end.
    if (!key || key->size() != kKeyBytes || length < 0 || (length > 0 && !data)) {
        if (key)
            crypto::wipe(*key);
        return kError;
    }
    std::string bytes(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    std::optional<std::string> mac = crypto::hmacSha256(*key, bytes);
    crypto::wipe(*key);
    return mac ? crypto::base64Encode(*mac) : std::string(kError);
}

}  // namespace unifiedprotocol

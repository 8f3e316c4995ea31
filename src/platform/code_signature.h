#pragma once
// The check that a downloaded program comes from its publisher before it is
// opened, in place of the Windows code-signature check. On Linux it is a
// detached signature: the SHA-256 signature (RSA or ECDSA, as
// `openssl dgst -sha256 -sign` writes it) of the file's bytes, checked against
// the publisher's public key, which is a setting.
#include <string>

namespace lumacast::platform {

struct SignatureCheck {
    bool valid = false;
    std::string reason;  // why it is not valid
};

// publicKeyPem: the publisher's public key (PEM). An empty key, a key that
// cannot be read, an unreadable file or a signature that does not match are
// all "not valid"; nothing is ever accepted without a key.
SignatureCheck verifyDetachedSignature(const std::string& filePath, const std::string& signature,
                                       const std::string& publicKeyPem);

}  // namespace lumacast::platform

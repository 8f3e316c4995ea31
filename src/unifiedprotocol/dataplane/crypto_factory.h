#pragma once
#include "unifiedprotocol/dataplane/salsa_encryption.h"
#include "unifiedprotocol/dataplane/vmac_authentication.h"

namespace unifiedprotocoldataplane {

// Makes the ciphers and MACs of a packet stream; the caller owns the results.
class CryptoFactory {
public:
    virtual ~CryptoFactory() = default;
    virtual VMACAuthentication* createAuthentication() = 0;
    virtual SalsaEncryption* createEncryption() = 0;
};

} // namespace unifiedprotocoldataplane

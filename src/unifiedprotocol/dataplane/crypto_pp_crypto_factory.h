/*
 * Declares the stateless factory that supplies the Crypto++ implementations of the cipher and the
 * MAC.
 */
#pragma once
#include "unifiedprotocol/dataplane/crypto_factory.h"

namespace unifiedprotocoldataplane {

class CryptoPPCryptoFactory : public CryptoFactory {
public:
    VMACAuthentication* createAuthentication() override;
    SalsaEncryption* createEncryption() override;
};

} // namespace unifiedprotocoldataplane

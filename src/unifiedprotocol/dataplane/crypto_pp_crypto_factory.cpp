/*
 * Creates the Crypto++ cipher and MAC objects; each call returns a new one without a key, and the
 * factory keeps no reference to it.
 */
#include "unifiedprotocol/dataplane/crypto_pp_crypto_factory.h"

#include "unifiedprotocol/dataplane/crypto_pp_salsa_encryption.h"
#include "unifiedprotocol/dataplane/crypto_pp_vmac_authentication.h"

namespace unifiedprotocoldataplane {

VMACAuthentication* CryptoPPCryptoFactory::createAuthentication()
{
    return new CryptoPPVMACAuthentication();
}

SalsaEncryption* CryptoPPCryptoFactory::createEncryption()
{
    return new CryptoPPSalsaEncryption();
}

} // namespace unifiedprotocoldataplane

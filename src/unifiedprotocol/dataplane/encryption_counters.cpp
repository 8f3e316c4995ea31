/*
 * Decides whether nonce windows overlap on the 64-bit counter ring; cipher and MAC counters are
 * compared separately because they belong to different keys.
 */
#include "unifiedprotocol/dataplane/encryption_counters.h"

#include <initializer_list>

namespace unifiedprotocoldataplane {

// With a = 0, b = 2^32 is just far enough, while b = 2^32 - 1 shares one counter.
bool EncryptionCounters::windowsApart(uint64_t a, uint64_t b)
{
    // Unsigned differences measure the distance both ways round the ring.
    return b - a >= kWindow && a - b >= kWindow;
}

bool EncryptionCounters::apart() const
{
    return windowsApart(sendCipher, receiveCipher) && windowsApart(sendMac, receiveMac);
}

bool EncryptionCounters::apartFrom(const EncryptionCounters& other) const
{
    for (uint64_t mine : {sendCipher, receiveCipher})
        for (uint64_t theirs : {other.sendCipher, other.receiveCipher})
            if (!windowsApart(mine, theirs))
                return false;
    for (uint64_t mine : {sendMac, receiveMac})
        for (uint64_t theirs : {other.sendMac, other.receiveMac})
            if (!windowsApart(mine, theirs))
                return false;
    return true;
}

} // namespace unifiedprotocoldataplane

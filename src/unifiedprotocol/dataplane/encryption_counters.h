#pragma once
// The four starting counters of an encrypted media connection, as the
// receiver's encryption start names them from the sender's side. Both
// directions of a connection, and every connection of a session, share one
// Salsa20 key and one VMAC key: a nonce used twice under one key gives the
// keystream (or the MAC key) away. So each counter opens a window of nonces
// that no other window under the same key may reach.
#include <cstdint>

namespace unifiedprotocoldataplane {

struct EncryptionCounters {
    // Messages one direction of a connection may carry: 2^32 is more than a
    // connection sends in days at thousands of messages a second, and leaves
    // room for 2^32 windows in the 64-bit counter space. A connection that
    // uses its window up is closed.
    static constexpr uint64_t kWindow = uint64_t{1} << 32;

    uint64_t sendCipher = 0;
    uint64_t receiveCipher = 0;
    uint64_t sendMac = 0;
    uint64_t receiveMac = 0;

    // Windows starting at a and b share no counter (counters wrap at 2^64).
    static bool windowsApart(uint64_t a, uint64_t b);
    // The send and receive windows of this connection stay apart.
    bool apart() const;
    // No cipher window of either connection meets a cipher window of the
    // other, and likewise for the MAC windows: the test for two connections
    // under the same keys.
    bool apartFrom(const EncryptionCounters& other) const;
};

} // namespace unifiedprotocoldataplane

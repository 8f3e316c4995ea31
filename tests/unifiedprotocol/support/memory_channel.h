#pragma once
// An in-memory Channel pair for tests. What one end writes waits in the other
// end's inbox until pump() reports it; closing one end reports the loss to its
// own listener at once and to the peer's on its next pump (like a socket EOF).
#include "unifiedprotocol/engine/channel.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace unifiedprotocol::test {

class MemoryChannel : public Channel {
public:
    // Two connected ends; whoever wraps them (DefaultPacketChannel) owns them.
    static std::pair<MemoryChannel*, MemoryChannel*> createPair();
    ~MemoryChannel() override;

    void connect() override;
    void close() override;
    bool isClient() override { return side_ == 0; }
    int write(const void* data, int length) override;
    int bytesAvailable() override;
    int read(void* buffer, int length) override;

    // Reports waiting bytes or a closed peer to the listener once; true when
    // something was reported.
    bool pump();
    // Puts bytes into this end's inbox as if the peer had written them.
    void inject(const std::string& bytes);
    // Everything this end has written so far.
    const std::string& written() const;
    size_t pending() const;
    bool isOpen() const { return open_; }

    // Fault injection.
    void setWriteFails(bool fails) { writeFails_ = fails; }
    void setReadFails(bool fails) { readFails_ = fails; }
    // Bytes reported available at most (simulates data arriving in pieces).
    void setAvailableLimit(int limit) { availableLimit_ = limit; }

private:
    struct Link;
    MemoryChannel(std::shared_ptr<Link> link, int side) : link_(std::move(link)), side_(side) {}
    std::deque<uint8_t>& inbox();

    std::shared_ptr<Link> link_;
    int side_;
    bool open_ = false;
    bool disconnectReported_ = false;
    bool writeFails_ = false;
    bool readFails_ = false;
    int availableLimit_ = -1;
};

// Pumps the channels until none reports anything new; returns the reports.
size_t pumpUntilIdle(std::initializer_list<MemoryChannel*> channels, size_t maxRounds = 100000);

} // namespace unifiedprotocol::test

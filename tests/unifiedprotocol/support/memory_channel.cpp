/*
 * Joins two channel ends through a shared Link that holds, for each side, the unread bytes, the
 * history of written bytes and a closed flag. write() puts bytes straight into the other side's
 * inbox, but that side's listener hears of them only when pump() is called there, and can then
 * take them with read(). An end uses side_ as its own index and 1 - side_ as its peer's.
 */
#include "unifiedprotocol/support/memory_channel.h"

#include <algorithm>
#include <climits>

namespace unifiedprotocol::test {

// Both ends share ownership, so one can be deleted while the other still reads what it was sent.
struct MemoryChannel::Link {
    std::deque<uint8_t> inbox[2];
    std::string written[2];
    bool closed[2] = {false, false};
    bool alive[2] = {true, true};
};

std::pair<MemoryChannel*, MemoryChannel*> MemoryChannel::createPair()
{
    auto link = std::make_shared<Link>();
    return {new MemoryChannel(link, 0), new MemoryChannel(link, 1)};
}

MemoryChannel::~MemoryChannel()
{
    // The listener is not called here. The peer finds the flag in a later pump(), once its inbox
    // is empty.
    link_->closed[side_] = true;
    link_->alive[side_] = false;
}

std::deque<uint8_t>& MemoryChannel::inbox() { return link_->inbox[side_]; }

void MemoryChannel::connect()
{
    // Either side's closed flag refuses the connection, and nothing clears these flags, so a
    // closed pair cannot be connected again.
    if (link_->closed[side_] || link_->closed[1 - side_]) {
        if (listener_)
            listener_->disconnectedEvent("connection refused");
        return;
    }
    open_ = true;
    if (listener_)
        listener_->connectedEvent();
}

void MemoryChannel::close()
{
    if (!open_)
        return;
    // Cleared before the listener runs, so a close() from inside the event returns at once.
    open_ = false;
    link_->closed[side_] = true;
    if (!disconnectReported_) {
        disconnectReported_ = true;
        if (listener_)
            listener_->disconnectedEvent("closed");
    }
}

int MemoryChannel::write(const void* data, int length)
{
    // The peer need not have connected yet; only its closed flag matters, and the bytes wait in
    // its inbox.
    if (!open_ || writeFails_ || link_->closed[1 - side_] || length < 0)
        return -1;
    const auto* bytes = static_cast<const uint8_t*>(data);
    link_->inbox[1 - side_].insert(link_->inbox[1 - side_].end(), bytes, bytes + length);
    link_->written[side_].append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    return length;
}

int MemoryChannel::bytesAvailable()
{
    const size_t size = std::min<size_t>(inbox().size(), INT_MAX);
    // With 10 bytes waiting and a limit of 4 the result is 4. A negative limit means no limit.
    if (availableLimit_ >= 0)
        return static_cast<int>(std::min<size_t>(size, static_cast<size_t>(availableLimit_)));
    return static_cast<int>(size);
}

int MemoryChannel::read(void* buffer, int length)
{
    // All or nothing: asking for 5 bytes when 3 wait fails and takes none. open_ is not checked,
    // so bytes can still be read after closing.
    if (readFails_ || length < 0 || static_cast<size_t>(length) > inbox().size())
        return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    std::copy(inbox().begin(), inbox().begin() + length, out);
    inbox().erase(inbox().begin(), inbox().begin() + length);
    return length;
}

bool MemoryChannel::pump()
{
    if (!listener_)
        return false;
    if (bytesAvailable() > 0) {
        const size_t before = inbox().size();
        listener_->readyReadEvent();
        // An unchanged inbox does not count as a report, so a listener that waits for more bytes
        // does not keep pumpUntilIdle() running.
        if (inbox().size() != before)
            return true;
    }
    // The loss is held back until the inbox is empty, so data sent before the close is not cut
    // off.
    if (open_ && link_->closed[1 - side_] && inbox().empty() && !disconnectReported_) {
        open_ = false;
        disconnectReported_ = true;
        listener_->disconnectedEvent("peer closed");
        return true;
    }
    return false;
}

void MemoryChannel::inject(const std::string& bytes) { inbox().insert(inbox().end(), bytes.begin(), bytes.end()); }

const std::string& MemoryChannel::written() const { return link_->written[side_]; }

size_t MemoryChannel::pending() const { return link_->inbox[side_].size(); }

size_t pumpUntilIdle(std::initializer_list<MemoryChannel*> channels, size_t maxRounds)
{
    size_t reports = 0;
    // A channel may write to one pumped earlier in the round, so rounds repeat until one passes
    // without a report. maxRounds stops ends that answer each other endlessly.
    for (size_t round = 0; round < maxRounds; ++round) {
        bool any = false;
        for (MemoryChannel* channel : channels)
            if (channel && channel->pump()) {
                any = true;
                ++reports;
            }
        if (!any)
            break;
    }
    return reports;
}

} // namespace unifiedprotocol::test

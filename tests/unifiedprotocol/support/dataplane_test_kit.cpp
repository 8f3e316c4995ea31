#include "unifiedprotocol/support/dataplane_test_kit.h"

#include <algorithm>

namespace testsupport {

int32_t VirtualClockPlatform::registerTimer(unifiedprotocol::PlatformEventListener* listener, int32_t intervalMs,
                                            void* context, bool oneShot)
{
    const int32_t id = nextId_++;
    timers_[id] = Timer{listener, intervalMs, context, oneShot, now_ + static_cast<uint32_t>(intervalMs)};
    return id;
}

void VirtualClockPlatform::unregisterTimer(int32_t timerId)
{
    timers_.erase(timerId);
}

void VirtualClockPlatform::advance(uint32_t ms)
{
    const uint32_t end = now_ + ms;
    for (;;) {
        // The earliest due timer at or before the end, ties by id.
        int32_t next = 0;
        uint32_t nextDue = 0;
        for (const auto& [id, t] : timers_) {
            const uint32_t wait = t.due - now_;
            if (wait <= end - now_ && (next == 0 || wait < nextDue - now_)) {
                next = id;
                nextDue = t.due;
            }
        }
        if (next == 0)
            break;
        now_ = nextDue;
        Timer timer = timers_[next];
        if (timer.oneShot)
            timers_.erase(next);
        else
            timers_[next].due = now_ + static_cast<uint32_t>(timer.interval);
        timer.listener->timerEvent(next, timer.context);
    }
    now_ = end;
}

bool VirtualClockPlatform::hasTimerWithInterval(int32_t interval) const
{
    return std::any_of(timers_.begin(), timers_.end(), [&](const auto& t) { return t.second.interval == interval; });
}

bool VirtualClockPlatform::logged(const std::string& text) const
{
    return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.second == text; });
}

bool VirtualClockPlatform::loggedContaining(const std::string& text) const
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const auto& l) { return l.second.find(text) != std::string::npos; });
}

void ScriptedChannel::connect()
{
    if (connectOnConnect && !connected) {
        connected = true;
        if (listener_)
            listener_->connectedEvent();
    }
}

void ScriptedChannel::close()
{
    ++closeCount;
    const bool was = connected;
    connected = false;
    if (was && listener_)
        listener_->disconnectedEvent("closed");
}

int ScriptedChannel::write(const void* data, int length)
{
    ++writeCount;
    written_.append(static_cast<const char*>(data), static_cast<size_t>(length));
    return length;
}

int ScriptedChannel::bytesAvailable()
{
    return static_cast<int>(pending());
}

int ScriptedChannel::read(void* buffer, int length)
{
    if (length < 0 || static_cast<size_t>(length) > pending())
        return -1;
    std::copy_n(input_.data() + readOffset_, length, static_cast<char*>(buffer));
    readOffset_ += static_cast<size_t>(length);
    if (readOffset_ == input_.size()) {
        input_.clear();
        readOffset_ = 0;
    }
    return length;
}

void ScriptedChannel::deliver(const std::string& bytes)
{
    feed(bytes);
    if (listener_)
        listener_->readyReadEvent();
}

std::string ScriptedChannel::takeWritten()
{
    std::string out;
    out.swap(written_);
    return out;
}

void RecordingStreamListener::onFrame(const unifiedprotocoldataplane::FrameHeader& header, const uint8_t* payload,
                                      uint32_t length)
{
    frames.push_back(RecordedFrame{header, std::string(reinterpret_cast<const char*>(payload), length)});
}

void RecordingStreamListener::onMessage100(const unifiedprotocoldataplane::Message100Header& header,
                                           const uint8_t* payload, uint32_t length)
{
    message100.emplace_back(header, std::string(reinterpret_cast<const char*>(payload), length));
}

void RecordingStreamListener::onStatistics(uint64_t elapsedMs, const unifiedprotocoldataplane::DataPacketStatistics& s)
{
    statistics.emplace_back(elapsedMs, s);
}

std::string be16(uint16_t v)
{
    return std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string be32(uint32_t v)
{
    return be16(static_cast<uint16_t>(v >> 16)) + be16(static_cast<uint16_t>(v));
}

std::string be64(uint64_t v)
{
    return be32(static_cast<uint32_t>(v >> 32)) + be32(static_cast<uint32_t>(v));
}

std::string plainMessage(uint16_t type, const std::string& payload)
{
    return be32(static_cast<uint32_t>(payload.size() + 2)) + be16(type) + payload;
}

std::string encryptionStart(uint8_t flag, uint64_t c1, uint64_t c2, uint64_t c3, uint64_t c4)
{
    return std::string(1, static_cast<char>(flag)) + be64(c1) + be64(c2) + be64(c3) + be64(c4);
}

} // namespace testsupport

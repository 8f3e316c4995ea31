// A byte stream from a peer, cut into arbitrary pieces, through the packet
// framing into a connected Protocol. Nothing may crash, hang or escape.
#include "unifiedprotocol/engine/channel.h"
#include "unifiedprotocol/engine/connected.h"
#include "unifiedprotocol/engine/default_packet_channel.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

using namespace unifiedprotocol;

namespace {

// Keeps timers in a map and drops their interval: nothing fires by itself, only when the feeding
// loop calls fireOneShots. A run therefore never waits and gives the same result for the same
// input.
class FuzzPlatform : public Platform {
public:
    struct Timer {
        PlatformEventListener* listener;
        void* context;
        bool oneShot;
    };
    int32_t registerTimer(PlatformEventListener* listener, int32_t, void* context, bool oneShot) override
    {
        // The id is raised before use, so the first timer gets 1 and 0 never names one.
        timers[++nextId] = Timer{listener, context, oneShot};
        return nextId;
    }
    void unregisterTimer(int32_t id) override { timers.erase(id); }
    uint32_t getTickCount() override { return tick; }
    bool wantsLog(int32_t) const override { return false; }
    std::string getSessionId() override { return {}; }
    std::string getTime() override { return {}; }
    std::string getOS() override { return "Linux"; }
    // Fires the one-shot timers (the framing's re-read) that are waiting.
    void fireOneShots()
    {
        // A listener may register another one-shot while it handles its event, so each round
        // searches the map afresh. The 64 rounds bound a timer that arms itself again every time.
        for (int rounds = 0; rounds < 64; ++rounds) {
            auto it = std::find_if(timers.begin(), timers.end(), [](const auto& t) { return t.second.oneShot; });
            if (it == timers.end())
                return;
            const int32_t id = it->first;
            const Timer timer = it->second;
            // Copied and erased before the call, because the listener may change the map and leave
            // the iterator dangling.
            timers.erase(it);
            timer.listener->timerEvent(id, timer.context);
        }
    }
    std::map<int32_t, Timer> timers;
    int32_t nextId = 0;
    uint32_t tick = 1;

protected:
    void logMessage(int32_t, const std::string&) override {}
};

class FeedChannel : public Channel {
public:
    void connect() override
    {
        if (listener_)
            listener_->connectedEvent();
    }
    void close() override
    {
        if (open && listener_) {
            // Cleared before the listener is told, so a close() made from inside disconnectedEvent
            // does not report a second time.
            open = false;
            listener_->disconnectedEvent("closed");
        }
        open = false;
    }
    bool isClient() override { return true; }
    // Claims the whole length was written and drops the bytes; after close() it gives -1.
    int write(const void*, int length) override { return open ? length : -1; }
    int bytesAvailable() override { return static_cast<int>(inbox.size()); }
    int read(void* buffer, int length) override
    {
        // All or nothing: asking for 4 bytes when 3 are held gives -1 and leaves the 3 in place.
        if (length < 0 || static_cast<size_t>(length) > inbox.size())
            return -1;
        std::memcpy(buffer, inbox.data(), static_cast<size_t>(length));
        inbox.erase(0, static_cast<size_t>(length));
        return length;
    }
    std::string inbox;
    bool open = true;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzPlatform platform;
    auto* channel = new FeedChannel;
    DefaultPacketChannel packets(&platform, channel);
    {
        // The inner scope destroys the protocol before packets and platform, whose addresses it
        // was given.
        Protocol protocol(&platform, true);
        protocol.setPacketChannel(&packets);
        protocol.setState(new Connected(&protocol));

        // The first byte chooses the piece size, so the corpus covers headers
        // and bodies split anywhere.
        const size_t piece = size ? (data[0] % 64) + 1 : 1;
        // The first byte is spent on the piece size: 63 gives 64, while 64 wraps round to 1. An
        // empty input starts with nothing to feed or drain.
        size_t at = size ? 1 : 0;
        while (at < size && channel->open) {
            const size_t n = std::min(piece, size - at);
            channel->inbox.append(reinterpret_cast<const char*>(data + at), n);
            at += n;
            packets.readyReadEvent();
            platform.fireOneShots();
            ++platform.tick;
        }
        // Drain what is left, one packet per report as the host would.
        for (int rounds = 0; rounds < 4096 && channel->open && !channel->inbox.empty(); ++rounds) {
            const size_t before = channel->inbox.size();
            packets.readyReadEvent();
            platform.fireOneShots();
            // No more bytes will come, so a round that takes none means the rest is an unfinished
            // packet.
            if (channel->inbox.size() == before)
                break;
        }
    }
    return 0;
}

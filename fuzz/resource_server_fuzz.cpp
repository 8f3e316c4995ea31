// Feeds control-channel packets from a hostile peer through a connected
// server-role Protocol into the resource module's server role, and checks that
// nothing it hands the application lies outside the limits it announced.
//
// Input: one byte choosing the listener's behaviour and the announced limits,
// then packets, each a 2-byte text length, a 2-byte binary length (both big
// endian), the JSON text and the binary part.
#include "unifiedprotocol/engine/connected.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/modules/resource_module_server.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace unifiedprotocol;

// Timers are dropped and the clock stands at 0, so only the packets and the direct calls below
// drive the protocol.
class QuietPlatform : public Platform {
public:
    int32_t registerTimer(PlatformEventListener*, int32_t, void*, bool) override { return 0; }
    void unregisterTimer(int32_t) override { }
    uint32_t getTickCount() override { return 0; }
    bool wantsLog(int32_t) const override { return false; }
    std::string getSessionId() override { return {}; }
    std::string getTime() override { return {}; }
    std::string getOS() override { return "Linux"; }

protected:
    void logMessage(int32_t, const std::string&) override { }
};

// Unlike assert, this still ends the run in a build with NDEBUG.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Plays the host application: it answers each request from the mode bits and holds what the server
// reports against the limits. Mode 1 refuses resources, mode 2 accepts them and asks for delivery,
// and mode 0 accepts without delivery.
class Application : public ResourceModuleServer::ResourceModuleServerEventListener {
public:
    Application(uint8_t mode, const ResourceBufferingParameters& limits)
        : refuse_(mode & 1), deliver_(mode & 2), limits_(limits)
    {
    }
    void resourceRemovedNotificationEvent(const std::set<std::string>&) override { }
    void addResourceRequestEvent(
        Resource* resource, uint32_t totalSize, bool& accept, bool& deliver, ErrorCodes&, std::string&) override
    {
        check(totalSize == resource->totalSize);
        check(totalSize > 0 && totalSize <= limits_.maxSizeTotal);
        accept = !refuse_;
        deliver = deliver_;
    }
    void segmentReceivedEvent(Resource*, uint32_t totalSize, uint32_t, uint32_t, const uint8_t* data, uint32_t length,
        uint32_t offset) override
    {
        // Summed in 64 bits, since in 32 bits an offset of 4294967295 plus a length of 2 would
        // wrap to 1 and pass.
        check(uint64_t(offset) + length <= totalSize);
        check(length <= limits_.maxSizeSegment);
        // Volatile keeps the compiler from dropping the loop, so each byte of the segment really
        // is read and a bad pointer or length shows under a sanitizer.
        volatile uint8_t sink = 0;
        for (uint32_t i = 0; i < length; ++i)
            sink = sink ^ data[i];
    }
    void resourceReceivedEvent(Resource*, const uint8_t* buffer, uint32_t totalSize) override
    {
        check(totalSize <= limits_.maxSizeTotal);
        // Touches both ends of the buffer. The last index needs a totalSize of at least 1, the
        // lower bound addResourceRequestEvent checks.
        volatile uint8_t sink = buffer[0] ^ buffer[totalSize - 1];
        (void)sink;
    }
    void removeAllResourcesRequestEvent(std::shared_ptr<ResourceModuleServer::RemoveAllResourcesRequest> r) override
    {
        // Answered inside the callback, so no request is kept for later.
        r->module->removeAllResourcesReply(r.get());
    }
    void removeResourceRequestEvent(std::shared_ptr<ResourceModuleServer::RemoveResourceRequest> r) override
    {
        r->sendReply();
    }
    void resourceAdditionFailedEvent(const ResourceRemovedParams&) override { }
    void moduleRemovedEvent() override { }

private:
    bool refuse_;
    bool deliver_;
    // A copy of the first limits: the halving at the end of a run does not reach it, so the checks
    // go on using the larger values.
    ResourceBufferingParameters limits_;
};

ResourceBufferingParameters limitsFor(uint8_t mode)
{
    static const uint32_t kLimits[4][2] = {{1000, 100}, {64, 64}, {9999999, 1048576}, {200000, 4096}};
    ResourceBufferingParameters limits;
    // Bits 2 and 3 pick the row. Mode 14 gives row 3, a total of 200000 with segments of 4096, and
    // its low bits accept and deliver.
    limits.maxSizeTotal = kLimits[(mode >> 2) & 3][0];
    limits.maxSizeSegment = kLimits[(mode >> 2) & 3][1];
    limits.supportedMimeTypes = {MIME_ANY};
    return limits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const ResourceBufferingParameters limits = limitsFor(mode);
    QuietPlatform platform;
    Application application(mode, limits);
    {
        // The scope ends the protocol, and with it the module events, while application and
        // platform still exist.
        Protocol protocol(&platform, false);
        protocol.setState(new Connected(&protocol));
        protocol.setNegotiatedVersion(Version(1, 1));
        protocol.createOptionalModule(MODULE_RESOURCE, ROLE_SERVER);
        auto* server = dynamic_cast<ResourceModuleServer*>(protocol.getOptionalModule(MODULE_RESOURCE, ROLE_SERVER));
        // A missing module or one of another type gives null here, and stopping at once keeps a
        // broken setup from passing as a clean run.
        check(server != nullptr);
        // Listener and limits are set before the first packet, so its events already meet the
        // checks.
        server->setEventListener(&application);
        server->setBufferingCapability(limits);

        size_t at = 1;
        // at never passes size, so the unsigned subtraction cannot wrap.
        while (size - at >= 4) {
            const size_t text = (size_t(data[at]) << 8) | data[at + 1];
            const size_t binary = (size_t(data[at + 2]) << 8) | data[at + 3];
            at += 4;
            // Header bytes 0, 5, 0, 2 ask for 5 of text and 2 of binary, so 7 must remain. A
            // packet cut short ends the feeding and is not passed on.
            if (size - at < text + binary)
                break;
            Packet packet;
            // Both parts point into the input without a copy, and an empty part is given as null
            // with length 0.
            packet.text = text ? reinterpret_cast<const char*>(data + at) : nullptr;
            packet.textLength = uint32_t(text);
            packet.binary = binary ? data + at + text : nullptr;
            packet.binaryLength = uint32_t(binary);
            protocol.packetReceived(packet);
            at += text + binary;
        }
        // The limits shrink while resources may still be arriving.
        ResourceBufferingParameters smaller = limits;
        smaller.maxSizeTotal /= 2;
        // Keeps a segment no larger than the total: 64 and 64 become 32 and 32, while 1000 and 100
        // become 500 and 100.
        smaller.maxSizeSegment = std::min(smaller.maxSizeSegment, smaller.maxSizeTotal);
        server->setBufferingCapability(smaller);
    }
    return 0;
}

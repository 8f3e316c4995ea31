// Control-channel codec: messages parsed and routed, and generated and framed,
// per second, for a small request and a ~1.5 KB notification, beside bare
// jsoncpp reading and writing the same texts. The ratio compares one full
// round (both messages in, both out) with jsoncpp's parse and write of them.
// Both sides run interleaved in short stretches on one thread and are timed
// by that thread's processor time, so that the load of a busy machine falls
// on both alike; the separate BM_Ours / BM_Reference wall-clock figures are
// printed beside it.
#include "ratio_main.h"

#include <time.h>

#include "unifiedprotocol/engine/channel.h"
#include "unifiedprotocol/engine/connected.h"
#include "unifiedprotocol/engine/default_packet_channel.h"
#include "unifiedprotocol/engine/extension_module.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"

#include <json/reader.h>
#include <json/writer.h>

#include <string>

using namespace unifiedprotocol;

namespace {

// A platform with no effects of its own: timers are numbered but never fire, the clock stands at 1
// and logging is declined. No timeout or log output can therefore slip into the measured work.
class QuietPlatform : public Platform {
public:
    // The counter is raised before it is returned, so the first id is 1 and no two registrations
    // share one.
    int32_t registerTimer(PlatformEventListener*, int32_t, void*, bool) override { return ++next; }
    void unregisterTimer(int32_t) override {}
    uint32_t getTickCount() override { return 1; }
    bool wantsLog(int32_t) const override { return false; }
    std::string getSessionId() override { return {}; }
    std::string getTime() override { return {}; }
    std::string getOS() override { return "Linux"; }
    int32_t next = 0;

protected:
    void logMessage(int32_t, const std::string&) override {}
};

// Discards what is written, like a socket whose peer keeps up.
class NullChannel : public Channel {
public:
    void connect() override
    {
        if (listener_)
            listener_->connectedEvent();
    }
    void close() override {}
    bool isClient() override { return true; }
    // Reports the whole length as taken, so a sender sees no partial write and has nothing left
    // over to retry.
    int write(const void*, int length) override { return length; }
    int bytesAvailable() override { return 0; }
    // Nothing arrives by way of the channel, which also reports 0 bytes available;
    // Session::receive hands its packets to the protocol directly instead.
    int read(void*, int) override { return -1; }
};

class CountingModule : public ExtensionModule {
public:
    CountingModule(Platform* platform, Protocol* protocol) : ExtensionModule(platform, protocol, 1) {}
    using Module::handleMessage;
    void handleResponse(std::string, const JsonRpcMessage&, void*) override {}
    // The using-declaration above keeps the base class's other handleMessage overloads visible,
    // which this override would otherwise hide.
    void handleMessage(const JsonRpcMessage& message, const uint8_t*, uint32_t) override
    {
        // Uses the parsed parameters and leaves a trace of each delivery: kSmall has 1 member in
        // its params, kLarge has 9.
        count += message.params().size();
    }
    size_t count = 0;
};

// The closing line feed belongs to the message text and is counted in its size, as it is in
// kLarge.
const std::string kSmall =
    R"({"id":12,"jsonrpc":"2.0","method":"vantaboard.clientNotification","params":{"clientVersion":"1.2.3"}})"
    "\n";

// Builds the text with jsoncpp itself, so it is compact and both sides read exactly what the
// reference writer produces.
std::string largeNotification()
{
    Json::Value params;
    for (int i = 0; i < 2; ++i) {
        Json::Value display;
        display["displayID"] = "display-" + std::to_string(i);
        display["horResolution"] = 1920;
        display["verResolution"] = 1080;
        display["primary"] = i == 0;
        display["interactive"] = true;
        // The first append finds a null member and turns it into an array, so the list needs no
        // set-up.
        for (const char* option : {"fullscreen", "automatic", "quarter1", "quarter2", "quarter3", "quarter4"})
            display["layoutOptions"].append(option);
        params["displays"].append(display);
    }
    for (int i = 0; i < 5; ++i) {
        Json::Value source;
        source["sourceID"] = "source-" + std::to_string(i);
        source["name"] = "Sender laptop number " + std::to_string(i);
        source["sourceState"] = "visible";
        // Lays the sources out in two columns: source 3 lands at 960, 540 and source 4 begins a
        // third row at 0, 1080.
        source["positionX"] = 960 * (i % 2);
        source["positionY"] = 540 * (i / 2);
        source["width"] = 960;
        source["height"] = 540;
        params["sources"].append(source);
    }
    Json::Value encryption;
    encryption["type"] = "SALSA20";
    encryption["encryptionKey"] = "q83vEjRWeJCrze8SNFZ4kKvN7xI0VniQq83vEjRWeJA=";
    encryption["authenticationKey"] = "ASNFZ4mrze/+3LqYdlQyEA==";
    params["encryptionTypes"].append(encryption);
    params["mediaPort"] = 6545;
    params["maximumFPS"] = 30;
    params["canPlayAudio"] = true;
    params["canRotateSource"] = false;
    params["canReplaceSource"] = true;
    for (const char* type : {"desktop", "slideShow", "video", "camera", "image"})
        params["sourceTypes"].append(type);
    Json::Value document;
    document["jsonrpc"] = "2.0";
    document["method"] = "vantaboard.receiverNotification";
    document["params"] = params;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return Json::FastWriter().write(document);
#pragma GCC diagnostic pop
}

// Built during static initialisation, which follows the order of definition within a file.
const std::string kLarge = largeNotification();

// Member order matters: packets, protocol and module take pointers to members declared before
// them, and destruction runs the other way round. The destructor body runs before any member goes,
// so the module is unregistered while it and the protocol still exist.
struct Session {
    Session() : packets(&platform, new NullChannel), protocol(&platform, true), module(&platform, &protocol)
    {
        protocol.setPacketChannel(&packets);
        // The connected state is installed outright, so the session itself performs no handshake
        // before messages flow.
        protocol.setState(new Connected(&protocol));
        // The name is the part before the dot in the methods used here, as in
        // vantaboard.clientNotification. The destructor must repeat the same name and role.
        protocol.setExtensionModule("vantaboard", &module, ROLE_CLIENT);
    }
    ~Session() { protocol.removeExtensionModule("vantaboard", ROLE_CLIENT); }
    // The packet only points into the text, so the string must stay alive and unchanged during the
    // call. The length includes the closing line feed but no terminating zero.
    void receive(const std::string& text)
    {
        Packet packet;
        packet.text = text.data();
        packet.textLength = static_cast<uint32_t>(text.size());
        protocol.packetReceived(packet);
    }
    void sendNotification(const JsonRpcMessage& message) { protocol.sendResponseMessage(message); }
    void sendRequest(const std::string& method, const Json::Value& params)
    {
        // The request is put together anew on each call, so its construction counts towards the
        // measured time; sendNotification is given a finished message.
        JsonRpcMessage message;
        message.setType(JSONRPC_REQUEST);
        message.setMethod(method);
        message.setParams(params);
        protocol.sendRequestMessage(message, &module, nullptr);
        // No reply ever comes back over this channel, so the request is dropped at once; otherwise
        // unanswered ones would pile up as the loop runs.
        protocol.removeRequestsOfModule(&module);
    }
    QuietPlatform platform;
    DefaultPacketChannel packets;
    Protocol protocol;
    CountingModule module;
};

// For set-up ahead of the timed loops only. The false tells the reader not to collect comments.
Json::Value parsed(const std::string& text)
{
    Json::Value value;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::Reader().parse(text, value, false);
#pragma GCC diagnostic pop
    return value;
}

void referenceParse(const std::string& text)
{
    // Value and reader are new on each call, so building and freeing the tree are part of the
    // reference's cost.
    Json::Value value;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::Reader reader;
#pragma GCC diagnostic pop
    reader.parse(text, value, false);
    benchmark::DoNotOptimize(value);
}

void referenceWrite(const Json::Value& value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::FastWriter writer;
#pragma GCC diagnostic pop
    std::string text = writer.write(value);
    benchmark::DoNotOptimize(text);
}

void BM_ParseRoute(benchmark::State& state, const std::string& text)
{
    Session session;
    for (auto _ : state)
        session.receive(text);
    // Makes the module's total an observable result, so the counting cannot be optimised away.
    benchmark::DoNotOptimize(session.module.count);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_ReferenceParse(benchmark::State& state, const std::string& text)
{
    for (auto _ : state)
        referenceParse(text);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_GenerateFrameSmall(benchmark::State& state)
{
    Session session;
    // Takes a copy, since the parsed document is a temporary that ends with this statement.
    const Json::Value params = parsed(kSmall)["params"];
    for (auto _ : state)
        session.sendRequest("vantaboard.clientNotification", params);
    state.SetItemsProcessed(state.iterations());
}

// Carries the same method and params as kLarge, so our sender and the reference writer produce the
// same content.
JsonRpcMessage largeMessage()
{
    JsonRpcMessage message;
    message.setType(JSONRPC_NOTIFICATION);
    message.setMethod("vantaboard.receiverNotification");
    message.setParams(parsed(kLarge)["params"]);
    return message;
}

void BM_GenerateFrameLarge(benchmark::State& state)
{
    Session session;
    // Prepared once outside the loop, so only generating and framing are timed here, not filling
    // in the message.
    const JsonRpcMessage message = largeMessage();
    for (auto _ : state)
        session.sendNotification(message);
    state.SetItemsProcessed(state.iterations());
}

void BM_ReferenceWrite(benchmark::State& state, const std::string& text)
{
    const Json::Value document = parsed(text);
    for (auto _ : state)
        referenceWrite(document);
    state.SetItemsProcessed(state.iterations());
}

// One round: both messages received and both sent.
void BM_Ours(benchmark::State& state)
{
    Session session;
    const Json::Value smallParams = parsed(kSmall)["params"];
    const JsonRpcMessage large = largeMessage();
    for (auto _ : state) {
        session.receive(kSmall);
        session.receive(kLarge);
        session.sendRequest("vantaboard.clientNotification", smallParams);
        session.sendNotification(large);
    }
    // Items are messages: two received and two sent in a round.
    state.SetItemsProcessed(state.iterations() * 4);
}

void BM_Reference(benchmark::State& state)
{
    const Json::Value small = parsed(kSmall);
    const Json::Value large = parsed(kLarge);
    for (auto _ : state) {
        referenceParse(kSmall);
        referenceParse(kLarge);
        referenceWrite(small);
        referenceWrite(large);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}

// This clock advances only while the calling thread runs, so both readings of an interval must
// come from the same thread. For example, 2 s and 500000000 ns give 2.5.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Processor time of the two sides, summed over every interleaved stretch.
double gOursSeconds = 0;
// Never reset: the library may call BM_Interleaved several times while it settles the iteration
// count, and those trial runs are included. Both sides gain the same number of rounds each time,
// so the quotient stays comparable.
double gReferenceSeconds = 0;

// Each iteration: a stretch of rounds of ours, then as many of the
// reference's (the order alternates), each timed on its own.
void BM_Interleaved(benchmark::State& state)
{
    // A stretch covers 32 rounds, or 128 messages, which makes the two clock readings around it a
    // small share of the time.
    constexpr int kRounds = 32;
    Session session;
    const Json::Value smallParams = parsed(kSmall)["params"];
    const JsonRpcMessage large = largeMessage();
    const Json::Value small = parsed(kSmall);
    const Json::Value largeDocument = parsed(kLarge);
    auto ours = [&] {
        const double start = threadSeconds();
        for (int i = 0; i < kRounds; ++i) {
            session.receive(kSmall);
            session.receive(kLarge);
            session.sendRequest("vantaboard.clientNotification", smallParams);
            session.sendNotification(large);
        }
        gOursSeconds += threadSeconds() - start;
    };
    auto reference = [&] {
        const double start = threadSeconds();
        for (int i = 0; i < kRounds; ++i) {
            referenceParse(kSmall);
            referenceParse(kLarge);
            referenceWrite(small);
            referenceWrite(largeDocument);
        }
        gReferenceSeconds += threadSeconds() - start;
    };
    // Swapping the lead spreads the effects of going first, such as cache contents left by the
    // other side. Over three iterations ours leads twice and the reference once.
    bool oursFirst = true;
    for (auto _ : state) {
        if (oursFirst) {
            ours();
            reference();
        } else {
            reference();
            ours();
        }
        oursFirst = !oursFirst;
    }
    // Eight is four messages on each of two sides, so one iteration counts 32 * 8 = 256 items.
    state.SetItemsProcessed(state.iterations() * kRounds * 8);
}

} // namespace

BENCHMARK_CAPTURE(BM_ParseRoute, small, kSmall);
BENCHMARK_CAPTURE(BM_ParseRoute, large, kLarge);
BENCHMARK_CAPTURE(BM_ReferenceParse, small, kSmall);
BENCHMARK_CAPTURE(BM_ReferenceParse, large, kLarge);
BENCHMARK(BM_GenerateFrameSmall);
BENCHMARK(BM_GenerateFrameLarge);
BENCHMARK_CAPTURE(BM_ReferenceWrite, small, kSmall);
BENCHMARK_CAPTURE(BM_ReferenceWrite, large, kLarge);
BENCHMARK(BM_Ours);
BENCHMARK(BM_Reference);
// At least two seconds of running, since the final ratio rests on this benchmark alone.
BENCHMARK(BM_Interleaved)->MinTime(2.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    lumacast::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double ours = reporter.time("BM_Ours");
    const double reference = reporter.time("BM_Reference");
    // The wall-clock line is optional: it is left out when a filter on the command line excludes
    // either benchmark.
    if (ours > 0 && reference > 0)
        std::printf("wall clock, run apart: %.3f\n", ours / reference);
    // Both totals stay at zero if BM_Interleaved was filtered out. That is an error, because the
    // ratio cannot be formed, and the check also keeps the division below from a zero divisor.
    if (gOursSeconds <= 0 || gReferenceSeconds <= 0) {
        std::fprintf(stderr, "ratio: BM_Interleaved did not run\n");
        return 1;
    }
    // Below 1 means our side used less processor time: 0.6 s against 0.8 s prints 0.750.
    std::printf("ratio: %.3f\n", gOursSeconds / gReferenceSeconds);
    return 0;
}

// Screen frames of a real 1080p H.264 clip (x264 command line) sent by the
// unified-protocol send stream (SendScreenStreamUP::SendVideo) into the test
// receiver over loopback, beside the same frames written by a bare data-plane
// stream (DataPacketStreamClientSide, Salsa20 and VMAC) into the same
// receiver over loopback, on the same session (the receiver is given the
// media keys). Frames go at 60 frames a second, as a screen-send thread
// hands them over (both sides in turn, frame by frame), and back to back
// (each side alone). Printed per side: frames/s and the p50 and p95 of the
// per-frame send time; then "ratio:" = our p95 over the bare p95 at 60
// frames a second. Back to back, our side also waits for the receiver's
// feedback beyond two frames in flight, which the bare stream never does.
#include "upclient/c_base_platform.h"
#include "upclient/lumacast2_client_up.h"
#include "upclient/send_screen_stream_up.h"
#include "upclient/support/receiver_pki.h"
#include "upclient/support/test_media.h"
#include "upclient/support/test_receiver.h"

#include "sdk/video_frame.h"
#include "support/readiness.h"
#include "unifiedprotocol/dataplane/base64_key.h"
#include "unifiedprotocol/dataplane/data_packet_stream_client_side.h"
#include "unifiedprotocol/engine/networked_channel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kFramePeriod = std::chrono::microseconds(16667);

struct Samples {
    std::vector<double> microseconds;
    double seconds = 0;
    size_t frames = 0;
};
std::map<std::string, Samples> samples;

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[index];
}

const upclienttest::H264Clip& clip()
{
    return upclienttest::h264Clip();
}

std::string key(size_t length, char seed)
{
    std::string raw(length, '\0');
    for (size_t i = 0; i < length; ++i)
        raw[i] = static_cast<char>(seed + 13 * i);
    return unifiedprotocoldataplane::base64EncodeKey(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

// The media keys the receiver gives every session, so that the bare stream
// can join our session's receiving path at the receiver.
const std::string& cipherKey()
{
    static const std::string k = key(32, 'c');
    return k;
}

const std::string& macKey()
{
    static const std::string k = key(16, 'v');
    return k;
}

// Our side: a session to the test receiver with a started H.264 stream.
struct OurSide {
    OurSide()
    {
        upclienttest::receiverPki();
        receiver = std::make_unique<upclienttest::TestReceiver>(
            std::vector<std::string>{"--media-keys", cipherKey() + "," + macKey()});
        if (!receiver->started())
            return;
        client = std::make_unique<Lumacast2::Lumacast2ClientUP>();
        client->SetControlPort(receiver->port());
        if (client->Connect("127.0.0.1", 0, 10) != 0 || client->Login(nullptr, nullptr) != 0)
            return;
        if (client->OpenStream(&stream, 1, true, true) != 0)
            return;
        Lumacast2::ScreenParamType param = Lumacast2::DefaultScreenParam();
        ready = stream.Start(&param, Lumacast2::LAYOUT_ACTION_AUTO) == 0;
    }
    ~OurSide()
    {
        if (client)
            client->Disconnect();
    }
    // One frame; true when it went.
    bool send(const upclienttest::AccessUnit& unit)
    {
        Lumacast2::VideoFrame frame;
        frame.SetData(unit.bytes.data());
        frame.SetSize(static_cast<uint32_t>(unit.bytes.size()));
        frame.SetCodec(static_cast<int32_t>(Lumacast2::kVideoCodecH264));
        frame.SetType(unit.key ? 0 : 1);
        frame.SetWidth(1920);
        frame.SetHeight(1080);
        return stream.SendVideo(&frame, 3, 10000) == 0;
    }
    std::unique_ptr<upclienttest::TestReceiver> receiver;
    std::unique_ptr<Lumacast2::Lumacast2ClientUP> client;
    Lumacast2::SendScreenStreamUP stream;
    bool ready = false;
};

OurSide& ours();

// The reference: a bare data-plane stream into the same receiver, on our
// session (same keys, same receiving path): it writes the connection's
// preamble, takes the receiver's encryption start, and then only frames.
struct BareSide {
    class Stream : public unifiedprotocoldataplane::DataPacketStreamClientSide {
    public:
        using DataPacketStreamClientSide::DataPacketStreamClientSide;
        void connectedEvent() override
        {
            const std::string text = "session-1/1/2/video";
            std::string preamble{'\0', static_cast<char>(text.size())};
            preamble += text;
            channel()->write(preamble.data(), static_cast<int>(preamble.size()));
            DataPacketStreamClientSide::connectedEvent();
        }
    };

    BareSide()
    {
        if (!ours().ready)
            return;
        sender.setKeys(cipherKey(), macKey());
        channel = new unifiedprotocol::NetworkedChannel(&platform, 1, false);
        channel->setPeerAddress("127.0.0.1", ours().receiver->mediaPort());
        channel->setTimeout(5);
        sender.setChannel(channel, true);
        ready = testsupport::waitUntil(
            [&] {
                channel->poll();
                return sender.isEncrypted();
            },
            5s);
    }
    bool send(const upclienttest::AccessUnit& unit)
    {
        channel->poll(); // the receiver's feedback, as a sender's loop would take it
        unifiedprotocoldataplane::FrameHeader header;
        header.version = 1;
        header.kind = unit.key ? 0 : 1;
        header.width = 1920;
        header.height = 1080;
        // One running count per connection, across the benchmarks: the
        // receiver refuses a frame number that does not follow the last.
        header.frameNumber = ++frameNumber;
        header.payloadSize = static_cast<uint32_t>(unit.bytes.size());
        return sender.sendFrame(header, reinterpret_cast<const uint8_t*>(unit.bytes.data()), header.payloadSize);
    }

    CBasePlatform platform;
    Stream sender{&platform};
    unifiedprotocol::NetworkedChannel* channel = nullptr;
    uint32_t frameNumber = 0;
    bool ready = false;
};

OurSide& ours()
{
    static OurSide side;
    return side;
}

BareSide& bare()
{
    static BareSide side;
    return side;
}

bool sendOne(OurSide& side, const upclienttest::AccessUnit& unit, uint32_t)
{
    return side.send(unit);
}

bool sendOne(BareSide& side, const upclienttest::AccessUnit& unit, uint32_t)
{
    return side.send(unit);
}

// Sends frame i on a side and records how long the call took.
template <class Side>
bool timedSend(Side& side, size_t i, Samples& out)
{
    const upclienttest::AccessUnit& unit = clip().units[i % clip().units.size()];
    const auto start = Clock::now();
    const bool sent = sendOne(side, unit, static_cast<uint32_t>(i + 1));
    out.microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    return sent;
}

bool ready()
{
    return ours().ready && bare().ready && !clip().units.empty();
}

// Both sides at the clip's rate, one frame each per period, in alternating
// order: both see the same moments of the machine.
void BM_PacedBothSides(benchmark::State& state)
{
    if (!ready()) {
        state.SkipWithError("set-up failed (tools or peer missing)");
        return;
    }
    Samples& mine = samples["ours paced"];
    Samples& reference = samples["bare paced"];
    size_t i = 0;
    auto next = Clock::now();
    const auto begin = Clock::now();
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_until(next);
        next += kFramePeriod;
        state.ResumeTiming();
        const bool oursFirst = i % 2 == 0;
        const bool sent = oursFirst ? timedSend(ours(), i, mine) && timedSend(bare(), i, reference)
                                    : timedSend(bare(), i, reference) && timedSend(ours(), i, mine);
        if (!sent) {
            state.SkipWithError("a frame did not go");
            return;
        }
        ++i;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    for (Samples* s : {&mine, &reference}) {
        s->seconds += seconds;
        s->frames += i;
    }
    state.counters["frames/s"] = static_cast<double>(i) / std::max(seconds, 1e-9);
}

// One side as fast as it can go.
template <class Side>
void backToBack(benchmark::State& state, Side& side, const char* name)
{
    if (!ready()) {
        state.SkipWithError("set-up failed (tools or peer missing)");
        return;
    }
    Samples& out = samples[name];
    size_t i = 0;
    const auto begin = Clock::now();
    for (auto _ : state) {
        if (!timedSend(side, i, out)) {
            state.SkipWithError("a frame did not go");
            return;
        }
        ++i;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    out.seconds += seconds;
    out.frames += i;
    state.counters["frames/s"] = static_cast<double>(i) / std::max(seconds, 1e-9);
}

void BM_SendScreenStreamUP_BackToBack(benchmark::State& state) { backToBack(state, ours(), "ours back to back"); }
void BM_BareDataPacketStream_BackToBack(benchmark::State& state) { backToBack(state, bare(), "bare back to back"); }

BENCHMARK(BM_PacedBothSides)->Iterations(900)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendScreenStreamUP_BackToBack)->Iterations(1200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareDataPacketStream_BackToBack)->Iterations(1200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, s] : samples)
        std::printf("%-20s %6.1f frames/s  p50 %8.1f us  p95 %8.1f us  (%zu frames)\n", name.c_str(),
                    static_cast<double>(s.frames) / std::max(s.seconds, 1e-9), percentile(s.microseconds, 0.50),
                    percentile(s.microseconds, 0.95), s.frames);
    const double ourP95 = percentile(samples["ours paced"].microseconds, 0.95);
    const double bareP95 = percentile(samples["bare paced"].microseconds, 0.95);
    if (ourP95 <= 0 || bareP95 <= 0) {
        std::fprintf(stderr, "ratio: the paced runs did not complete\n");
        return 1;
    }
    std::printf("ratio: %.3f\n", ourP95 / bareP95);
    return 0;
}

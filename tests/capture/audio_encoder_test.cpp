/*
 * Checks AudioEncoderImp's chunk queue, and its start and stop, against a capture library made of
 * lambdas over the global gFake. The fixture puts that library in before each test and the
 * previous one back afterwards. Queue tests push numbered chunks straight into a started encoder
 * and read them back. Start tests look at what the library was told, and feed bytes through the
 * receiver that the encoder handed to it.
 */
#include "capture/audio_encoder_imp.h"

#include "platform/time_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lumacast2::AudioChunk;
using Lumacast2::AudioEncoder;
using Lumacast2::AudioEncoderImp;
using lumacast::platform::AudioCapLibrary;
using lumacast::platform::IReceiver;

// Pushes chunk n as `size` bytes of value n.
void PushNumbered(AudioEncoder& encoder, int n, int32_t size = 11008)
{
    // The number is in both the bytes and the timestamp, so chunk 9 is filled with 9 and stamped
    // 1009. The byte keeps only n modulo 256, so numbers within one test should stay below 256.
    const std::vector<uint8_t> bytes(static_cast<size_t>(size), static_cast<uint8_t>(n));
    encoder.PushAudioData(bytes.data(), size, static_cast<uint32_t>(1000 + n));
}

bool Holds(const AudioChunk& chunk, int n)
{
    // An empty chunk counts as a mismatch. Without this the loop would run zero times and a
    // missing chunk would pass.
    if (!chunk.data || chunk.size <= 0)
        return false;
    for (int32_t i = 0; i < chunk.size; ++i)
        if (chunk.data[i] != static_cast<uint8_t>(n))
            return false;
    return true;
}

// Everything the fake capture library was told, and what it answers.
struct FakeCapture {
    int initResult = 0;
    // What the library reports once it is set up. It is separate from askedChannels and askedBits
    // so that a test can make the capture deliver something other than what was requested.
    int16_t channels = 2, bits = 16;
    int startResult = 0;
    int16_t askedChannels = 0, askedBits = 0;
    int32_t rate = 0, length = 0;
    // Borrowed from the encoder that started last, and null after a stop. Tests call OnReceive()
    // on it to play the part of the capture.
    IReceiver* receiver = nullptr;
    int starts = 0, stops = 0;
    std::string failure;  // what the library says about a failed start
};
// The lambdas in FakeLibrary() capture nothing and all work on this one object, so it has to be
// reset for each test.
FakeCapture gFake;

AudioCapLibrary FakeLibrary()
{
    AudioCapLibrary l;
    l.InitAudioCapParam = [](int16_t c, int16_t b) {
        gFake.askedChannels = c;
        gFake.askedBits = b;
        return gFake.initResult;
    };
    l.GetAudioCapChannels = [] { return gFake.channels; };
    l.GetAudioCapBits = [] { return gFake.bits; };
    l.SetAudioCapSampleRate = [](int32_t r) { gFake.rate = r; };
    l.SetAudioCapLength = [](int32_t n) { gFake.length = n; };
    l.StartAudioCap = [](IReceiver* r) {
        ++gFake.starts;
        // The receiver is kept even when startResult reports a failure.
        gFake.receiver = r;
        return gFake.startResult;
    };
    l.StopAudioCap = [] {
        ++gFake.stops;
        gFake.receiver = nullptr;
    };
    l.AudioCapFailure = [] { return gFake.failure; };
    return l;
}

// Keeps the lines written to it.
class LineLog : public Logger {
public:
    // The file is /dev/null because the text is gathered in Write() instead.
    LineLog() { Open("/dev/null", LEVEL_VERBOSE, false); }
    std::string text() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

protected:
    void Write(const char* line) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ += line;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

class AudioEncoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The library in place must be read before the fake goes in, or TearDown() would put the
        // fake back.
        saved_ = AudioEncoderImp::CaptureLibrary();
        gFake = FakeCapture{};
        AudioEncoderImp::SetCaptureLibrary(FakeLibrary());
    }
    void TearDown() override { AudioEncoderImp::SetCaptureLibrary(saved_); }
    AudioCapLibrary saved_;
};

// ---- The queue ----

TEST_F(AudioEncoderTest, NinePushesKeepTheNewestEight)
{
    AudioEncoderImp encoder;
    ASSERT_EQ(encoder.Init(100, 44100, 2, 16, 11008), 0);
    ASSERT_EQ(encoder.Start(), 0);
    // With room for eight chunks, the ninth push drops chunk 1, which leaves 2 to 9 to be read in
    // order.
    for (int n = 1; n <= 9; ++n)
        PushNumbered(encoder, n);
    for (int n = 2; n <= 9; ++n) {
        const AudioChunk chunk = encoder.GetAudioData(0);
        EXPECT_TRUE(Holds(chunk, n)) << "chunk " << n;
        EXPECT_EQ(chunk.timestamp, static_cast<uint32_t>(1000 + n));
        EXPECT_EQ(chunk.size, 11008);
        EXPECT_EQ(chunk.codec, 100);
        EXPECT_EQ(chunk.sampleRate, 44100);
        EXPECT_EQ(chunk.channels, 2);
        EXPECT_EQ(chunk.bitsPerSample, 16);
        // 11008 bytes divided by 4 bytes per sample frame, which is 2 channels of 2 bytes each, is
        // 2752.
        EXPECT_EQ(chunk.sampleCount, 2752);
    }
    const AudioChunk empty = encoder.GetAudioData(5);
    EXPECT_EQ(empty.size, 0);
    EXPECT_EQ(empty.data, nullptr);
}

TEST_F(AudioEncoderTest, AChunkBeingSentKeepsItsBytes)
{
    AudioEncoderImp encoder;
    ASSERT_EQ(encoder.Start(), 0);
    for (int n = 1; n <= 8; ++n)
        PushNumbered(encoder, n);
    // The consumer holds the oldest chunk (queue was full) while capture goes on.
    const AudioChunk inFlight = encoder.GetAudioData(0);
    ASSERT_TRUE(Holds(inFlight, 1));
    // These 32 pushes, of 4009 to 4040 bytes, go round the queue several times. If the encoder
    // reused the buffer of the held chunk, its bytes or size would change.
    for (int n = 9; n <= 40; ++n)
        PushNumbered(encoder, n, 4000 + n);  // other sizes, so buffers would be resized
    EXPECT_TRUE(Holds(inFlight, 1));
    EXPECT_EQ(inFlight.size, 11008);
    // The queue went on with the newest eight.
    for (int n = 33; n <= 40; ++n)
        EXPECT_TRUE(Holds(encoder.GetAudioData(0), n)) << n;
}

TEST_F(AudioEncoderTest, HoardedChunksDoNotGrowMemoryWithoutBound)
{
    AudioEncoderImp encoder;
    ASSERT_EQ(encoder.Start(), 0);
    std::vector<AudioChunk> held;
    for (int n = 0; n < 64; ++n) {
        PushNumbered(encoder, n, 100);
        AudioChunk chunk = encoder.GetAudioData(0);
        if (chunk.size > 0)
            held.push_back(chunk);
    }
    // Each chunk is read at once and kept, so the queue never fills. What stops the growth is the
    // limit on buffers: the first kBufferLimit pushes get one, and later pushes yield an empty
    // chunk.
    EXPECT_EQ(held.size(), AudioEncoder::kBufferLimit);
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_TRUE(Holds(held[i], static_cast<int>(i)));
    held.clear();  // buffers return to the pool
    PushNumbered(encoder, 77, 100);
    EXPECT_TRUE(Holds(encoder.GetAudioData(0), 77));
}

TEST_F(AudioEncoderTest, PushWhileStoppedIsDropped)
{
    AudioEncoderImp encoder;
    PushNumbered(encoder, 1);
    EXPECT_FALSE(encoder.IsNextChunkReady(0));
    ASSERT_EQ(encoder.Start(), 0);
    PushNumbered(encoder, 2);
    encoder.Stop();
    EXPECT_FALSE(encoder.IsNextChunkReady(0)) << "Stop empties the queue";
    PushNumbered(encoder, 3);
    EXPECT_EQ(encoder.GetAudioData(0).size, 0);
}

TEST_F(AudioEncoderTest, WaitingConsumerWakesOnAPush)
{
    AudioEncoderImp encoder;
    ASSERT_EQ(encoder.Start(), 0);
    // The delay makes it likely that the consumer is already waiting when the push comes. The test
    // also passes if the push comes first.
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PushNumbered(encoder, 5);
    });
    const AudioChunk chunk = encoder.GetAudioData(10000);
    producer.join();
    EXPECT_TRUE(Holds(chunk, 5));
}

TEST_F(AudioEncoderTest, FormatCalls)
{
    AudioEncoderImp encoder;
    int32_t codec = 0, rate = 0, channels = 0, bits = 0;
    encoder.GetAudioFormat(codec, rate, channels, bits);
    // The format an encoder has before any Init(), which the tests that go straight to Start()
    // rely on.
    EXPECT_EQ(std::vector<int32_t>({codec, rate, channels, bits}), std::vector<int32_t>({100, 44100, 2, 16}));
    EXPECT_EQ(encoder.chunkSize(), 11008);
    encoder.Init(100, 22050, 1, 16, 4096);
    encoder.SetSampleRate(48000);
    encoder.SetChunkSize(2048);
    encoder.GetAudioFormat(rate, channels, bits);
    // The setters override the rate and chunk size given to Init(), while the channel count of 1
    // stays.
    EXPECT_EQ(std::vector<int32_t>({rate, channels, bits}), std::vector<int32_t>({48000, 1, 16}));
    EXPECT_EQ(encoder.chunkSize(), 2048);
    EXPECT_EQ(encoder.GetSupportedFormatInPriority(), std::vector<int32_t>{100});
}

// ---- Start against the capture library ----

TEST_F(AudioEncoderTest, StartSetsUpTheCaptureAndStampsChunks)
{
    gFake.channels = 1;  // the capture delivers mono whatever was asked
    AudioEncoderImp encoder;
    encoder.Init(100, 44100, 2, 16, 65536);
    ASSERT_EQ(encoder.Start(), 0);
    EXPECT_EQ(gFake.askedChannels, 2);
    EXPECT_EQ(gFake.askedBits, 16);
    EXPECT_EQ(gFake.rate, 44100);
    EXPECT_EQ(gFake.length, 61440) << "chunk size capped";
    EXPECT_EQ(encoder.chunkSize(), 61440);
    int32_t rate = 0, channels = 0, bits = 0;
    encoder.GetAudioFormat(rate, channels, bits);
    EXPECT_EQ(channels, 1);
    ASSERT_NE(gFake.receiver, nullptr);

    // 8820 bytes of 16-bit mono at 44100 Hz are 100 ms.
    const std::vector<uint8_t> bytes(8820, 0x11);
    // The clock is read on both sides of the delivery because the exact moment of stamping is
    // unknown. The stamp should lie between before - 100 and after - 100.
    const uint32_t before = lumacast::platform::tickCountMs();
    gFake.receiver->OnReceive(bytes.data(), static_cast<int32_t>(bytes.size()));
    const uint32_t after = lumacast::platform::tickCountMs();
    const AudioChunk chunk = encoder.GetAudioData(0);
    ASSERT_EQ(chunk.size, 8820);
    EXPECT_EQ(chunk.channels, 1);
    EXPECT_EQ(chunk.sampleCount, 4410);
    // Unsigned subtraction keeps this right when the tick counter wraps. With before 5000 and
    // after 5003, a stamp of 4902 gives 2, which is within 3. A stamp of 4899 would wrap to a huge
    // number and fail.
    EXPECT_LE(static_cast<uint32_t>(chunk.timestamp - (before - 100)), after - before);

    encoder.Stop();
    EXPECT_EQ(gFake.stops, 1);  // this encoder was not capturing before its start
    EXPECT_EQ(gFake.receiver, nullptr);
}

TEST_F(AudioEncoderTest, StartFailures)
{
    struct Case {
        const char* name;
        bool library;
        int initResult;
        int16_t channels, bits;
        int startResult;
        const char* failure;
        int32_t expected;
        const char* logged;  // in the error line of the log
    };
    // The cases follow the stages of Start(): missing entry points give -100, a refused or
    // unusable format gives -1, and a capture that does not start gives -3.
    const Case cases[] = {
        {"library missing", false, 0, 2, 16, 0, "", -100, "lacks entry points"},
        {"format refused", true, -5, 2, 16, 0, "", -1, "refused 2 channels of 16 bits"},
        {"capture reports no channels", true, 0, 0, 16, 0, "", -1, "gives 0 channels"},
        {"capture reports no bits", true, 0, 2, 0, 0, "", -1, "of 0 bits"},
        {"capture does not start", true, 0, 2, 16, -7, "", -3, "did not start (-7) ["},
        {"capture says why it did not start", true, 0, 2, 16, -4, "Connection refused", -3,
         "did not start (-4): Connection refused"},
    };
    for (const Case& c : cases) {
        gFake = FakeCapture{};
        gFake.initResult = c.initResult;
        gFake.channels = c.channels;
        gFake.bits = c.bits;
        gFake.startResult = c.startResult;
        gFake.failure = c.failure;
        AudioEncoderImp::SetCaptureLibrary(c.library ? FakeLibrary() : AudioCapLibrary{});
        LineLog log;  // outlives the encoder, which logs as it goes
        AudioEncoderImp encoder;
        encoder.SetLog(&log);
        // What failed goes to the log, nothing to the terminal.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int32_t started = encoder.Start();
        // Both captures end before the first EXPECT, so that failure messages are printed and not
        // swallowed.
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(started, c.expected) << c.name;
        EXPECT_EQ(err + out, "") << c.name;
        const std::string text = log.text();
        EXPECT_NE(text.find("ERROR"), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find(std::string("no sound: ")), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find(c.logged), std::string::npos) << c.name << ": " << text;
        // Only the -3 cases get as far as starting the capture. The others must fail before
        // StartAudioCap is called.
        if (c.expected != -3) {
            EXPECT_EQ(gFake.starts, 0) << c.name;
        }
        encoder.Stop();
    }
}

TEST_F(AudioEncoderTest, OnlyTheLastStartedEncoderReceives)
{
    AudioEncoderImp first, second;
    ASSERT_EQ(first.Start(), 0);
    // The second start replaces the receiver in gFake, so deliveries from here on go to the second
    // encoder.
    ASSERT_EQ(second.Start(), 0);
    const std::vector<uint8_t> bytes(400, 7);
    gFake.receiver->OnReceive(bytes.data(), 400);
    EXPECT_FALSE(first.IsNextChunkReady(0));
    EXPECT_TRUE(second.IsNextChunkReady(0));
    first.Stop();  // not the capturing one: the capture goes on
    ASSERT_NE(gFake.receiver, nullptr);
    gFake.receiver->OnReceive(bytes.data(), 400);
    // Two chunks are waiting: one from before first.Stop(), which IsNextChunkReady() did not
    // consume, and one from after it.
    EXPECT_EQ(second.GetAudioData(0).size, 400);
    EXPECT_EQ(second.GetAudioData(0).size, 400);
}

} // namespace

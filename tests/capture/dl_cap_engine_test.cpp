/*
 * Runs the capture engine against a shared X server and compares the frames it delivers, pixel by
 * pixel, with xwd dumps of the same screen or window. The fixture paints the root and parks the
 * pointer, so a test starts from a known picture. Frames arrive through FrameSink's callback,
 * which stores the latest one under a mutex and wakes the waiting test. The tests drive an engine
 * in the order Initialize, options, Open, Start, Stop, Close, and read the stored pixels only
 * after Stop.
 */
#include "capture/dl_cap_engine.h"

#include "capture/support/x_server.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace capture_test;
using namespace testsupport;
using namespace std::chrono_literals;

// Keeps the last frame delivered through the client callback.
struct FrameSink {
    // Held by Callback, WaitFor and Count. rgb and the tests' direct reads of the fields take no
    // lock, so they belong after Stop, when no callback can change the frame.
    std::mutex mutex;
    std::condition_variable arrived;
    int frames = 0;
    int width = 0, height = 0, size = 0, timestamp = -1;
    std::vector<uint8_t> pixels;

    static int32_t Callback(DLCapFrame* frame, void* user)
    {
        auto* self = static_cast<FrameSink*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        // Copied, so that the test can read the pixels after the callback has returned.
        self->pixels.assign(frame->data, frame->data + frame->size);
        self->width = frame->width;
        self->height = frame->height;
        self->size = frame->size;
        self->timestamp = frame->timestamp;
        // Counted last and under the same lock as the fields, so a waiter that sees the new count
        // also sees the whole frame behind it.
        ++self->frames;
        self->arrived.notify_all();
        return 0;
    }

    bool WaitFor(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is tested before the first wait, so a frame that came before this call
        // counts too. After 10 seconds without enough frames the result is false.
        return arrived.wait_for(lock, 10s, [&] { return frames >= count; });
    }

    int Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }

    uint32_t rgb(int x, int y) const
    {
        // Rows are packed without padding, 4 bytes a pixel in the order blue, green, red, unused.
        // At width 1280 the pixel (1, 2) starts at byte (2 * 1280 + 1) * 4 = 10244. The result is
        // 0xRRGGBB, the form that RgbImage's at() is compared with.
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
};

class DLCapEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string whyNot;
        display_ = SharedXServer(&whyNot);
        // An empty display name means that no server could be had, and whyNot holds the reason. A
        // skip here also keeps the test body from running, so painter_ is set wherever a body uses
        // it.
        if (display_.empty())
            GTEST_SKIP() << whyNot;
        if (!toolAvailable("xwd"))
            GTEST_SKIP() << "xwd is not installed (package x11-apps)";
        painter_ = std::make_unique<Painter>(display_);
        ASSERT_NE(painter_->display(), nullptr);
        painter_->PaintRoot(3);
        painter_->WarpPointer(5, 5);
    }

    // One frame from an opened engine.
    void CaptureOne(DLCapEngine& engine, FrameSink& sink)
    {
        engine.Start();
        ASSERT_TRUE(sink.WaitFor(1));
        // Stopped before the caller looks at the sink, since a further frame would replace the
        // pixels while they are being compared.
        engine.Stop();
        engine.Close();
    }

    std::string display_;
    std::unique_ptr<Painter> painter_;
};

TEST_F(DLCapEngineTest, ScreenFramesEqualXwdOfTheRoot)
{
    const XId window = painter_->ShowWindow(200, 120, 400, 300, 8);
    DLCapEngine engine;
    engine.Initialize(0, 0);
    // xwd leaves the pointer out of its dump, so a drawn pointer would count as differing pixels.
    engine.library().SetCursorMode(false);
    int32_t width = 0, height = 0;
    engine.SetScreenCapture(width, height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    uint16_t bits = 0;
    engine.GetWindowBitCount(bits);
    EXPECT_EQ(bits, 32);

    FrameSink sink;
    // The last argument picks the target: 0 is the screen, as here, and a window id is that
    // window.
    ASSERT_EQ(engine.Open(&FrameSink::Callback, &sink, width, height, 0), 0);
    CaptureOne(engine, sink);
    ASSERT_EQ(sink.width, 1280);
    ASSERT_EQ(sink.height, 720);
    EXPECT_EQ(sink.size, 1280 * 720 * 4);
    EXPECT_EQ(sink.timestamp, 0);

    const RgbImage xwd = DumpWithXwd(display_);
    ASSERT_EQ(xwd.width, 1280);
    ASSERT_EQ(xwd.height, 720);
    // Mismatches are counted instead of checked one by one, so a bad frame gives one number and
    // not up to 921,600 messages.
    int differing = 0;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x)
            differing += sink.rgb(x, y) != xwd.at(x, y);
    EXPECT_EQ(differing, 0);
    painter_->DestroyWindow(window);
}

TEST_F(DLCapEngineTest, PointerIsDrawnWhereItIs)
{
    painter_->WarpPointer(500, 400);
    DLCapEngine engine;
    engine.Initialize(0, 0);  // pointer drawing on
    int32_t width = 0, height = 0;
    engine.SetScreenCapture(width, height);
    FrameSink sink;
    ASSERT_EQ(engine.Open(&FrameSink::Callback, &sink, width, height, 0), 0);
    CaptureOne(engine, sink);

    const RgbImage xwd = DumpWithXwd(display_);  // xwd leaves the pointer out
    ASSERT_EQ(xwd.width, 1280);
    // The box starts inside out, so the first differing pixel sets all four sides. If right is
    // still -1 afterwards, no pixel differed.
    int left = 1280, top = 720, right = -1, bottom = -1;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x)
            if (sink.rgb(x, y) != xwd.at(x, y)) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no pointer in the frame";
    EXPECT_GE(left, 500 - 32);
    EXPECT_GE(top, 400 - 32);
    EXPECT_LE(right, 500 + 32);
    EXPECT_LE(bottom, 400 + 32);
    // The box must contain the pointer position or touch it: with right at 499, 500 <= 499 + 1
    // still holds.
    EXPECT_TRUE(left <= 500 && 500 <= right + 1 && top <= 400 && 400 <= bottom + 1)
        << left << "," << top << " .. " << right << "," << bottom;
}

TEST_F(DLCapEngineTest, WindowByIdEvenInExtendMode)
{
    const XId window = painter_->ShowWindow(300, 100, 320, 240, 21);
    DLCapEngine engine;
    engine.Initialize(0, 0);
    engine.library().SetCursorMode(false);
    // The window id given to Open must win over extend mode, so the frame is compared with a dump
    // of the window itself.
    engine.SetExtendMode(1);
    FrameSink sink;
    ASSERT_EQ(engine.Open(&FrameSink::Callback, &sink, 320, 240, window), 0);
    CaptureOne(engine, sink);

    const RgbImage xwd = DumpWithXwd(display_, window);
    ASSERT_EQ(xwd.width, 320);
    ASSERT_EQ(xwd.height, 240);
    ASSERT_EQ(sink.width, 320);
    int differing = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            differing += sink.rgb(x, y) != xwd.at(x, y);
    EXPECT_EQ(differing, 0);
    painter_->DestroyWindow(window);
}

TEST_F(DLCapEngineTest, WindowPartlyOffTheScreen)
{
    // 100 columns and 40 rows of it lie beyond the right and bottom edges.
    const XId window = painter_->ShowWindow(1280 - 220, 720 - 120, 320, 160, 13);
    DLCapEngine engine;
    engine.Initialize(0, 0);
    engine.library().SetCursorMode(false);
    FrameSink sink;
    ASSERT_EQ(engine.Open(&FrameSink::Callback, &sink, 320, 160, window), 0);
    CaptureOne(engine, sink);
    ASSERT_EQ(sink.width, 320);
    const RgbImage xwd = DumpWithXwd(display_);
    ASSERT_EQ(xwd.width, 1280);
    int wrong = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 320; ++x) {
            // The window starts at (1060, 600), so its column 219 is screen column 1279, the last
            // one. Pixels further right or down have no screen behind them and must come as 0,
            // black.
            const bool visible = x < 220 && y < 120;
            wrong += sink.rgb(x, y) != (visible ? xwd.at(1060 + x, 600 + y) : 0u);
        }
    EXPECT_EQ(wrong, 0);
    painter_->DestroyWindow(window);
}

TEST_F(DLCapEngineTest, ExtendModeWithOneMonitorFallsBackToTheScreen)
{
    DLCapEngine engine;
    engine.Initialize(0, 0);
    engine.SetExtendMode(1);
    int32_t width = 0, height = 0;
    engine.SetScreenCapture(width, height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
}

TEST_F(DLCapEngineTest, FramesComeAtTheOpenedSize)
{
    DLCapEngine engine;
    engine.Initialize(0, 0);
    engine.library().SetCursorMode(false);
    FrameSink sink;
    ASSERT_EQ(engine.Open(&FrameSink::Callback, &sink, 640, 360, 0), 0);
    CaptureOne(engine, sink);
    ASSERT_EQ(sink.width, 640);
    ASSERT_EQ(sink.height, 360);
    const RgbImage xwd = DumpWithXwd(display_);
    ASSERT_EQ(xwd.width, 1280);
    // At half size each frame pixel must equal the screen pixel at the middle of its 2 x 2 block:
    // (10, 7) is compared with (21, 15). The steps of 5 and 7 take a sample of the frame.
    for (int y = 0; y < 360; y += 7)
        for (int x = 0; x < 640; x += 5)
            ASSERT_EQ(sink.rgb(x, y), xwd.at(2 * x + 1, 2 * y + 1)) << x << "," << y;
}

TEST_F(DLCapEngineTest, NoMoreThanThirtyFramesASecond)
{
    DLCapEngine engine;
    engine.Initialize(0, 0);
    FrameSink sink;
    ASSERT_EQ(engine.Open(&FrameSink::Callback, &sink, 320, 180, 0), 0);
    // Taken before Start and read again after Stop, so the measured time covers the whole capture
    // and a slow machine only raises the limit.
    const auto start = std::chrono::steady_clock::now();
    engine.Start();
    std::this_thread::sleep_for(700ms);
    engine.Stop();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int frames = sink.Count();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(sink.Count(), frames) << "frames after Stop";
    EXPECT_GE(frames, 1);
    // The extra one is for the frame at the very start: 0.7 seconds allow 21 + 1 = 22 frames.
    EXPECT_LE(frames, static_cast<int>(30 * seconds) + 1);
    engine.Close();
}

TEST_F(DLCapEngineTest, VanishedWindowStopsFramesWithoutHarm)
{
    const XId window = painter_->ShowWindow(10, 10, 64, 48, 5);
    DLCapEngine engine;
    engine.Initialize(0, 0);
    FrameSink sink;
    ASSERT_EQ(engine.Open(&FrameSink::Callback, &sink, 64, 48, window), 0);
    engine.Start();
    ASSERT_TRUE(sink.WaitFor(1));
    painter_->DestroyWindow(window);
    // The frames stop (one under way as the window went may still come): a
    // quiet spell of ten frame times comes, however late the engine notices.
    int frames = -1;
    // Ends the loop even if frames keep coming; the check after it then sees the count move on and
    // fails.
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    do {
        frames = sink.Count();
        std::this_thread::sleep_for(330ms);
    } while (sink.Count() != frames && std::chrono::steady_clock::now() < giveUp);
    EXPECT_EQ(sink.Count(), frames);
    engine.Stop();
    engine.Close();

    // The id of a destroyed window must be refused at Open and not only once frames are due.
    EXPECT_EQ(engine.Open(&FrameSink::Callback, &sink, 64, 48, window),
              lumacast::platform::CDLCap::kBadTarget);
}

TEST(DLCapEngine, BltModesAndCallbackGuard)
{
    DLCapEngine engine;
    engine.Initialize(0, 0);
    EXPECT_EQ(engine.library().BitBltFlag(), DLCapEngine::kSrcCopy);
    EXPECT_TRUE(engine.library().CursorMode());
    // These modes leave the flag as it was at the start. Further down, mode 1 after mode 3 shows
    // that it keeps the current flag and does not set plain copy; mode 2 does that.
    for (int32_t mode : {1, 4, 0}) {
        engine.SetCaptureBltMode(mode);
        EXPECT_EQ(engine.library().BitBltFlag(), DLCapEngine::kSrcCopy) << mode;
    }
    engine.SetCaptureBltMode(3);
    EXPECT_EQ(engine.library().BitBltFlag(), DLCapEngine::kSrcCopyCaptureBlt);
    engine.SetCaptureBltMode(1);
    EXPECT_EQ(engine.library().BitBltFlag(), DLCapEngine::kSrcCopyCaptureBlt);
    engine.SetCaptureBltMode(2);
    EXPECT_EQ(engine.library().BitBltFlag(), DLCapEngine::kSrcCopy);

    // A frame before Open set a callback is answered with 0 and goes nowhere.
    uint8_t pixels[16] = {};
    lumacast::platform::DLCapImageBlock block{};
    block.data = pixels;
    block.width = 2;
    block.height = 2;
    EXPECT_EQ(DLCapEngine::OnImageBlock(&block, &engine), 0);
}

} // namespace

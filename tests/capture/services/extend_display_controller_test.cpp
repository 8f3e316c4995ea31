// The extended-display controller: its flows against a scripted display
// library and the simulated virtual-display drivers, the system choice as a
// pure function, and the capture engine grabbing the monitor the simulated
// layout reports.

#include "capture/dl_cap_engine.h"
#include "capture/services/extend_display_controller.h"
#include "capture/virtual_display/al_api_high_level.h"

#include "capture/support/app_log_recorder.h"
#include "capture/support/x_server.h"
#include "capture/virtual_display/vdd_fixture.h"

#include "platform/display_lib.h"

#include <condition_variable>
#include <deque>

namespace {

using namespace vdd_test;
using capture_test::AppLogRecorder;
namespace platform = lumacast::platform;
namespace kit = lumacast::platform::kit;
namespace sim = lumacast::platform::kit_sim;

const platform::OsVersion kWindows1703{"Windows 10 Pro", "1703", true};
const platform::OsVersion kWindows1511{"Windows 10 Pro", "1511", true};

// The product must begin with "Windows 10" in exactly that case, and the release is compared as a
// number: "999" is refused although it sorts after "1607" as text, "10000" is accepted, and an
// empty release counts as too old. "Windows 1" shows that a shorter prefix is not enough, and
// "Windows 11 Pro" that a later product does not qualify.
TEST(NeedUseVDD3, WindowsTenFrom1607On)
{
    const struct {
        const char* product;
        const char* release;
        bool vdd3;
    } cases[] = {
        {"Windows 10 Pro", "1607", true},       {"Windows 10 Enterprise", "1703", true},
        {"Windows 10", "2009", true},           {"Windows 10 Home", "1607.1", true},
        {"Windows 10 Pro", "10000", true},      {"Windows 10 Pro", "1511", false},
        {"Windows 10 Pro", "999", false},       {"Windows 10 Pro", "", false},
        {"Windows 11 Pro", "2009", false},      {"windows 10 Pro", "1703", false},
        {"Windows 8.1", "1703", false},         {"Windows 1", "1703", false},
        {"Debian GNU/Linux 12 (bookworm)", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtendDisplayController::NeedUseVDD3({c.product, c.release, true}), c.vdd3)
            << c.product << " " << c.release;
}

// A display library that answers as the test says and notes its calls.
class ScriptedDisplayLibrary : public platform::DisplayLibrary {
public:
    std::deque<uint8_t> enableAnswers;  // then 0
    std::deque<uint8_t> testAnswers;    // then `testAfter`
    uint8_t testAfter = 1;
    // With 1 the activation finds the desktop already extended onto a second screen; a test sets 0
    // to make the controller switch modes itself.
    int screenNo = 1;
    std::vector<std::string> calls;

    uint8_t TestExtendedDesktop(int) override
    {
        calls.push_back("Test");
        return Next(testAnswers, testAfter);
    }
    uint8_t EnableExtendedDesktop(int) override
    {
        calls.push_back("Enable");
        return Next(enableAnswers, 0);
    }
    void SwitchToExtendMode() override { calls.push_back("Switch"); }
    int GetExtendedDesktopScreenNo() override
    {
        calls.push_back("ScreenNo");
        return screenNo;
    }
    void RestoreExtraExtendedDesktop() override { calls.push_back("Restore"); }

private:
    // Takes the scripted answers in order and then repeats `after` without end. With enableAnswers
    // = {1} the first Enable answers 1 and each later one 0.
    static uint8_t Next(std::deque<uint8_t>& answers, uint8_t after)
    {
        if (answers.empty())
            return after;
        const uint8_t a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Gives the controller an environment made of the fixture's own members: a scripted display
// library, an API object, a recorded sleep and a fixed screen size. The controller keeps a pointer
// to env_, so a test can change env_.os before or after the controller exists.
class ExtendDisplayControllerTest : public VddTest {
protected:
    void SetUp() override
    {
        VddTest::SetUp();
        std::string whyNot;
        // Skipping returns from here with env_ still unfilled, and TearDown runs all the same, so
        // it has to cope with a controller that was never made.
        if (capture_test::SharedXServer(&whyNot).empty())
            GTEST_SKIP() << whyNot;  // the virtual monitor takes the primary screen's size
        AppLogRecorder::Instance();
        mark_ = AppLogRecorder::Instance().Mark();
        env_.displayLibrary = &library_;
        env_.os = kWindows1703;
        env_.apiGet = [this] { return &api_; };
        // Waits are noted and not slept, which keeps the tests quick and lets them check the exact
        // pauses.
        env_.sleep = [this](uint32_t ms) { sleeps_.push_back(ms); };
        // Deliberately unlike the 1280 x 720 of the X screen, so a virtual monitor of 800 x 600
        // can only have got its size from this callback.
        env_.primaryScreenSize = [](int* w, int* h) {
            *w = 800, *h = 600;
            return true;
        };
    }
    void TearDown() override
    {
        // The controller goes first, since it holds pointers to env_ and uses api_ and library_
        // through it. The API object is shut down before the simulated devices it may have open
        // are removed, and the base fixture comes last.
        controller_.reset();
        api_.Uninitialize(true);
        sim::Remove(ExtendDisplayController::kIndirectDisplayDevice);
        sim::Remove(DNSDeviceControl::kDevicePath);
        VddTest::TearDown();
    }
    ExtendDisplayController& Controller()
    {
        // Made on first use, so that a test can finish setting env_ before the constructor sees
        // it.
        if (!controller_)
            controller_ = std::make_unique<ExtendDisplayController>(&env_);
        return *controller_;
    }
    bool Said(const std::string& text) { return AppLogRecorder::Instance().SaidSince(mark_, text); }
    // By default adapter 0 is inactive and adapter 1 active, so a test can tell "first active"
    // from "first". The driver is installed under the same path TearDown removes.
    std::shared_ptr<sim::HookDriver> InstallHook(std::vector<bool> adapters = {false, true})
    {
        sim::HookDriver::Options options;
        options.activeAdapters = std::move(adapters);
        return sim::InstallHookDriver(DNSDeviceControl::kDevicePath, options);
    }

    ScriptedDisplayLibrary library_;
    ALApiHighLevel api_;
    ExtendDisplayEnvironment env_;
    // Declared after the library, the API object and the environment, so it would also be
    // destroyed before them.
    std::unique_ptr<ExtendDisplayController> controller_;
    std::vector<uint32_t> sleeps_;
    size_t mark_ = 0;
};

TEST_F(ExtendDisplayControllerTest, NativeFunctionsAloneOpenNoDriver)
{
    auto idd = sim::InstallIddCxDriver(ExtendDisplayController::kIndirectDisplayDevice);
    auto hook = InstallHook();
    // The native call succeeds at the first attempt. Both drivers are installed, so the handle
    // counts of zero below show that they were passed over and not merely absent.
    library_.enableAnswers = {1};
    EXPECT_TRUE(Controller().ActivateExtendDisplay());
    EXPECT_TRUE(Said("Success to enable extend display with native functions"));
    // The script has run out and would answer 0 by now, so this succeeds only because an active
    // controller returns early.
    EXPECT_TRUE(Controller().ActivateExtendDisplay());  // already active
    EXPECT_EQ(idd->openHandles(), 0);
    EXPECT_EQ(hook->openHandles(), 0);
    library_.calls.clear();
    EXPECT_TRUE(Controller().RestoreDisplaySetting());
    EXPECT_EQ(library_.calls, (std::vector<std::string>{"Restore"}));
    // With nothing active there is nothing to restore, which is reported as false.
    EXPECT_FALSE(Controller().RestoreDisplaySetting());
}

TEST_F(ExtendDisplayControllerTest, IndirectDisplayMonitorOnNewerSystems)
{
    auto idd = sim::InstallIddCxDriver(ExtendDisplayController::kIndirectDisplayDevice);
    // The calls expected below follow from this. Enable answers 0, so the monitor is plugged
    // through the driver; Test then answers 1, but ScreenNo is 0, so Enable is tried again and
    // Switch follows.
    library_.screenNo = 0;  // extended, but not switched to yet
    ASSERT_TRUE(Controller().ActivateExtendDisplay());
    EXPECT_TRUE(Controller().active());
    EXPECT_TRUE(idd->Plugged(0));
    EXPECT_EQ(idd->openHandles(), 1);
    EXPECT_EQ(library_.calls, (std::vector<std::string>{"Enable", "Test", "ScreenNo", "Enable", "Switch"}));
    EXPECT_TRUE(Said("ExtendDisplayController::NeedUseVDD3: true"));
    EXPECT_TRUE(Said("ExtendDisplayController::EnableVDD3: success"));
    EXPECT_TRUE(Said("Switch to extend mode"));
    EXPECT_TRUE(Said("Success to change extend mode"));

    EXPECT_TRUE(Controller().RestoreDisplaySetting());
    EXPECT_FALSE(idd->Plugged(0));
    EXPECT_EQ(idd->openHandles(), 0);
    // Restoring unplugs the monitor and also closes the driver, which is why the handle count has
    // to fall back to zero.
    EXPECT_FALSE(Controller().driverOpen());
    // The next activation opens the driver again.
    library_.calls.clear();
    ASSERT_TRUE(Controller().ActivateExtendDisplay());
    EXPECT_TRUE(idd->Plugged(0));
}

TEST_F(ExtendDisplayControllerTest, HookDriverMonitorOnTheFirstActiveAdapter)
{
    // Release 1511 is below 1607, so the controller takes the hook driver and not the indirect
    // display.
    env_.os = kWindows1511;
    auto hook = InstallHook({false, true});
    ASSERT_TRUE(Controller().ActivateExtendDisplay());
    ASSERT_TRUE(hook->Plugged(1, 0));
    // The description is what the driver received with the plug request: the index of the adapter
    // chosen and the size given by primaryScreenSize.
    const kit::MonitorDescription d = hook->Description(1, 0);
    EXPECT_EQ(d.adapterIndex, 1u);
    EXPECT_EQ(d.width, 800u);
    EXPECT_EQ(d.height, 600u);
    EXPECT_EQ(d.pixelFormat, 21u);
    EXPECT_EQ(d.refreshRate, 60u);
    // The environment remembers which adapter carries the monitor, so that restoring unplugs the
    // right one; -1 stands for none.
    EXPECT_EQ(env_.pluggedHookAdapter, 1);
    EXPECT_TRUE(Said("EDSDesktop - Ext Desktop Driver: Plugged in monitor with index 1 and resolution 800 x 600"));
    EXPECT_TRUE(Said("plugging in monitor 0\n"));
    EXPECT_TRUE(Controller().RestoreDisplaySetting());
    EXPECT_FALSE(hook->Plugged(1, 0));
    EXPECT_EQ(env_.pluggedHookAdapter, -1);
    // The hook control stays open for the program's life.
    EXPECT_EQ(hook->openHandles(), 1);
    EXPECT_TRUE(Controller().HasExtendDriver());
    EXPECT_TRUE(Said("WDDM driver is opened"));
}

TEST_F(ExtendDisplayControllerTest, RefusedResolutionFallsBackTo1366x768)
{
    env_.os = kWindows1511;
    auto hook = InstallHook();
    // Only the next plug request fails. The controller's second attempt, at the fallback size,
    // gets through, so the description holds 1366 x 768 and the log has both the refusal and the
    // success.
    hook->FailNext(kit::kIoctlMonitorPlug, platform::kDeviceErrorInvalidParameter);
    ASSERT_TRUE(Controller().ActivateExtendDisplay());
    EXPECT_EQ(hook->Description(1, 0).width, 1366u);
    EXPECT_EQ(hook->Description(1, 0).height, 768u);
    EXPECT_TRUE(Said("EDSDesktop - Ext Desktop Driver: Couldn't plug in monitor... Requested resolution: 800 x 600"));
    EXPECT_TRUE(Said("EDSDesktop - Ext Desktop Driver: Plugged in monitor with index 1 and resolution 1366 x 768"));

    // Without this the controller would still be active and the next activation would return true
    // without sending a plug request.
    Controller().RestoreDisplaySetting();
    // Two failures cover the requested size and the fallback, after which there is no third size
    // to try.
    hook->FailNext(kit::kIoctlMonitorPlug, platform::kDeviceErrorInvalidParameter, 2);
    EXPECT_FALSE(Controller().ActivateExtendDisplay());
    EXPECT_FALSE(Controller().active());
    EXPECT_TRUE(Said("EDSDesktop - Ext Desktop Driver: Couldn't plug in monitor with fallback resolution of 1366 x 768"));
}

TEST_F(ExtendDisplayControllerTest, DesktopNeverExtendedRestoresEverything)
{
    auto idd = sim::InstallIddCxDriver(ExtendDisplayController::kIndirectDisplayDevice);
    // Each test of the desktop answers 0, so the controller pauses three times for a second and
    // then gives up. Giving up has to undo the plugged monitor and the open driver, and the
    // library's Restore comes last.
    library_.testAfter = 0;
    EXPECT_FALSE(Controller().ActivateExtendDisplay());
    EXPECT_EQ(sleeps_, (std::vector<uint32_t>{1000, 1000, 1000}));
    EXPECT_TRUE(Said("Fail to change extend mode"));
    EXPECT_FALSE(Controller().active());
    EXPECT_FALSE(idd->Plugged(0));
    EXPECT_EQ(idd->openHandles(), 0);
    EXPECT_EQ(library_.calls.back(), "Restore");
}

TEST_F(ExtendDisplayControllerTest, MissingDriversMeanNoExtendDriver)
{
    EXPECT_FALSE(Controller().ActivateExtendDisplay());
    EXPECT_TRUE(Said("d3EDO API: pApiHighLevel->Initialize failed"));
    EXPECT_TRUE(Said("ExtendDisplayController::EnableVDD3: load driver failed"));
    EXPECT_FALSE(Controller().HasExtendDriver());
    // The same controller now follows the other path, since it reads the system version from env_
    // at each activation. First the indirect display driver was missing, now the hook driver is.
    env_.os = kWindows1511;
    EXPECT_FALSE(Controller().ActivateExtendDisplay());
    EXPECT_TRUE(Said("WDDM driver create failed"));
    EXPECT_TRUE(Said("ExtendDisplayController::EnableVDD2: load driver failed"));
    EXPECT_FALSE(Controller().active());
}

TEST_F(ExtendDisplayControllerTest, HookDriverWithoutActiveAdapter)
{
    env_.os = kWindows1511;
    // The device can be opened but neither adapter is active, which is reported differently from a
    // driver that is not there.
    InstallHook({false, false});
    EXPECT_FALSE(Controller().ActivateExtendDisplay());
    EXPECT_TRUE(Said("EDSDesktop - Ext Desktop Driver: Driver present, but did not find any active adapter"));
}

TEST_F(ExtendDisplayControllerTest, FailedIndirectPlugClosesTheDriverAgain)
{
    auto idd = sim::InstallIddCxDriver(ExtendDisplayController::kIndirectDisplayDevice);
    // The driver opens and only the plug request is refused. The handle opened for it must be
    // closed again and the environment's owner cleared, or the failed attempt would leave traces
    // for the next one.
    idd->FailNext(kit::kIoctlMonitorPlug, platform::kDeviceErrorGenFailure);
    EXPECT_FALSE(Controller().ActivateExtendDisplay());
    EXPECT_TRUE(Said("d3EDO API: pApiHighLevel->DisplayMonitorPlug failed"));
    EXPECT_FALSE(Controller().driverOpen());
    EXPECT_EQ(idd->openHandles(), 0);
    EXPECT_EQ(env_.owner, nullptr);
}

TEST_F(ExtendDisplayControllerTest, DesktopStateIsStoredFromTheDisplayLayout)
{
    // The display functions are loaded first, as saving the state depends on them.
    ASSERT_TRUE(Controller().LoadDisplayConfigFunctions());
    Controller().SaveDesktopState();
    ASSERT_EQ(env_.storedPaths.size(), 1u);  // Xvfb: one output, one CRTC
    // The stored size is that of the real X screen and not the 800 x 600 of the callback: this
    // path queries the layout itself.
    EXPECT_EQ(env_.storedPaths[0].width, 1280u);
    EXPECT_EQ(env_.storedPaths[0].height, 720u);
    ASSERT_EQ(env_.storedModes.size(), 1u);
    // A stored path refers to its mode by id, so the two lists only make sense together.
    EXPECT_EQ(env_.storedModes[0].id, env_.storedPaths[0].mode);
}

// Frames of the extended screen, as the engine delivers them.
struct Frames {
    // Guards the fields below, which the engine's callback writes while the test waits for them.
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0, width = 0, height = 0;
    // Once a coloured pixel has been seen this stays false for all later frames.
    bool black = true;
    static int32_t Callback(DLCapFrame* frame, void* user)
    {
        auto* self = static_cast<Frames*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->width = frame->width;
        self->height = frame->height;
        // Steps by whole 4-byte pixels and looks at the three colour bytes; the fourth is ignored.
        for (int32_t i = 0; i < frame->size; i += 4)
            self->black = self->black && frame->data[i] == 0 && frame->data[i + 1] == 0 && frame->data[i + 2] == 0;
        ++self->count;
        self->arrived.notify_all();
        return 0;
    }
};

TEST_F(ExtendDisplayControllerTest, CaptureEngineGrabsTheMonitorTheSimulatedLayoutAdds)
{
    // The real display library replaces the scripted one here. Its native attempt fails on this X
    // server, so the controller has to go on to the simulated hook driver.
    env_.displayLibrary = &platform::SystemDisplayLibrary();
    env_.os = kWindows1511;
    auto hook = InstallHook({true});
    EXPECT_EQ(platform::GetExtendedDesktopScreenNo(), 0);
    ASSERT_TRUE(Controller().ActivateExtendDisplay());
    EXPECT_TRUE(Said("Fail to enable extend display with native functions"));
    EXPECT_TRUE(Said("Success to change extend mode"));

    // The plugged monitor extends the desktop to the right of the screen.
    const int screen = platform::GetExtendedDesktopScreenNo();
    ASSERT_GE(screen, 1);
    // `top` starts at -1 so that the expected 0 proves it was written. `left` must be 1280, the
    // width of the X screen the monitor stands beside.
    int width = 0, height = 0, left = 0, top = -1;
    ASSERT_TRUE(platform::GetDesktopConfig(screen, &width, &height, nullptr, &left, &top));
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(800, 600));
    EXPECT_EQ(std::make_pair(left, top), std::make_pair(1280, 0));

    DLCapEngine engine;
    engine.Initialize(0, 0);
    // Extend mode is chosen before the size is asked for, because SetScreenCapture fills w and h
    // with the size of the screen then selected.
    engine.SetExtendMode(1);
    int32_t w = 0, h = 0;
    engine.SetScreenCapture(w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(800, 600));
    Frames frames;
    ASSERT_EQ(engine.Open(&Frames::Callback, &frames, 0, 0, 0), 0);
    engine.Start();
    {
        std::unique_lock<std::mutex> lock(frames.mutex);
        // The count is tested as well as the signal, so a frame that came before the wait began is
        // not missed. The block ends before Stop so that a callback still running can take the
        // mutex.
        ASSERT_TRUE(frames.arrived.wait_for(lock, std::chrono::seconds(10), [&] { return frames.count > 0; }));
    }
    engine.Stop();
    engine.Close();
    EXPECT_EQ(std::make_pair(frames.width, frames.height), std::make_pair(800, 600));
    // Nothing draws on a simulated monitor: beyond the X screen it is black.
    EXPECT_TRUE(frames.black);

    ASSERT_TRUE(Controller().RestoreDisplaySetting());
    // Unplugging takes the monitor out of the simulated layout, and the library must again see a
    // single screen.
    EXPECT_EQ(platform::GetExtendedDesktopScreenNo(), 0);
    EXPECT_EQ(platform::SystemDisplayLibrary().TestExtendedDesktop(1), 0);
}

} // namespace

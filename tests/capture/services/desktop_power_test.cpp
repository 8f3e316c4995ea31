// Keeping the desktop awake and the power scheme: the X server's screen saver
// on a private Xvfb, the desktop's inhibit service and power-profiles-daemon
// as fake services on a private message bus, and the simulated schemes.

#include "capture/services/power_scheme_controller.h"
#include "capture/services/win32_apis.h"

#include "capture/support/bus_peer.h"
#include "capture/support/x_server.h"

#include "platform/linux/desktop/simulated_power_schemes.h"
#include "platform/screen_saver.h"

#include "support/readiness.h"

#include <gtest/gtest.h>

// Xlib after GoogleTest: its macros would break GoogleTest's headers.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <chrono>
#include <cstdlib>

namespace {

using namespace capture_test;
using namespace std::chrono_literals;
namespace platform = lumacast::platform;

// Sets an environment variable for one test.
class ScopedVariable {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object; string
    // literals do. The old value is copied before setenv, which may invalidate what getenv
    // returned.
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old, hadOld_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (hadOld_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    // Tells a variable that was absent from one that was empty, as old_ is empty in both cases.
    bool hadOld_ = false;
};

// The defaults stand for a failed query: -1 equals none of the server's saver states, and an idle
// time of 0 keeps a wait for idleness going.
struct SaverInfo {
    int state = -1;
    unsigned long idleMs = 0;
};

SaverInfo QuerySaver(Display* display)
{
    SaverInfo result;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    // Returns zero if the server lacks the screen saver extension; the result then keeps its
    // defaults.
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) {
        result.state = info->state;
        result.idleMs = info->idle;
    }
    XFree(info);
    return result;
}

TEST(KeepAwake, SuspendsTheXScreenSaverUntilGivenBack)
{
    // The saver's time-out applies to the whole server, so the test takes one of its own rather
    // than change it for other tests.
    PrivateXServer server;
    if (server.display().empty())
        GTEST_SKIP() << server.whyNot();
    // With no session bus to reach, sessionInhibited must be false and the X server's saver is
    // tested alone.
    ScopedVariable noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    // The keep-awake state belongs to the process and not to an object, so anything an earlier
    // test left held is released first.
    platform::AllowDisplaySleep();
    Display* observer = XOpenDisplay(server.display().c_str());
    ASSERT_NE(observer, nullptr);
    // The saver would start after one idle second.
    XSetScreenSaver(observer, 1, 1, DontPreferBlanking, AllowExposures);
    // Starts the idle time from zero, and the sync after it makes sure the server has the new
    // time-out before the saver is suspended.
    XResetScreenSaver(observer);
    XSync(observer, False);

    const platform::KeepAwakeState state = platform::KeepDisplayAwake(server.display());
    EXPECT_TRUE(state.screenSaverSuspended);
    EXPECT_FALSE(state.sessionInhibited);
    // Idle well past the time-out, and the saver is still off.
    ASSERT_TRUE(testsupport::waitUntil([&] { return QuerySaver(observer).idleMs >= 1600; }, 10s));
    // At 1600 ms idle the one-second time-out has passed by more than half a second, so without
    // the suspension the saver would be on.
    EXPECT_EQ(QuerySaver(observer).state, ScreenSaverOff);

    platform::AllowDisplaySleep();
    // No input arrives in the meantime, so the saver is due again as soon as the suspension ends.
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return QuerySaver(observer).state == ScreenSaverOn; }, 10s));
    XCloseDisplay(observer);
}

// Inhibit takes two strings and returns a number, and UnInhibit takes that number back to end the
// same request.
constexpr const char* kScreenSaverXml =
    "<node><interface name='org.freedesktop.ScreenSaver'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='UnInhibit'><arg type='u' direction='in'/></method>"
    "</interface></node>";

TEST(KeepAwake, AsksTheSessionsScreenSaverServiceToInhibitAndGivesItBack)
{
    PrivateBus bus;
    if (bus.address().empty())
        GTEST_SKIP() << bus.whyNot();
    FakeBusService saver(bus.address(), "org.freedesktop.ScreenSaver",
                         "/org/freedesktop/ScreenSaver", kScreenSaverXml);
    ASSERT_TRUE(saver.ready());
    // An arbitrary number that no default would produce, so finding it in the UnInhibit call
    // proves the reply was kept.
    saver.SetReply("Inhibit", "(uint32 4711,)");
    ScopedVariable session("DBUS_SESSION_BUS_ADDRESS", bus.address());
    platform::AllowDisplaySleep();

    // No X server answers to display ":-1", so the service on the bus is the one means left.
    EXPECT_TRUE(platform::KeepDisplayAwake(":-1").sessionInhibited);
    EXPECT_TRUE(platform::KeepDisplayAwake(":-1").sessionInhibited);  // once only
    platform::AllowDisplaySleep();

    const auto calls = saver.Calls();
    // Two KeepDisplayAwake calls and one AllowDisplaySleep make one Inhibit and one UnInhibit. A
    // second Inhibit would bring the count to 3 and leave a request that is never given back.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, "Inhibit");
    EXPECT_EQ(calls[0].arguments, "('Lumacast', 'Mirroring the screen to a receiver')");
    EXPECT_EQ(calls[1].method, "UnInhibit");
    EXPECT_EQ(calls[1].arguments, "(4711,)");
}

// The simulated schemes are shared by the whole process, so they are reset on both sides of a
// test. The bus variable is a member, so it is in place before SetUp and until after TearDown.
class PowerSchemeTest : public ::testing::Test {
protected:
    void SetUp() override { platform::power_sim::ResetSchemes(); }
    void TearDown() override { platform::power_sim::ResetSchemes(); }
    // No system bus: the schemes are the simulated ones.
    ScopedVariable noSystemBus_{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus"};
};

TEST_F(PowerSchemeTest, SwitchesToHighPerformanceFoundByItsSecondGuidGroup)
{
    PowerSchemeController controller;
    EXPECT_TRUE(controller.SetScheme("Lumacast"));
    EXPECT_EQ(controller.status(), 0);
    EXPECT_EQ(platform::power_sim::ActiveScheme(), platform::kSchemeHighPerformance);
    // The reset leaves the balanced scheme active, and that is what the controller notes before it
    // switches.
    EXPECT_EQ(controller.previousScheme(), platform::kSchemeBalanced);
    EXPECT_EQ(controller.foundScheme(), platform::kSchemeHighPerformance);
    EXPECT_EQ(controller.schemeName(), "Lumacast");
}

TEST_F(PowerSchemeTest, WithoutHighPerformanceSchemeNothingChanges)
{
    // A scheme sharing every group but the second is not the one looked for.
    platform::PowerSchemeGuid lookalike = platform::kSchemeHighPerformance;
    lookalike.data2 = 0xE8BE;
    // Power saver is made active here because balanced is the state after a reset; finding power
    // saver afterwards shows that nothing was switched or reset.
    platform::power_sim::SetSchemes(
        {{platform::kSchemePowerSaver, "Power saver"}, {lookalike, "Turbo"},
         {platform::kSchemeBalanced, "Balanced"}},
        platform::kSchemePowerSaver);
    PowerSchemeController controller;
    EXPECT_FALSE(controller.SetScheme("Lumacast"));
    EXPECT_FALSE(controller.FindScheme());
    EXPECT_EQ(platform::power_sim::ActiveScheme(), platform::kSchemePowerSaver);
    // The name is stored on success only; compare the test above, where it reads "Lumacast".
    EXPECT_TRUE(controller.schemeName().isEmpty());
}

TEST_F(PowerSchemeTest, NullSchemeCountsAsActivated)
{
    PowerSchemeController controller;
    // Null succeeds without choosing a scheme, so the balanced one from the reset stays active.
    EXPECT_TRUE(controller.SetActiveScheme(nullptr));
    EXPECT_EQ(platform::power_sim::ActiveScheme(), platform::kSchemeBalanced);
}

// Without power-profiles-daemon nothing on this system switches power
// schemes: every operation says so rather than reporting a switch.
TEST_F(PowerSchemeTest, WithoutTheDaemonSwitchingIsNotSupported)
{
    // Takes the simulation away as well; with no system bus either, there is nothing left to open.
    platform::power_sim::Remove();
    EXPECT_EQ(platform::OpenPowerSchemes(), nullptr);
    PowerSchemeController controller;
    EXPECT_FALSE(controller.SetScheme("Lumacast"));
    EXPECT_EQ(controller.status(), -1);
    EXPECT_FALSE(controller.FindScheme());
    EXPECT_FALSE(controller.SetActiveScheme(&platform::kSchemeHighPerformance));
    // Null counts as activated while there are schemes, but not here, where there is nothing to
    // switch.
    EXPECT_FALSE(controller.SetActiveScheme(nullptr));
    EXPECT_TRUE(controller.schemeName().isEmpty());
}

// ActiveProfile is writable because a switch is made by writing the profile's name to it. Profiles
// is a list of dictionaries, one for each profile.
constexpr const char* kProfilesXml =
    "<node><interface name='net.hadess.PowerProfiles'>"
    "<property name='ActiveProfile' type='s' access='readwrite'/>"
    "<property name='Profiles' type='aa{sv}' access='read'/>"
    "</interface></node>";

TEST_F(PowerSchemeTest, UsesPowerProfilesDaemonWhenItAnswers)
{
    PrivateBus bus;
    if (bus.address().empty())
        GTEST_SKIP() << bus.whyNot();
    FakeBusService daemon(bus.address(), "net.hadess.PowerProfiles", "/net/hadess/PowerProfiles",
                          kProfilesXml);
    ASSERT_TRUE(daemon.ready());
    daemon.SetProperty("ActiveProfile", "'balanced'");
    // Hides the fixture's unreachable address for this test. It is destroyed before the fixture's
    // member, so the values are put back in the right order.
    ScopedVariable systemBus("DBUS_SYSTEM_BUS_ADDRESS", bus.address());

    // Without a performance profile there is no high-performance scheme.
    daemon.SetProperty("Profiles",
                       "[{'Profile': <'power-saver'>, 'Driver': <'placeholder'>},"
                       " {'Profile': <'balanced'>, 'Driver': <'placeholder'>}]");
    PowerSchemeController controller;
    EXPECT_FALSE(controller.SetScheme("Lumacast"));
    EXPECT_EQ(daemon.Property("ActiveProfile"), "'balanced'");

    daemon.SetProperty("Profiles",
                       "[{'Profile': <'power-saver'>, 'Driver': <'placeholder'>},"
                       " {'Profile': <'balanced'>, 'Driver': <'placeholder'>},"
                       " {'Profile': <'performance'>, 'Driver': <'placeholder'>}]");
    // The same controller now succeeds, so the list of profiles it saw at first must not be held
    // on to.
    EXPECT_TRUE(controller.SetScheme("Lumacast"));
    EXPECT_EQ(daemon.Property("ActiveProfile"), "'performance'");
    EXPECT_EQ(controller.previousScheme(), platform::kSchemeBalanced);
    // The simulation was not touched.
    EXPECT_EQ(platform::power_sim::ActiveScheme(), platform::kSchemeBalanced);
}

TEST(Win32APIs, VersionAndKeyCharacters)
{
    EXPECT_EQ(Win32APIs::getAppVersion(), "2.5.4.70");
    // Both 0x2A and 0x36 give 0x10. The last row gives 0 for codes without a character, and 0x1E +
    // 0x100 must be among them: cut down to one byte it would read as 0x1E and give 'A'.
    const std::pair<uint32_t, ushort> keys[] = {
        {0x1E, 'A'}, {0x10, 'Q'}, {0x32, 'M'},  {0x02, '1'},  {0x0B, '0'},  {0x39, ' '},
        {0x1C, 0x0D}, {0x01, 0x1B}, {0x3B, 0x70}, {0x0C, 0xBD}, {0x2A, 0x10}, {0x36, 0x10},
        {0x00, 0},   {0x55, 0},   {0x59, 0},    {0x1E + 0x100, 0},
    };
    for (const auto& [scan, character] : keys) {
        const QString key = Win32APIs::getKeyFromScanCode(scan);
        // A code without a character still gives a string of length one, holding a zero character,
        // not an empty string. The check also has to stop the test before at(0) reads past the
        // end.
        ASSERT_EQ(key.size(), 1) << scan;
        EXPECT_EQ(key.at(0).unicode(), character) << scan;
    }
}

TEST(Win32APIs, DisableScreenSavingReturnsTheSchemeSwitchsResult)
{
    // With both buses and the display out of reach, no screen saver can be held off, yet the first
    // call below returns true: the result follows the scheme switch alone.
    ScopedVariable noSystemBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus");
    ScopedVariable noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    ScopedVariable noDisplay("DISPLAY", ":-1");
    platform::power_sim::ResetSchemes();
    EXPECT_TRUE(Win32APIs::disableScreenSaving());
    EXPECT_EQ(platform::power_sim::ActiveScheme(), platform::kSchemeHighPerformance);
    // Leaves no high-performance scheme to find, so the switch fails and the result turns false.
    platform::power_sim::SetSchemes({{platform::kSchemeBalanced, "Balanced"}},
                                    platform::kSchemeBalanced);
    EXPECT_FALSE(Win32APIs::disableScreenSaving());
    platform::power_sim::ResetSchemes();
    // The schemes and the keep-awake state outlive this test, so both are put back for whatever
    // runs next in the process.
    platform::AllowDisplaySleep();
}

} // namespace

// Extending the desktop onto a connected, unused display with XRandR: the
// decision on scripted server layouts, switching on and back through a
// scripted RandR layer, and a real Xvfb, which has no such display and so is
// honestly not extended.

#include "platform/display_lib.h"
#include "platform/linux/x11/randr_extension.h"

#include "capture/support/x_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace x11 = lumacast::platform::x11;
using x11::RandrCrtc;
using x11::RandrId;
using x11::RandrMode;
using x11::RandrOutput;
using x11::RandrState;

// The ids only have to differ from each other and from 0, which stands for "none". kCrtc2 is 0x42,
// or 66 in decimal, the number that appears in the recorded SetCrtc calls.
constexpr RandrId kMode1080 = 0x51, kMode720 = 0x52, kMode4k = 0x53;
constexpr RandrId kCrtc1 = 0x41, kCrtc2 = 0x42;
constexpr RandrId kLaptop = 0x61, kHdmi = 0x62, kDp = 0x63;

// A laptop panel lit at 1920x1080 on CRTC 1; HDMI connected, off; CRTC 2 free.
RandrState LaptopWithHdmi()
{
    RandrState s;
    // The tests depend on these relations: a CRTC that is off has mode 0 and no outputs, an output
    // that is off has CRTC 0, and a lit pair names each other. HDMI lists 720 before 1080, so a
    // plan that takes the first mode gets 1280 x 720.
    s.modes = {{kMode1080, 1920, 1080}, {kMode720, 1280, 720}, {kMode4k, 3840, 2160}};
    s.crtcs = {{kCrtc1, 0, 0, 1920, 1080, kMode1080, {kLaptop}}, {kCrtc2, 0, 0, 0, 0, 0, {}}};
    s.outputs = {
        {kLaptop, "eDP-1", true, kCrtc1, {kCrtc1, kCrtc2}, {kMode1080}, 1, 344, 194},
        {kHdmi, "HDMI-1", true, 0, {kCrtc1, kCrtc2}, {kMode720, kMode1080}, 1, 598, 336},
        {kDp, "DP-1", false, 0, {kCrtc1, kCrtc2}, {}, 0, 0, 0},
    };
    s.primary = kLaptop;
    s.screenWidth = 1920;
    s.screenHeight = 1080;
    s.screenWidthMm = 508;
    s.screenHeightMm = 286;
    s.minWidth = 8;
    s.minHeight = 8;
    s.maxWidth = 16384;
    s.maxHeight = 16384;
    return s;
}

TEST(RandrExtension, DecisionTable)
{
    // Where `possible` is false only `why` is compared, so the position and size columns of those
    // rows are mere filler.
    struct Case {
        const char* name;
        RandrState state;
        bool possible;
        std::string output;
        int x, y, width, height, screenWidth, screenHeight;
        std::string why;
    };
    std::vector<Case> cases;
    cases.push_back({"unused HDMI in its preferred mode, right of the panel", LaptopWithHdmi(), true, "HDMI-1",
                     1920, 0, 1280, 720, 3200, 1080, ""});
    {
        // As Xvfb has it: one output, lit.
        RandrState s = LaptopWithHdmi();
        // Only the panel remains, and it is lit.
        s.outputs.resize(1);
        cases.push_back({"one output only", s, false, "", 0, 0, 0, 0, 0, 0, "no connected output is unused"});
    }
    {
        RandrState s = LaptopWithHdmi();
        s.outputs[1].connected = false;
        cases.push_back({"nothing plugged in", s, false, "", 0, 0, 0, 0, 0, 0, "no connected output is unused"});
    }
    {
        RandrState s = LaptopWithHdmi();
        // CRTC 2 now drives another output. HDMI is still connected and unused, so the search gets
        // as far as naming it and fails only for want of a CRTC.
        s.crtcs[1].mode = kMode720;
        s.crtcs[1].outputs = {kDp};
        s.crtcs[1].width = 1280;
        s.crtcs[1].height = 720;
        cases.push_back({"every CRTC busy", s, false, "", 0, 0, 0, 0, 0, 0, "no free CRTC can drive output HDMI-1"});
    }
    {
        RandrState s = LaptopWithHdmi();
        // The panel's 1920 and the new 1280 pixels need a width of 3200, which is above this
        // limit.
        s.maxWidth = 2560;
        cases.push_back({"the screen cannot grow enough", s, false, "", 0, 0, 0, 0, 0, 0,
                         "the screen cannot grow to 3200x1080 for output HDMI-1"});
    }
    {
        RandrState s = LaptopWithHdmi();
        // The width becomes 1920 + 3840 = 5760, while the height is the larger of 1080 and 2160,
        // not their sum.
        s.outputs[1].modes = {kMode4k};
        cases.push_back({"a taller display grows the screen both ways", s, true, "HDMI-1", 1920, 0, 3840, 2160, 5760,
                         2160, ""});
    }
    {
        // HDMI has no mode; DP, plugged in too, takes its place.
        RandrState s = LaptopWithHdmi();
        // A connected output without modes cannot be lit, so it is passed over and does not end
        // the search.
        s.outputs[1].modes.clear();
        s.outputs[2].connected = true;
        s.outputs[2].modes = {kMode1080};
        cases.push_back({"the next unused output when the first has no mode", s, true, "DP-1", 1920, 0, 1920, 1080,
                         3840, 1080, ""});
    }
    {
        // Two panels lit, the primary one on the right and lower: the new
        // display goes right of both, level with the primary one.
        RandrState s = LaptopWithHdmi();
        // The right edge of everything lit is 1920 + 1280 = 3200, which gives x, and the primary's
        // top gives y = 200. The new display ends at 200 + 720 = 920, below the 1080 the screen
        // already has, so only the width grows, to 4480.
        s.crtcs.push_back({0x43, 1920, 200, 1280, 720, kMode720, {kDp}});
        s.crtcs[0].outputs = {kLaptop};
        s.outputs[2] = {kDp, "DP-1", true, 0x43, {0x43}, {kMode720}, 1, 0, 0};
        s.primary = kDp;
        s.screenWidth = 3200;
        s.screenHeight = 1080;
        cases.push_back({"right of everything lit, at the primary's top", s, true, "HDMI-1", 3200, 200, 1280, 720, 4480,
                         1080, ""});
    }
    {
        RandrState s = LaptopWithHdmi();
        // The panel goes dark on both sides of the relation, CRTC and output, so there is no lit
        // area to place a display beside.
        s.crtcs[0].mode = 0;
        s.crtcs[0].outputs.clear();
        s.outputs[0].crtc = 0;
        cases.push_back({"nothing lit", s, false, "", 0, 0, 0, 0, 0, 0, "no output shows the desktop"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plan is worked out from the state alone, so no server is needed and each row can
        // describe a layout that would be hard to set up.
        const x11::ExtensionPlan plan = x11::PlanExtension(c.state);
        EXPECT_EQ(plan.possible, c.possible);
        EXPECT_EQ(plan.why, c.why);
        if (!c.possible)
            continue;
        EXPECT_EQ(plan.outputName, c.output);
        // In the rows that succeed CRTC 2 is the only one without a mode, whichever output is
        // chosen.
        EXPECT_EQ(plan.crtc, kCrtc2);
        EXPECT_EQ(plan.x, c.x);
        EXPECT_EQ(plan.y, c.y);
        EXPECT_EQ(plan.width, c.width);
        EXPECT_EQ(plan.height, c.height);
        EXPECT_EQ(plan.screenWidth, c.screenWidth);
        EXPECT_EQ(plan.screenHeight, c.screenHeight);
        // Same density as before: 508 mm for 1920 pixels.
        EXPECT_EQ(plan.screenWidthMm, plan.screenWidth == c.state.screenWidth
                                          ? c.state.screenWidthMm
                                          : c.state.screenWidthMm * plan.screenWidth / c.state.screenWidth);
    }
}

// A RandR server in memory: the requests change its state as the X server's
// would, and are noted.
class ScriptedRandr : public x11::RandrLayer {
public:
    explicit ScriptedRandr(RandrState state) : state(std::move(state)) {}

    bool Read(RandrState* out) override
    {
        // Each request is noted before it can be refused, so `calls` shows what was attempted and
        // `state` what took effect.
        calls.push_back("Read");
        if (!hasRandr)
            return false;
        *out = state;
        return true;
    }
    bool SetScreenSize(int width, int height, int widthMm, int heightMm) override
    {
        calls.push_back("SetScreenSize " + std::to_string(width) + "x" + std::to_string(height));
        // A refusal leaves the state untouched, which lets a test see whether the caller cleaned
        // up after itself.
        if (refuseScreenSize)
            return false;
        state.screenWidth = width;
        state.screenHeight = height;
        state.screenWidthMm = widthMm;
        state.screenHeightMm = heightMm;
        return true;
    }
    bool SetCrtc(RandrId crtc, int x, int y, RandrId mode, const std::vector<RandrId>& outputs) override
    {
        // The mode is reduced to on or off, mode 0 being off, and the ids are printed in decimal.
        calls.push_back("SetCrtc " + std::to_string(crtc) + " " + std::to_string(x) + "," + std::to_string(y) +
                        (mode ? " on" : " off"));
        if (refuseCrtc)
            return false;
        for (RandrCrtc& c : state.crtcs) {
            if (c.id != crtc)
                continue;
            // Outputs that were on this CRTC are released before the new ones are attached further
            // down. An empty list therefore switches them off, and an output dropped from the list
            // does not keep pointing here.
            for (RandrOutput& o : state.outputs)
                if (o.crtc == crtc)
                    o.crtc = 0;
            c.x = x;
            c.y = y;
            c.mode = mode;
            c.outputs = outputs;
            // The size comes from the mode table and stays 0 x 0 when no mode matches, which is
            // how switching off with mode 0 clears it.
            c.width = c.height = 0;
            for (const RandrMode& m : state.modes)
                if (m.id == mode) {
                    c.width = m.width;
                    c.height = m.height;
                }
            for (RandrOutput& o : state.outputs)
                for (RandrId id : outputs)
                    if (o.id == id)
                        o.crtc = crtc;
        }
        return true;
    }

    RandrState state;
    // The three switches are independent and can be set after construction; with none touched,
    // each request succeeds.
    bool hasRandr = true;
    bool refuseScreenSize = false;
    bool refuseCrtc = false;
    std::vector<std::string> calls;
};

TEST(RandrExtension, SwitchesTheUnusedDisplayOnAndOffAgain)
{
    ScriptedRandr server(LaptopWithHdmi());
    x11::ExtensionRecord record;
    std::string why;
    ASSERT_TRUE(x11::ExtendOntoUnusedOutput(server, &record, &why)) << why;
    // The screen grows before the CRTC is lit, because X does not accept a CRTC that reaches
    // outside the screen. The layout is read once and the plan is made from that.
    EXPECT_EQ(server.calls, (std::vector<std::string>{"Read", "SetScreenSize 3200x1080", "SetCrtc 66 1920,0 on"}));
    EXPECT_TRUE(record.active);
    EXPECT_EQ(server.state.outputs[1].crtc, kCrtc2);
    // Done once: nothing is left unused now.
    x11::ExtensionRecord second;
    // The first call attached HDMI, and DP is not connected, so the second finds no candidate. The
    // reason is the planner's own text handed through.
    EXPECT_FALSE(x11::ExtendOntoUnusedOutput(server, &second, &why));
    EXPECT_EQ(why, "no connected output is unused");

    server.calls.clear();
    x11::RestoreExtension(server, &record);
    // The reverse order for the same reason: with the CRTC still lit, the screen could not shrink
    // below it. Size and millimetres return to what they were before the extension.
    EXPECT_EQ(server.calls, (std::vector<std::string>{"Read", "SetCrtc 66 0,0 off", "SetScreenSize 1920x1080"}));
    EXPECT_FALSE(record.active);
    EXPECT_EQ(server.state.outputs[1].crtc, 0u);
    EXPECT_EQ(server.state.screenWidthMm, 508);
    // Nothing more to undo.
    server.calls.clear();
    // An inactive record ends the call before the server is even read, so restoring twice does no
    // harm.
    x11::RestoreExtension(server, &record);
    EXPECT_TRUE(server.calls.empty());
}

TEST(RandrExtension, ARefusingServerIsLeftAsItWas)
{
    {
        ScriptedRandr server(LaptopWithHdmi());
        // The refusal comes after the screen has already grown, so the function has to shrink it
        // again before it returns.
        server.refuseCrtc = true;
        x11::ExtensionRecord record;
        std::string why;
        EXPECT_FALSE(x11::ExtendOntoUnusedOutput(server, &record, &why));
        EXPECT_EQ(why, "the X server refused to light output HDMI-1");
        EXPECT_FALSE(record.active);
        EXPECT_EQ(server.state.screenWidth, 1920) << "the grown screen was given back";
    }
    {
        ScriptedRandr server(LaptopWithHdmi());
        // Here nothing has changed yet when the request fails, so there must be no SetCrtc and
        // nothing to give back. The reason argument is left out, which the function allows.
        server.refuseScreenSize = true;
        x11::ExtensionRecord record;
        EXPECT_FALSE(x11::ExtendOntoUnusedOutput(server, &record));
        EXPECT_EQ(server.calls, (std::vector<std::string>{"Read", "SetScreenSize 3200x1080"}));
    }
    {
        ScriptedRandr server(LaptopWithHdmi());
        // Without a layout to read there is no plan, and the reason names the missing extension
        // and not an output.
        server.hasRandr = false;
        x11::ExtensionRecord record;
        std::string why;
        EXPECT_FALSE(x11::ExtendOntoUnusedOutput(server, &record, &why));
        EXPECT_EQ(why, "the X server has no RandR 1.2");
    }
}

TEST(RandrExtension, WhatTheUserChangedSinceIsNotUndone)
{
    ScriptedRandr server(LaptopWithHdmi());
    x11::ExtensionRecord record;
    ASSERT_TRUE(x11::ExtendOntoUnusedOutput(server, &record));
    // The user moved the display elsewhere in between: it stays on.
    server.SetCrtc(kCrtc2, 0, 1080, kMode720, {kHdmi});
    // Below the panel the display ends at 1080 + 720 = 1800, so the screen is resized to 1920 x
    // 1800 as a desktop tool would do.
    server.SetScreenSize(1920, 1800, 508, 476);
    server.calls.clear();
    x11::RestoreExtension(server, &record);
    // Restoring reads the current layout first and compares it with its record. CRTC 2 is no
    // longer at 1920,0, so neither the CRTC nor the screen size is touched.
    EXPECT_EQ(server.calls, std::vector<std::string>{"Read"});
    EXPECT_EQ(server.state.outputs[1].crtc, kCrtc2);
}

// Xvfb has one output, and it is in use: nothing to extend onto, and the
// display library says so rather than pretending.
TEST(RandrExtension, XvfbIsHonestlyNotExtended)
{
    // A server of its own, so that no other test's changes can influence the layout compared
    // before and after.
    capture_test::PrivateXServer server("1024x768x24");
    if (server.display().empty())
        GTEST_SKIP() << server.whyNot();
    auto layer = x11::OpenRandrLayer(server.display());
    ASSERT_NE(layer, nullptr);
    RandrState before;
    // The planner is only asked when the layout could be read; the library checks further down
    // apply either way.
    if (layer->Read(&before)) {
        const x11::ExtensionPlan plan = x11::PlanExtension(before);
        EXPECT_FALSE(plan.possible);
        EXPECT_FALSE(plan.why.empty());
    }
    // The library functions take no display argument and learn their server from this setting. It
    // outlives the library object, so it is changed back once the private server is no longer
    // wanted.
    lumacast::platform::SetDisplayLibDisplayName(server.display());
    lumacast::platform::DisplayLibrary library;
    EXPECT_EQ(library.EnableExtendedDesktop(1), 0);
    EXPECT_EQ(library.TestExtendedDesktop(1), 0);
    EXPECT_EQ(lumacast::platform::GetExtendedDesktopScreenNo(), 0);
    // Restoring after a failed extension must not touch the screen, which the second reading
    // confirms.
    library.RestoreExtraExtendedDesktop();
    lumacast::platform::SetDisplayLibDisplayName("");
    RandrState after;
    if (layer->Read(&after)) {
        EXPECT_EQ(after.screenWidth, before.screenWidth);
        EXPECT_EQ(after.screenHeight, before.screenHeight);
    }
}

}  // namespace

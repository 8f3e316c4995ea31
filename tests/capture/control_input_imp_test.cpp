/*
 * Drives ControlInputImp with key, mouse, text and touch commands and compares what it would have
 * injected with expected lists. The fixture builds the object around a RecordingInjector, which
 * appends to the fixture's log_, and around TwoDisplays, which supplies a fixed monitor layout.
 * ExpectLog compares that log and empties it, so a later call sees just what was sent since. Held
 * buttons, fingers and the bound screen are remembered by the object under test, so the order of
 * calls within a test matters. FakeTouch writes to the global gTouch instead of log_.
 */
#include "capture/control_input_imp.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using Lumacast2::ControlInputImp;
using Lumacast2::TouchInjectionLibrary;
namespace in = lumacast::platform;

// Remembers every input instead of injecting it.
class RecordingInjector : public in::InputInjector {
public:
    // The log is borrowed: ControlInputImp owns the injector, while the vector belongs to the
    // fixture. The tests keep the object in a local variable, so it is gone before the log is.
    explicit RecordingInjector(std::vector<in::Input>* log) : log_(log) {}
    uint32_t SendInput(const in::Input* inputs, uint32_t count) override
    {
        log_->insert(log_->end(), inputs, inputs + count);
        return count;
    }

private:
    std::vector<in::Input>* log_;
};

// Two displays side by side: 1920x1080 at the origin and 1280x720 right of it.
bool TwoDisplays(int index, int* width, int* height, int* bits, int* left, int* top)
{
    // Indexes 0 and 1 both give the primary display. Together the two displays span 1920 + 1280 =
    // 3200 columns and 1080 rows, the desktop size expected after Init(2). An unknown index
    // returns false and leaves the outputs alone.
    static const std::map<int, std::array<int, 4>> displays = {
        {0, {0, 0, 1920, 1080}}, {1, {0, 0, 1920, 1080}}, {2, {1920, 0, 1280, 720}}};
    auto it = displays.find(index);
    if (it == displays.end())
        return false;
    *left = it->second[0];
    *top = it->second[1];
    *width = it->second[2];
    *height = it->second[3];
    *bits = 32;
    return true;
}

// An entry of fingers holds contact, x, y and state, in the argument order of KTSetFingerInfo. A
// started value of -1 means that no start call came in, which keeps it apart from screen 0.
struct TouchLog {
    std::vector<std::array<int32_t, 4>> fingers;
    int started = -1, stops = 0;
};
TouchLog gTouch;

TouchInjectionLibrary FakeTouch()
{
    // The lambdas share gTouch, so the record outlives the object that holds this library; that is
    // how calls made during destruction can be checked. The 77 shows that Init hands back the
    // result of the start call.
    TouchInjectionLibrary t;
    t.StartKTTouchInject = [](int32_t screen) {
        gTouch.started = screen;
        return int32_t{77};
    };
    t.KTSetFingerInfo = [](int32_t i, int32_t x, int32_t y, int32_t s) {
        gTouch.fingers.push_back({i, x, y, s});
    };
    t.StopKTTouchInject = [] { ++gTouch.stops; };
    return t;
}

class ControlInputTest : public ::testing::Test {
protected:
    std::unique_ptr<ControlInputImp> Make(TouchInjectionLibrary touch = {})
    {
        return std::make_unique<ControlInputImp>(std::make_unique<RecordingInjector>(&log_),
                                                 &TwoDisplays, touch);
    }
    static in::Input Mouse(int32_t dx, int32_t dy, int32_t data, uint32_t flags)
    {
        in::Input i;
        i.type = in::Input::Type::Mouse;
        i.mouse = {dx, dy, data, flags};
        return i;
    }
    static in::Input Key(uint16_t vk, uint16_t scan, uint32_t flags)
    {
        in::Input i;
        i.type = in::Input::Type::Keyboard;
        i.keyboard = {vk, scan, flags};
        return i;
    }
    void ExpectLog(const std::vector<in::Input>& expected)
    {
        // A wrong count leaves this helper at once, which keeps the indexing below in range but
        // also skips the clear at the end. Old entries then disturb the next comparison too, so
        // look at the first failure first.
        ASSERT_EQ(log_.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(log_[i].type, expected[i].type) << i;
            if (expected[i].type == in::Input::Type::Mouse) {
                EXPECT_EQ(log_[i].mouse.flags, expected[i].mouse.flags) << i;
                EXPECT_EQ(log_[i].mouse.dx, expected[i].mouse.dx) << i;
                EXPECT_EQ(log_[i].mouse.dy, expected[i].mouse.dy) << i;
                EXPECT_EQ(log_[i].mouse.mouseData, expected[i].mouse.mouseData) << i;
            } else {
                EXPECT_EQ(log_[i].keyboard.flags, expected[i].keyboard.flags) << i;
                EXPECT_EQ(log_[i].keyboard.virtualKey, expected[i].keyboard.virtualKey) << i;
                EXPECT_EQ(log_[i].keyboard.scan, expected[i].keyboard.scan) << i;
            }
        }
        log_.clear();
    }
    std::vector<in::Input> log_;
};

// The key table as listed: the codes that map to themselves, and the rest.
uint16_t ExpectedEntry(int code)
{
    // The size of an entry picks the form: from 0xF000 a virtual key, from 0xE000 an extended scan
    // code, below that a plain scan code. Key 103 gives 0xE048, so extended 0x48; key 89 gives
    // plain 0x73.
    static const std::map<int, uint16_t> others = {
        {89, 0x0073},  {92, 0x0079},  {93, 0x0070},  {94, 0x007B},  {96, 0xE01C},  {97, 0xE01D},
        {98, 0xE035},  {99, 0xE037},  {100, 0xE038}, {102, 0xE047}, {103, 0xE048}, {104, 0xE049},
        {105, 0xE04B}, {106, 0xE04D}, {107, 0xE04F}, {108, 0xE050}, {109, 0xE051}, {110, 0xE052},
        {111, 0xE053}, {113, 0xF0AD}, {114, 0xF0AE}, {115, 0xF0AF}, {119, 0xF013}, {124, 0x007D},
        {125, 0xE05B}, {126, 0xE05C}, {127, 0xE05D}, {136, 0xF0AA}, {155, 0xF0B4}, {156, 0xF0AB},
        {158, 0xF0A6}, {159, 0xF0A7}, {163, 0xF0B0}, {164, 0xF0B3}, {165, 0xF0B1}, {166, 0xF0B2},
        {171, 0xF0B5}, {172, 0xF0AC}, {173, 0xF0A8}};
    const std::vector<std::pair<int, int>> same = {{0, 88},    {90, 91},   {95, 95},   {101, 101},
                                                   {112, 112}, {116, 118}, {120, 123}, {128, 135},
                                                   {137, 154}, {157, 157}, {160, 162}, {167, 170}};
    // Ranges and map together cover 0 to 173 without a gap. For a code in neither, at() throws, so
    // a forgotten key fails the test instead of passing with a default.
    for (auto [from, to] : same)
        if (code >= from && code <= to)
            return static_cast<uint16_t>(code);
    return others.at(code);
}

TEST_F(ControlInputTest, EveryKeyOfTheTable)
{
    auto input = Make();
    for (int code = 0; code < 174; ++code) {
        const uint16_t entry = ExpectedEntry(code);
        input->ControlKey(static_cast<uint16_t>(code), 0, 0);
        input->ControlKey(static_cast<uint16_t>(code), 1, 0);
        ASSERT_EQ(log_.size(), 2u) << code;
        for (int i = 0; i < 2; ++i) {
            const in::KeyboardInput& k = log_[static_cast<size_t>(i)].keyboard;
            const uint32_t up = i == 1 ? in::kKeyUp : 0;
            // The larger limit has to come first, as 0xF0xx entries also exceed 0xE000. Here the
            // whole entry goes into scan and its low byte into virtualKey: 0xF0AF gives 0xAF.
            if (entry >= 0xF000) {
                EXPECT_EQ(k.flags, up) << code;
                EXPECT_EQ(k.virtualKey, entry & 0xFF) << code;
                EXPECT_EQ(k.scan, entry) << code;
            } else if (entry >= 0xE000) {
                EXPECT_EQ(k.flags, in::kKeyScanCode | in::kKeyExtended | up) << code;
                EXPECT_EQ(k.scan, entry & 0xFF) << code;
            } else {
                EXPECT_EQ(k.flags, in::kKeyScanCode | up) << code;
                EXPECT_EQ(k.scan, entry) << code;
            }
        }
        log_.clear();
    }
}

TEST_F(ControlInputTest, KeysNamedInTheContract)
{
    auto input = Make();
    input->ControlKey(103, 0, 0);  // UP: extended 0x48
    input->ControlKey(115, 2, 0);  // VOLUMEUP: virtual key 0xAF; state 2 presses
    input->ControlKey(30, 0, 0);
    input->ControlKey(200, 1, 0);  // beyond the table: the number as scan code
    ExpectLog({Key(0, 0x48, in::kKeyScanCode | in::kKeyExtended), Key(0xAF, 0xF0AF, 0),
               Key(0, 30, in::kKeyScanCode), Key(0, 200, in::kKeyScanCode | in::kKeyUp)});
}

TEST_F(ControlInputTest, MouseButtonsWheelAndRelativeMoves)
{
    // The third argument is the set of buttons now held, not a change: bit 0 is left, bit 8 right,
    // bit 16 middle. Presses and releases come from comparing it with the previous set, so
    // 0x000001 followed by 0x000100 yields left up and right down. A positive y means up and is
    // negated; one wheel notch counts 120.
    auto input = Make();
    input->ControlMouse(0, 0, 0, 1);            // wheel only, no move
    input->ControlMouse(0, 0, 0x000001, 0);     // left down
    input->ControlMouse(0, 0, 0x000001, 0);     // held: nothing new
    input->ControlMouse(5, 3, 0x000100, 0);     // move up-right, left up, right down
    input->ControlMouse(0, 0, 0x010100, -2);    // middle down, two notches down
    input->ControlMouse(0, 0, 0, 0);            // both up
    ExpectLog({
        Mouse(0, 0, 120, in::kMouseWheel),
        Mouse(0, 0, 0, in::kMouseLeftDown),
        Mouse(0, 0, 0, 0),
        Mouse(5, -3, 0, in::kMouseMove | in::kMouseLeftUp | in::kMouseRightDown),
        Mouse(0, 0, -240, in::kMouseMiddleDown | in::kMouseWheel),
        Mouse(0, 0, 0, in::kMouseRightUp | in::kMouseMiddleUp),
    });
}

TEST_F(ControlInputTest, AbsoluteMovesOnThePrimaryAndOnABoundScreen)
{
    auto input = Make();
    EXPECT_EQ(input->Init(0), 0);
    EXPECT_EQ(input->boundScreen(), 0);
    input->ControlMouseMove(32768, 100);
    ExpectLog({Mouse(32768, 100, 0, in::kMouseMove | in::kMouseAbsolute)});

    input->Init(2);  // the display right of the primary
    EXPECT_EQ(input->boundScreen(), 2);
    EXPECT_EQ(input->desktop().width, 3200);
    EXPECT_EQ(input->desktop().height, 1080);
    // Each division is cut off separately: 1920 * 65536 / 3200 is 39321 and 32768 * 1280 / 3200 is
    // 13107, so x becomes 52428. A single division of the sum could round differently.
    input->ControlMouseMove(32768, 32768);
    input->ControlMouseMove(0, 65535);
    // (1920 * 65536) / 3200 + (x * 1280) / 3200, and (y * 720) / 1080.
    ExpectLog({Mouse(39321 + 13107, 21845, 0, in::kMouseMove | in::kMouseAbsolute | in::kMouseVirtualDesk),
               Mouse(39321, 43690, 0, in::kMouseMove | in::kMouseAbsolute | in::kMouseVirtualDesk)});
    input->ControlMouseMove(INT32_MAX, INT32_MIN);  // hostile values stay in range
    ASSERT_EQ(log_.size(), 1u);
    // The extremes count as 65535 and 0, so x becomes 39321 + 26214 = 65535, the right edge of the
    // desktop.
    EXPECT_EQ(log_[0].mouse.dx, 39321 + 65535 * 1280 / 3200);
    EXPECT_EQ(log_[0].mouse.dy, 0);
    log_.clear();

    input->Init(9);  // no such display
    EXPECT_EQ(input->boundScreen(), 0);
}

TEST_F(ControlInputTest, TextAsUnicodeKeys)
{
    auto input = Make();
    // The bytes are UTF-16 code units, low byte first: 0xAC 0x20 makes 0x20AC. The explicit length
    // is needed because the text holds zero bytes, where a plain C string would end.
    input->ControlString(std::string("a\0b\0\xAC\x20", 6));
    input->ControlString(std::string("c\0d", 3));  // a trailing odd byte is no code unit
    ExpectLog({Key(0, 'a', in::kKeyUnicode), Key(0, 'a', in::kKeyUnicode | in::kKeyUp),
               Key(0, 'b', in::kKeyUnicode), Key(0, 'b', in::kKeyUnicode | in::kKeyUp),
               Key(0, 0x20AC, in::kKeyUnicode), Key(0, 0x20AC, in::kKeyUnicode | in::kKeyUp),
               Key(0, 'c', in::kKeyUnicode), Key(0, 'c', in::kKeyUnicode | in::kKeyUp)});
}

TEST_F(ControlInputTest, TouchWithoutLibraryDrivesTheLeftButton)
{
    auto input = Make();
    const uint32_t absolute = in::kMouseMove | in::kMouseAbsolute;
    input->ControlTouch(1, 100, 200, 0);  // first finger down
    input->ControlTouch(1, 110, 210, 1);  // moves
    ExpectLog({Mouse(100, 200, 0, absolute), Mouse(0, 0, 0, in::kMouseLeftDown),
               Mouse(110, 210, 0, absolute)});
    input->ControlTouch(1, 120, 220, 0);  // pressed again at a new place
    // The first finger is released at its last place, 120, 220, before the pointer jumps to 500,
    // 600. Releasing after the jump would end its drag at the second finger's position.
    input->ControlTouch(2, 500, 600, 0);  // second finger: releases the first, takes over
    ExpectLog({Mouse(120, 220, 0, absolute), Mouse(0, 0, 0, 0),
               Mouse(120, 220, 0, absolute), Mouse(0, 0, 0, in::kMouseLeftUp),
               Mouse(500, 600, 0, absolute), Mouse(0, 0, 0, in::kMouseLeftDown)});
    input->ControlTouch(2, 510, 610, 2);
    ExpectLog({Mouse(510, 610, 0, absolute), Mouse(0, 0, 0, in::kMouseLeftUp)});
    input->ControlTouch(3, 1, 1, 9);  // unknown state: nothing
    ExpectLog({});
}

TEST_F(ControlInputTest, TouchLibraryGetsContactsAndStates)
{
    gTouch = TouchLog{};
    {
        auto input = Make(FakeTouch());
        EXPECT_EQ(input->Init(2), 77);
        EXPECT_EQ(gTouch.started, 2);
        // Incoming 0, 1 and 2 are down, move and up, and reach the library as 1, 2 and 3. An
        // incoming 3 stays 3, and the unknown 7 arrives as 0.
        const int32_t states[] = {0, 1, 7, 3, 2};  // ends released: the contact is free again
        const int32_t expected[] = {1, 2, 0, 3, 3};
        for (size_t i = 0; i < 5; ++i) {
            input->ControlTouch(50, 10, 20, states[i]);
            EXPECT_EQ(gTouch.fingers.back()[3], expected[i]) << states[i];
        }
        gTouch.fingers.clear();
        for (int32_t id = 0; id < 10; ++id)
            input->ControlTouch(id + 100, id, id, 0);
        ASSERT_EQ(gTouch.fingers.size(), 10u);
        input->ControlTouch(200, 1, 1, 0);  // an eleventh finger is refused
        EXPECT_EQ(gTouch.fingers.size(), 10u);
        input->ControlTouch(103, 3, 3, 2);  // a finger lifted frees its contact
        input->ControlTouch(200, 1, 1, 0);
        // Finger 103 was the fourth to go down and held contact 3, so the newcomer must be given
        // that number.
        EXPECT_EQ(gTouch.fingers.back()[0], 3);
        gTouch.fingers.clear();
    }
    // Going away lifts every finger still down, then stops the library.
    EXPECT_EQ(gTouch.fingers.size(), 10u);
    for (const auto& f : gTouch.fingers)
        EXPECT_EQ(f[3], 3);
    EXPECT_EQ(gTouch.stops, 1);
    EXPECT_TRUE(log_.empty());
}

} // namespace

// Remote input injected through XTest, as an X client on the same server sees it.

#include "capture/control_input_imp.h"

#include "capture/support/x_server.h"
#include "support/support.h"

#include <gtest/gtest.h>

// Xlib after GoogleTest: its macros would break GoogleTest's headers.
#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <sstream>

namespace {

using namespace capture_test;
using namespace testsupport;
using Lumacast2::ControlInputImp;

struct Seen {
    int type;             // KeyPress, KeyRelease, ButtonPress, ButtonRelease
    unsigned long value;  // keysym or button
    bool operator==(const Seen& o) const { return type == o.type && value == o.value; }
};

// GoogleTest prints mismatches through this operator. The stream is set back to decimal because
// the caller goes on using it.
std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    // Indexed by the X event type: KeyPress is 2 and ButtonRelease 5, so two fillers take the
    // places of 0 and 1.
    const char* names[] = {"?", "?", "KeyPress", "KeyRelease", "ButtonPress", "ButtonRelease"};
    return out << (s.type >= 2 && s.type <= 5 ? names[s.type] : "?") << " 0x" << std::hex << s.value
               << std::dec;
}

// A full-screen window that has the focus and records what it receives.
class Observer {
public:
    // If the display can't be opened the constructor stops with display_ null, and ok() must be
    // asked before Until is called.
    explicit Observer(const std::string& display) : display_(XOpenDisplay(display.c_str()))
    {
        if (!display_)
            return;
        const int screen = DefaultScreen(display_);
        XSetWindowAttributes attributes{};
        // Keeps a window manager, if there is one, from moving, resizing or decorating the window.
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(display_, screen);
        attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask |
                                ButtonReleaseMask | ExposureMask;
        window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0,
                                static_cast<unsigned>(DisplayWidth(display_, screen)),
                                static_cast<unsigned>(DisplayHeight(display_, screen)), 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        XMapRaised(display_, window_);
        XEvent event;
        // Blocks until the window is exposed and therefore viewable. Setting the focus on a window
        // that isn't viewable is a BadMatch error.
        XWindowEvent(display_, window_, ExposureMask, &event);
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        // As any XKB client must, follow changes of the key map (the
        // injector maps spare key codes to characters the layout lacks).
        int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        // XKB reports all its events under one type number, chosen by the server and stored here
        // in xkbEvent_; the kind is in xkb_type.
        XkbQueryExtension(display_, &opcode, &xkbEvent_, &error, &major, &minor);
        XkbSelectEvents(display_, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
        // A round trip, so the server has handled the focus and the event selection before any
        // input is injected. False keeps the events already queued.
        XSync(display_, False);
    }
    ~Observer()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

    // Events up to (not including) the press of `marker`, waiting at most a few seconds.
    std::vector<Seen> Until(unsigned long markerKeysym)
    {
        std::vector<Seen> seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            // XNextEvent blocks on an empty queue and would overrun the deadline, so it is called
            // only while XPending reports events.
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == xkbEvent_) {
                    auto* xkb = reinterpret_cast<XkbEvent*>(&event);
                    // The map has to be refreshed in event order, before the next key is looked
                    // up; otherwise a key code that was just remapped would still give its old
                    // keysym.
                    if (xkb->any.xkb_type == XkbMapNotify)
                        XkbRefreshKeyboardMapping(&xkb->map);
                } else if (event.type == MappingNotify) {
                    XRefreshKeyboardMapping(&event.xmapping);
                } else if (event.type == KeyPress || event.type == KeyRelease) {
                    KeySym keysym = NoSymbol;
                    char text[16];
                    // The lookup applies the event's modifier state, so the A key with Shift gives
                    // XK_A. The text is not used, only the keysym.
                    XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
                    if (event.type == KeyPress && keysym == markerKeysym)
                        return seen;
                    // Returning on the marker's press leaves its release in the queue. The next
                    // call meets it first and drops it here.
                    if (keysym == markerKeysym)
                        continue;
                    // Shift presses that come with a character are not what we look at.
                    if (keysym != XK_Shift_L)
                        seen.push_back({event.type, keysym});
                } else if (event.type == ButtonPress || event.type == ButtonRelease) {
                    seen.push_back({event.type, event.xbutton.button});
                }
            }
            // Reached once Xlib's own queue is empty, so new events must come through the socket.
            // The wait of at most 100 ms lets the loop look at the deadline again.
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            poll(&p, 1, 100);
        }
        // What was seen so far is still returned, so the caller's comparison also shows how far
        // the input got.
        ADD_FAILURE() << "the marker key never arrived";
        return seen;
    }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
    int xkbEvent_ = -1;
};

class XTestInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string whyNot;
        display_ = SharedXServer(&whyNot);
        if (display_.empty())
            GTEST_SKIP() << whyNot;
        // The observer comes first: its window must have the focus before the injector sends
        // anything.
        observer_ = std::make_unique<Observer>(display_);
        ASSERT_TRUE(observer_->ok());
        input_ = std::make_unique<ControlInputImp>();
        input_->Init(0);
    }

    // What the observer saw of the actions, delimited by a press of F12.
    std::vector<Seen> Observe()
    {
        // The second argument is 0 for a press and 1 for a release. The marker is sent after the
        // actions under test, so what Until has gathered when it arrives is their result. F12
        // itself can't be tested this way.
        input_->ControlKey(88, 0, 0);  // KEY_F12
        input_->ControlKey(88, 1, 0);
        return observer_->Until(XK_F12);
    }

    std::pair<int, int> PointerFromXdotool()
    {
        const RunResult r = runTool({"xdotool", "getmouselocation", "--shell"}, std::chrono::seconds(10),
                                    {{"DISPLAY", display_}});
        // An EXPECT, since an ASSERT can't be used in a function that returns a value. If the
        // output has no X= or Y= line, that coordinate stays -1 and the comparison in the test
        // fails.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        int x = -1, y = -1;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("X=", 0) == 0)
                x = std::stoi(line.substr(2));
            if (line.rfind("Y=", 0) == 0)
                y = std::stoi(line.substr(2));
        }
        return {x, y};
    }

    std::string display_;
    std::unique_ptr<Observer> observer_;
    std::unique_ptr<ControlInputImp> input_;
};

TEST_F(XTestInputTest, KeysArriveAsTheirKeysyms)
{
    struct Case {
        // A Linux input key code, not an X key code: 30 is KEY_A and 103 is KEY_UP.
        uint16_t code;
        unsigned long keysym;
    };
    const Case cases[] = {
        {30, XK_a}, {2, XK_1}, {103, XK_Up}, {111, XK_Delete}, {115, XF86XK_AudioRaiseVolume}, {28, XK_Return},
    };
    for (const Case& c : cases) {
        input_->ControlKey(c.code, 0, 0);
        input_->ControlKey(c.code, 1, 0);
        // Observing inside the loop ties a failure to one key.
        EXPECT_EQ(Observe(), (std::vector<Seen>{{KeyPress, c.keysym}, {KeyRelease, c.keysym}}))
            << "key " << c.code;
    }
}

TEST_F(XTestInputTest, TextArrivesCharacterByCharacter)
{
    // The text is UTF-16, low byte first. The explicit length is needed because the literal holds
    // zero bytes, which would otherwise end it after "a".
    input_->ControlString(std::string("a\0b\0", 4));
    EXPECT_EQ(Observe(), (std::vector<Seen>{{KeyPress, XK_a}, {KeyRelease, XK_a}, {KeyPress, XK_b},
                                            {KeyRelease, XK_b}}));
    // A capital, characters the layout has no key for, and a surrogate pair.
    input_->ControlString(std::string("A\0\xE9\0\xAC\x20\x3D\xD8\x00\xDE", 10));
    // The bytes AC 20 are U+20AC. The pair D83D DE00 is 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600.
    // Keysyms of such characters are 0x1000000 plus the code point, giving 0x10020AC and
    // 0x101F600, while é has a Latin-1 keysym of its own. The Shift press for the capital is
    // dropped by Until.
    EXPECT_EQ(Observe(), (std::vector<Seen>{{KeyPress, XK_A},
                                            {KeyRelease, XK_A},
                                            {KeyPress, XK_eacute},
                                            {KeyRelease, XK_eacute},
                                            {KeyPress, 0x10020AC},
                                            {KeyRelease, 0x10020AC},
                                            {KeyPress, 0x101F600},
                                            {KeyRelease, 0x101F600}}));
}

TEST_F(XTestInputTest, WheelAndButtons)
{
    input_->ControlMouseMove(16384, 16384);
    input_->ControlMouse(0, 0, 0, 1);
    // X has no wheel events: a notch up is a click of button 4, a notch down one of button 5. So 1
    // gives one pair and -2 gives two.
    EXPECT_EQ(Observe(), (std::vector<Seen>{{ButtonPress, 4}, {ButtonRelease, 4}}));
    input_->ControlMouse(0, 0, 0, -2);
    EXPECT_EQ(Observe(), (std::vector<Seen>{{ButtonPress, 5}, {ButtonRelease, 5}, {ButtonPress, 5},
                                            {ButtonRelease, 5}}));
    // The third argument is the set of buttons now held, not an event; presses and releases come
    // from its difference to the previous call.
    input_->ControlMouse(0, 0, 0x000001, 0);
    input_->ControlMouse(0, 0, 0x000001, 0);  // still held: one press only
    input_->ControlMouse(0, 0, 0x000100, 0);  // left up, right down
    input_->ControlMouse(0, 0, 0, 0);
    // X numbers the left button 1 and the right one 3. In the call that swaps them, the release is
    // expected before the press.
    EXPECT_EQ(Observe(), (std::vector<Seen>{{ButtonPress, 1}, {ButtonRelease, 1}, {ButtonPress, 3},
                                            {ButtonRelease, 3}}));
}

TEST_F(XTestInputTest, AbsoluteAndRelativeMoves)
{
    if (!toolAvailable("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    input_->ControlMouseMove(32768, 16384);
    // Absolute positions run over 65536 steps per axis: 32768 * 1280 / 65536 = 640 and 16384 * 720
    // / 65536 = 180.
    EXPECT_EQ(PointerFromXdotool(), std::make_pair(640, 180));  // 1280 x 720 screen
    input_->ControlMouse(10, 5, 0, 0);  // positive y is up
    // X counts y downwards, so moving up by 5 takes 180 to 175, while x goes from 640 to 650.
    EXPECT_EQ(PointerFromXdotool(), std::make_pair(650, 175));

    input_->Init(1);  // bound to the one monitor: the same mapping over the whole desktop
    EXPECT_EQ(input_->boundScreen(), 1);
    input_->ControlMouseMove(16384, 49152);
    // Again 16384 * 1280 / 65536 = 320, and 49152 * 720 / 65536 = 540.
    EXPECT_EQ(PointerFromXdotool(), std::make_pair(320, 540));
}

} // namespace

// The keyboard layout in use, from the X server's keyboard extension: the
// rule names the server keeps on the root window ("_XKB_RULES_NAMES": rules,
// model, layouts, variants, options, one entry per group in the last three)
// and the group the keyboard is in now.

#include "platform/keyboard_layout.h"

#include "platform/linux/x11/x_connection.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <sstream>
#include <vector>

namespace lumacast::platform {
namespace {

using DisplayPtr = std::unique_ptr<Display, x11::DisplayCloser>;

// Entry `index` of a comma-separated list ("" when it has fewer).
std::string Entry(const std::string& list, int index)
{
    // Empty entries count, which keeps variants in step with layouts: for the list ",nodeadkeys"
    // index 0 gives "" and index 1 gives "nodeadkeys".
    std::stringstream in(list);
    std::string item;
    for (int i = 0; std::getline(in, item, ','); ++i)
        if (i == index)
            return item;
    return std::string();
}

int CurrentGroup(Display* display)
{
    // When the state cannot be read, the first group stands in, so callers need no error path.
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return 0;
    return state.group;
}

} // namespace

// Succeeds once the rule names could be read; a null `out` turns the call into a plain test for
// that.
bool CurrentKeyboardLayout(KeyboardLayout* out)
{
    DisplayPtr display(x11::OpenDisplay(""));
    if (!display)
        return false;
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display.get(), &opcode, &event, &error, &major, &minor))
        return false;
    // True asks for an existing atom only; if no client ever created the name, the property cannot
    // exist either.
    const Atom names = XInternAtom(display.get(), "_XKB_RULES_NAMES", True);
    if (names == 0)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so up to 4096 bytes are read.
    const int status = XGetWindowProperty(display.get(), DefaultRootWindow(display.get()), names, 0, 1024, False,
                                          XA_STRING, &type, &format, &count, &after, &data);
    if (status != Success || !data || format != 8) {
        if (data)
            XFree(data);
        return false;
    }
    // Five texts, each ended by a zero byte.
    std::vector<std::string> fields;
    std::string current;
    // Empty texts are stored too, because the fields are found by position. "evdev", "pc105",
    // "us,de", "", "" gives layouts in fields[2] and variants in fields[3]; in group 1 the layout
    // is then "de" and the variant "".
    for (unsigned long i = 0; i < count; ++i) {
        if (data[i] == 0) {
            fields.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    // Keeps a last text that came without its zero byte.
    if (!current.empty())
        fields.push_back(current);
    XFree(data);
    // Pads a short property with empty texts, so that the indexes 2 and 3 below exist.
    fields.resize(5);
    const int group = CurrentGroup(display.get());
    if (!out)
        return true;
    out->layout = Entry(fields[2], group);
    out->variant = Entry(fields[3], group);
    return true;
}

uint32_t CurrentKeysymOfScanCode(uint32_t scanCode, unsigned level)
{
    // X keycodes lie 8 above these scan codes and end at 255, so 247 is the last one that fits a
    // KeyCode. Scan code 30, for example, is looked up as keycode 38.
    if (scanCode == 0 || scanCode > 247)
        return 0;
    DisplayPtr display(x11::OpenDisplay(""));
    if (!display)
        return 0;
    const KeySym keysym = XkbKeycodeToKeysym(display.get(), static_cast<KeyCode>(scanCode + 8),
                                             static_cast<unsigned>(CurrentGroup(display.get())), level);
    return keysym == NoSymbol ? 0 : static_cast<uint32_t>(keysym);
}

// Walks the server's whole keycode range at level 0 of the current group. The result is in keycode
// order, skips keys without a symbol and may hold a keysym twice when two keys share it; it is
// empty without a display.
std::vector<uint32_t> CurrentUnshiftedKeysyms()
{
    std::vector<uint32_t> keysyms;
    DisplayPtr display(x11::OpenDisplay(""));
    if (!display)
        return keysyms;
    int first = 0, last = 0;
    XDisplayKeycodes(display.get(), &first, &last);
    const unsigned group = static_cast<unsigned>(CurrentGroup(display.get()));
    for (int code = first; code <= last; ++code) {
        const KeySym keysym = XkbKeycodeToKeysym(display.get(), static_cast<KeyCode>(code), group, 0);
        if (keysym != NoSymbol)
            keysyms.push_back(static_cast<uint32_t>(keysym));
    }
    return keysyms;
}

} // namespace lumacast::platform

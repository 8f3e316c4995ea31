/*
 * Lists the top-level windows, topmost first, and measures a single window including its frame,
 * each call over its own display connection. TopLevelWindows takes the ids from TopLevelIds and
 * reads each window under a separate error trap, so that one closing window costs only its own
 * entry. Window properties other than the older WM name go through ReadProperty, which checks
 * their type, with PropertyData releasing the buffer.
 */
#include "platform/window_list.h"

#include "platform/linux/x11/x_connection.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>

namespace lumacast::platform {
namespace {

using DisplayPtr = std::unique_ptr<Display, x11::DisplayCloser>;

// Counted in UTF-8 characters, so a title may take more bytes than this.
constexpr size_t kMaxTitleCharacters = 256;

// Owns one buffer from Xlib. Use a fresh object for each read, since a second one would overwrite
// the pointer, and do not copy it, since both copies would free the same buffer.
struct PropertyData {
    unsigned char* data = nullptr;
    ~PropertyData()
    {
        if (data)
            XFree(data);
    }
};

// The first `count` items of a property of the given type and format; false
// when the window has no such property.
bool ReadProperty(Display* display, Window window, Atom property, Atom type, int format,
                  PropertyData* out, unsigned long* count)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long after = 0;
    if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, type, &actualType,
                           &actualFormat, count, &after, &out->data) != Success)
        return false;
    // Xlib also reports success for a property that is absent or has another type, so the returned
    // type and format decide. The buffer stays with `out` even when this is false.
    return out->data && actualType == type && actualFormat == format;
}

std::string Latin1ToUtf8(const unsigned char* text, size_t length)
{
    std::string result;
    for (size_t i = 0; i < length && text[i]; ++i) {
        // Latin-1 codes equal the Unicode ones, so two bytes suffice: 0xE9 becomes 0xC3 0xA9.
        const unsigned char c = text[i];
        if (c < 0x80) {
            result += static_cast<char>(c);
        } else {
            result += static_cast<char>(0xC0 | (c >> 6));
            result += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return result;
}

std::string LimitCharacters(std::string text)
{
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. The cut falls on
        // the first byte of character 257, so none is split: 300 two-byte letters are cut to 512
        // bytes.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (++characters > kMaxTitleCharacters) {
            text.resize(i);
            break;
        }
    }
    return text;
}

// Prefers the UTF-8 _NET_WM_NAME and turns to the older WM name only without it; there the
// encoding decides how the bytes become UTF-8.
std::string WindowTitle(Display* display, Window window)
{
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    {
        PropertyData data;
        unsigned long count = 0;
        if (ReadProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                         &data, &count))
            return LimitCharacters(std::string(reinterpret_cast<char*>(data.data), count));
    }
    XTextProperty name{};
    if (!XGetWMName(display, window, &name) || !name.value)
        return {};
    std::string title;
    if (name.encoding == XA_STRING) {
        title = Latin1ToUtf8(name.value, name.nitems);
    } else if (name.encoding == utf8) {
        title.assign(reinterpret_cast<char*>(name.value), name.nitems);
    } else {
        char** list = nullptr;
        int n = 0;
        // A positive result counts characters that could not be converted, but there is still text
        // to use; only negative values are errors.
        if (Xutf8TextPropertyToTextList(display, &name, &list, &n) >= Success && list && n > 0)
            title = list[0];
        if (list)
            XFreeStringList(list);
    }
    XFree(name.value);
    return LimitCharacters(title);
}

// Top of the stacking order first.
std::vector<Window> TopLevelIds(Display* display)
{
    const Window root = DefaultRootWindow(display);
    // The stacking list comes first because the plain client list does not follow the stacking
    // order. A missing or empty list leads on to the next source.
    for (const char* listName : {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"}) {
        const Atom list = XInternAtom(display, listName, True);
        if (list == None)
            continue;
        PropertyData data;
        unsigned long count = 0;
        if (!ReadProperty(display, root, list, XA_WINDOW, 32, &data, &count) || count == 0)
            continue;
        // Xlib hands out 32-bit items as longs, which take 8 bytes each on 64-bit Linux, so the
        // buffer must not be read as uint32_t.
        const auto* ids = reinterpret_cast<const unsigned long*>(data.data);
        std::vector<Window> windows(ids, ids + count);
        // The stacking list runs from bottom to top: A, B, C becomes C, B, A.
        std::reverse(windows.begin(), windows.end());
        return windows;
    }
    // Without a usable list from a window manager the root's direct children are taken; XQueryTree
    // gives them bottom first as well.
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> windows;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
        windows.assign(children, children + count);
        XFree(children);
    }
    std::reverse(windows.begin(), windows.end());
    return windows;
}

} // namespace

std::vector<TopLevelWindow> TopLevelWindows(const std::string& displayName)
{
    std::vector<TopLevelWindow> result;
    DisplayPtr display(x11::OpenDisplay(displayName));
    if (!display)
        return result;
    for (Window id : TopLevelIds(display.get())) {
        // A window may vanish while it is read; it is then left out.
        x11::ErrorTrap trap(display.get());
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display.get(), id, &attributes))
            continue;
        TopLevelWindow window;
        window.handle = id;
        // Unmapped windows stay in the list, marked as not visible.
        window.visible = attributes.map_state == IsViewable;
        window.title = WindowTitle(display.get(), id);
        // Checked last, so that an error while reading the title also drops the window.
        if (trap.ok())
            result.push_back(std::move(window));
    }
    return result;
}

bool WindowOuterSize(uintptr_t handle, int* width, int* height, const std::string& displayName)
{
    DisplayPtr display(x11::OpenDisplay(displayName));
    if (!display || handle == 0)
        return false;
    // Declared after the display, so it is destroyed while the connection is still open.
    x11::ErrorTrap trap(display.get());
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display.get(), handle, &attributes) || !trap.ok())
        return false;
    // Stays zero when the window has no frame extents, which leaves the plain window size. With 4,
    // 4, 30, 4 a window of 800 by 600 measures 808 by 634.
    long extents[4] = {};  // left, right, top, bottom
    PropertyData data;
    unsigned long count = 0;
    const Atom frame = XInternAtom(display.get(), "_NET_FRAME_EXTENTS", True);
    if (frame != None &&
        ReadProperty(display.get(), handle, frame, XA_CARDINAL, 32, &data, &count) && count == 4)
        std::copy_n(reinterpret_cast<const long*>(data.data), 4, extents);
    *width = attributes.width + static_cast<int>(extents[0] + extents[1]);
    *height = attributes.height + static_cast<int>(extents[2] + extents[3]);
    // The sizes are already written at this point, so callers must not use them when the result is
    // false.
    return trap.ok();
}

} // namespace lumacast::platform

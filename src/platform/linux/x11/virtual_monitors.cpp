/*
 * Keeps one list of simulated monitors for the whole process and turns the attached ones into
 * rectangles beside the real ones. Adding, removing, attaching and detaching change the list under
 * one mutex, and AttachedVirtualMonitors reads it under the same mutex. Positions are not stored:
 * they are worked out on each call from the real monitors passed in.
 */
#include "platform/linux/x11/virtual_monitors.h"

#include <algorithm>
#include <mutex>

namespace lumacast::platform::x11 {
namespace {

struct VirtualMonitor {
    int id;
    int width;
    int height;
    bool attached;
};

struct Layout {
    std::mutex mutex;
    std::vector<VirtualMonitor> monitors;
    int nextId = 1;
};

// Takes no lock itself, so callers hold the mutex while they use the list. The object is never
// deleted and so stays usable during static destruction.
Layout& State()
{
    static Layout* layout = new Layout;
    return *layout;
}

} // namespace

int AddVirtualMonitor(int width, int height)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    const int id = State().nextId++;
    State().monitors.push_back({id, width, height, true});
    return id;
}

void RemoveVirtualMonitor(int id)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    auto& m = State().monitors;
    m.erase(std::remove_if(m.begin(), m.end(), [&](const VirtualMonitor& v) { return v.id == id; }),
            m.end());
}

bool AttachVirtualMonitors()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    for (auto& v : State().monitors)
        v.attached = true;
    return !State().monitors.empty();
}

void DetachVirtualMonitors()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    for (auto& v : State().monitors)
        v.attached = false;
}

std::vector<Monitor> AttachedVirtualMonitors(const std::vector<Monitor>& real)
{
    // With a real monitor 1920 wide at 0, virtual ones 800 and 1024 wide start at x 1920 and 2720.
    int right = 0, top = 0;
    for (const Monitor& m : real) {
        right = std::max(right, m.rect.left + m.rect.width);
        if (m.primary)
            top = m.rect.top;
    }
    std::vector<Monitor> result;
    std::lock_guard<std::mutex> lock(State().mutex);
    for (const auto& v : State().monitors) {
        if (!v.attached)
            continue;
        result.push_back({{right, top, v.width, v.height}, false});
        right += v.width;
    }
    return result;
}

} // namespace lumacast::platform::x11

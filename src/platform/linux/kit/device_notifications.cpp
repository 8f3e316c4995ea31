/*
 * Keeps a list of device notification subscriptions, either for the arrival of an interface class
 * or for the removal of an open device. Both subscribe functions fill a Subscription and pass it
 * to Add, which numbers and stores it under the mutex; Unsubscribe takes it out by that number.
 * PresentDeviceInterfaces does not use the list but asks the installed IddCxDriver devices for
 * their status.
 */
#include "platform/device_notifications.h"

#include "platform/linux/kit/simulated_kit.h"

#include <algorithm>
#include <mutex>

namespace lumacast::platform {
namespace kit_sim {
namespace {

struct Notifications {
    std::mutex mutex;
    std::vector<Subscription> subscriptions;
    NotificationHandle next = 0x7000;
};

Notifications& State()
{
    static Notifications* notifications = new Notifications;
    return *notifications;
}

NotificationHandle Add(Subscription subscription)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // Handles count up from 0x7000 and are not reused, so a second Unsubscribe with the same one
    // fails.
    subscription.handle = State().next++;
    State().subscriptions.push_back(subscription);
    return subscription.handle;
}

} // namespace

// Returns a copy, so the caller can walk it while other threads subscribe or unsubscribe.
std::vector<Subscription> Subscriptions()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().subscriptions;
}

} // namespace kit_sim

NotificationHandle SubscribeInterfaceArrival(int64_t recipient, RecipientKind kind,
                                             const Guid& interfaceClass, uint32_t* error)
{
    kit_sim::Subscription s;
    s.recipient = recipient;
    s.kind = kind;
    s.arrival = true;
    s.interfaceClass = interfaceClass;
    if (error)
        *error = kDeviceSuccess;
    return kit_sim::Add(s);
}

NotificationHandle SubscribeDeviceRemoval(int64_t recipient, RecipientKind kind,
                                          DeviceHandle device, uint32_t* error)
{
    // Only the invalid value is refused; the handle is not looked up among the open devices.
    if (device == kInvalidDevice) {
        if (error)
            *error = kDeviceErrorInvalidHandle;
        return kNoNotification;
    }
    kit_sim::Subscription s;
    s.recipient = recipient;
    s.kind = kind;
    s.device = device;
    if (error)
        *error = kDeviceSuccess;
    return kit_sim::Add(s);
}

bool Unsubscribe(NotificationHandle notification, uint32_t* error)
{
    auto& state = kit_sim::State();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = std::find_if(state.subscriptions.begin(), state.subscriptions.end(),
                           [&](const kit_sim::Subscription& s) { return s.handle == notification; });
    if (it == state.subscriptions.end()) {
        if (error)
            *error = kDeviceErrorInvalidHandle;
        return false;
    }
    state.subscriptions.erase(it);
    if (error)
        *error = kDeviceSuccess;
    return true;
}

std::vector<DeviceNodeStatus> PresentDeviceInterfaces(const Guid& interfaceClass)
{
    std::vector<DeviceNodeStatus> nodes;
    if (interfaceClass != kit::kIndirectDisplayInterfaceClass)
        return nodes;
    // IddCxDrivers has released its lock by the time NodeStatus is called, and the shared pointers
    // keep the drivers alive.
    for (const auto& driver : kit_sim::IddCxDrivers())
        nodes.push_back(driver->NodeStatus());
    return nodes;
}

} // namespace lumacast::platform

#pragma once
// Device arrival and removal notices, in place of RegisterDeviceNotification
// and the device set-up enumeration: a recipient (a window or a service)
// subscribes to arrivals of a device-interface class or to the removal of an
// open device, and later receives notices with the records below.
//
// On Linux the devices are those of the simulated driver kit; it records the
// subscriptions, and its notices are delivered by whoever owns the
// recipient (see linux/kit/simulated_kit.h).

#include "platform/device_io.h"
#include "platform/guid.h"

#include <cstdint>
#include <vector>

namespace lumacast::platform {

// Notice types.
constexpr uint32_t kDeviceArrival = 0x8000;
constexpr uint32_t kDeviceQueryRemove = 0x8001;
constexpr uint32_t kDeviceQueryRemoveFailed = 0x8002;
constexpr uint32_t kDeviceRemovePending = 0x8003;
constexpr uint32_t kDeviceRemoveComplete = 0x8004;

// Kinds of notice record.
constexpr uint32_t kNoticeDeviceInterface = 5;
constexpr uint32_t kNoticeDeviceHandle = 6;

struct DeviceNoticeHeader {
    uint32_t size;
    uint32_t kind;
    uint32_t reserved;
};

struct DeviceInterfaceNotice {
    DeviceNoticeHeader header;
    Guid interfaceClass;
    char name[1];  // the interface's path, zero-terminated
};

struct DeviceHandleNotice {
    DeviceNoticeHeader header;
    DeviceHandle handle;
    uint64_t notification;
};

using NotificationHandle = int64_t;
constexpr NotificationHandle kNoNotification = 0;

// Recipient kinds.
enum class RecipientKind { Window, Service };

NotificationHandle SubscribeInterfaceArrival(int64_t recipient, RecipientKind kind,
                                             const Guid& interfaceClass, uint32_t* error);
NotificationHandle SubscribeDeviceRemoval(int64_t recipient, RecipientKind kind,
                                          DeviceHandle device, uint32_t* error);
bool Unsubscribe(NotificationHandle notification, uint32_t* error);

// Property types of a device node property.
constexpr uint32_t kPropertyTypeUint32 = 7;
constexpr uint32_t kDeviceNodeStarted = 0x8;

struct DeviceNodeStatus {
    uint32_t propertyType = kPropertyTypeUint32;
    uint32_t status = 0;  // device-node status bits
};

// The present interfaces of a class: the status property of each one's node.
std::vector<DeviceNodeStatus> PresentDeviceInterfaces(const Guid& interfaceClass);

} // namespace lumacast::platform

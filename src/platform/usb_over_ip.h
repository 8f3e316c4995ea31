#pragma once
// The USB-over-IP client library: makes the USB devices attached to a
// receiver appear as local devices. One object prepares one connection to
// the receiver's USB server.
//
// Linux has no such library here. Only a test that installs the scriptable
// simulation (see linux/usbip/simulated_usb_over_ip.h) gets a library that
// answers its calls; otherwise the library is absent: UsbOverIpLibraryPresent
// says so and every call of an object fails.

#include <memory>

namespace lumacast::platform {

// Called by the library on a thread of its own; the result is ignored by
// the library but must be 0.
using UsbEventCallback = int (*)(void* window, int eventCode);

// Event code with which the library reports that the receiver's USB server
// went away.
constexpr int kUsbEventServerGone = 17;

// Whether the library (and its driver) is there to be used.
bool UsbOverIpLibraryPresent();

class CClientDeviceControl {
public:
    CClientDeviceControl();
    ~CClientDeviceControl();
    CClientDeviceControl(const CClientDeviceControl&) = delete;
    CClientDeviceControl& operator=(const CClientDeviceControl&) = delete;

    // -1 on failure.
    int Init(const char* address, void* window, UsbEventCallback callback, bool flag);
    int GetDeviceAttachCount();
    bool CanDeviceAttach();
    // Negative on failure.
    int DoBind();
    int AttachAllDevice();
    int DetachAllDevice();
    bool Terminate();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lumacast::platform

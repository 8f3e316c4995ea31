#pragma once
// The older extended-display path's control of the kernel hook driver: its
// control device and the adapter query, plug and unplug calls. Its
// diagnostics reach the program's log through a bridge.

#include "platform/device_io.h"
#include "platform/virtual_display_kit.h"

#include <cstdint>
#include <string>

// Level masks the control passes to the bridge (which does not filter).
constexpr uint32_t DNS_LOG_TRACE = 0x4000000;
constexpr uint32_t DNS_LOG_ERROR = 0x10000;

// "DNS [pid:tid]:" and the message, as one program log line at level 0.
void DNSLog(uint32_t mask, const char* format, ...) __attribute__((format(printf, 2, 3)));

class DNSDeviceBase {
public:
    DNSDeviceBase() = default;
    virtual ~DNSDeviceBase();
    DNSDeviceBase(const DNSDeviceBase&) = delete;
    DNSDeviceBase& operator=(const DNSDeviceBase&) = delete;

    // False when already open or when the device cannot be opened.
    bool Create(const std::string& path);
    bool IsOpen() const { return handle_ != lumacast::platform::kInvalidDevice; }
    const std::string& Path() const { return path_; }

protected:
    lumacast::platform::DeviceHandle handle_ = lumacast::platform::kInvalidDevice;
    std::string path_;
};

class DNSDeviceControl : public DNSDeviceBase {
public:
    static constexpr const char* kDevicePath = "\\\\.\\d3EDOHookCtrlKotab";

    bool IoctlDesktopDuplicationAdapterIsActive(uint32_t adapterIndex, bool* active);
    // Already plugged counts as success and sets *alreadyPlugged.
    bool IoctlMonitorPlug(lumacast::platform::kit::MonitorDescription* description, uint32_t size,
                          bool* alreadyPlugged);
    bool IoctlMonitorUnplug(uint32_t adapterIndex, uint32_t monitorIndex);
};

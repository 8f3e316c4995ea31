#pragma once
// An open control device of a virtual-display driver.

#include "platform/device_io.h"

#include <cstdint>
#include <string>

class ALDeviceBase {
public:
    ALDeviceBase() = default;
    virtual ~ALDeviceBase();
    ALDeviceBase(const ALDeviceBase&) = delete;
    ALDeviceBase& operator=(const ALDeviceBase&) = delete;

    // Refused when already open.
    virtual bool Create(const std::string& path);
    // Closes the device; false when it was not open or would not close.
    bool Close();

    bool IsOpen() const { return handle_ != lumacast::platform::kInvalidDevice; }
    lumacast::platform::DeviceHandle Handle() const { return handle_; }
    const std::string& Path() const { return path_; }
    // "Open.", "Closed.", the system's text for the last open error, or "Open error!".
    const std::string& Status() const { return status_; }

protected:
    // One synchronous request; the driver's error number, 0 on success.
    uint32_t Ioctl(const char* name, uint32_t code, const void* input, uint32_t inputSize,
                   void* output, uint32_t outputSize, uint32_t* returned = nullptr) const;
    bool Open(const std::string& path);

private:
    lumacast::platform::DeviceHandle handle_ = lumacast::platform::kInvalidDevice;
    std::string path_;
    std::string status_ = "Closed.";
};

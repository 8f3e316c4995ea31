#pragma once
// Control devices of drivers, in place of CreateFile on a device path,
// DeviceIoControl and CloseHandle. Errors are the driver kit's own numbers
// (the Windows error numbers its drivers answer with).
//
// No driver of this kind exists on Linux: a path is served by a simulated
// driver installed in the process (see linux/kit/simulated_kit.h); an
// unknown path fails with kDeviceErrorFileNotFound.

#include <cstdint>
#include <string>

namespace lumacast::platform {

using DeviceHandle = int64_t;
constexpr DeviceHandle kInvalidDevice = -1;

constexpr uint32_t kDeviceSuccess = 0;
constexpr uint32_t kDeviceErrorInvalidFunction = 1;
constexpr uint32_t kDeviceErrorFileNotFound = 2;
constexpr uint32_t kDeviceErrorAccessDenied = 5;
constexpr uint32_t kDeviceErrorInvalidHandle = 6;
constexpr uint32_t kDeviceErrorGenFailure = 31;
constexpr uint32_t kDeviceErrorNotSupported = 50;
constexpr uint32_t kDeviceErrorInvalidParameter = 87;
constexpr uint32_t kDeviceErrorInsufficientBuffer = 122;
constexpr uint32_t kDeviceErrorAlreadyExists = 183;
constexpr uint32_t kDeviceErrorNotConnected = 1167;

// kInvalidDevice on failure, with the reason in *error.
DeviceHandle OpenDevice(const std::string& path, uint32_t* error);
bool CloseDevice(DeviceHandle device, uint32_t* error);

// One synchronous request. The output buffer is the driver's to read and
// write (direct output); *returned says how many bytes the driver wrote.
bool DeviceIoControl(DeviceHandle device, uint32_t code, const void* input, uint32_t inputSize,
                     void* output, uint32_t outputSize, uint32_t* returned, uint32_t* error);

} // namespace lumacast::platform

/*
 * Owns one driver device handle from opening to closing and sends control requests through it,
 * logging them and returning the error number. The handle doubles as the state: kInvalidDevice
 * means closed. Ioctl uses whatever handle is held, so a successful Open has to come first.
 */
#include "capture/virtual_display/al_device_base.h"

#include "capture/virtual_display/al_debug_log.h"

#include "platform/system_error.h"

namespace platform = lumacast::platform;

ALDeviceBase::~ALDeviceBase()
{
    if (IsOpen())
        platform::CloseDevice(handle_, nullptr);
}

bool ALDeviceBase::Open(const std::string& path)
{
    // Overwriting a live handle would lose the value needed to close it. A refused call leaves
    // path and status as they were.
    if (IsOpen())
        return false;
    uint32_t error = 0;
    handle_ = platform::OpenDevice(path, &error);
    if (!IsOpen()) {
        ALDebugPrint(AL_LOG_ERROR, "ALDeviceBase::Create CreateFile failed! %s GetLastErrorReturned: %d\n",
                     path.c_str(), static_cast<int>(error));
        // An error without a system text yields an empty string, hence the fixed fallback. path_
        // keeps the last path that did open.
        const std::string message = platform::systemMessageForWindowsNumber(static_cast<int>(error));
        status_ = message.empty() ? "Open error!" : message;
        return false;
    }
    path_ = path;
    status_ = "Open.";
    return true;
}

bool ALDeviceBase::Create(const std::string& path) { return Open(path); }

bool ALDeviceBase::Close()
{
    if (!IsOpen()) {
        ALDebugPrint(AL_LOG_ERROR, "ALDeviceBase::Destroy error already closed!\n");
        return false;
    }
    uint32_t error = 0;
    const bool closed = platform::CloseDevice(handle_, &error);
    if (!closed)
        ALDebugPrint(AL_LOG_ERROR, "ALDeviceBase::Destroy CloseHandle failed! GetLastErrorReturned: %d\n",
                     static_cast<int>(error));
    // Dropped even after a failed close, so the destructor doesn't close it a second time and Open
    // works again.
    handle_ = platform::kInvalidDevice;
    status_ = "Closed.";
    return closed;
}

uint32_t ALDeviceBase::Ioctl(const char* name, uint32_t code, const void* input, uint32_t inputSize,
                             void* output, uint32_t outputSize, uint32_t* returned) const
{
    ALDebugPrint(AL_LOG_CALL, "%s DeviceIoControl 0x%X\n", name, code);
    uint32_t written = 0, error = 0;
    platform::DeviceIoControl(handle_, code, input, inputSize, output, outputSize, &written, &error);
    if (returned)
        *returned = written;
    // "Already exists" is not logged, because the plug calls count it as success, but the caller
    // still receives it.
    if (error != platform::kDeviceSuccess && error != platform::kDeviceErrorAlreadyExists)
        ALDebugPrint(AL_LOG_ERROR, "%s DeviceIoControl failed! GetLastErrorReturned: %d\n", name,
                     static_cast<int>(error));
    return error;
}

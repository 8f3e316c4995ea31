/*
 * Sends requests to the extended-desktop driver through one device handle. Create has to succeed
 * before a request is made, and the destructor closes the handle. Each request logs what it is
 * about to ask, makes one DeviceIoControl call and turns the outcome into a bool, logging the
 * driver's error number when it fails. DNSLog carries these lines to the program's log.
 */
#include "capture/services/dns_device_control.h"

#include "foundation/applog/ic_logger_model.h"

#include "platform/thread_services.h"

#include <cstdarg>
#include <cstdio>

namespace platform = lumacast::platform;
namespace kit = lumacast::platform::kit;

// The prefix is written first and the message is formatted right behind it in the same buffer;
// vsnprintf cuts a message that is too long for the rest. Ids are padded to four digits, so
// process 42 and thread 7 give "DNS [0042:0007]:".
void DNSLog(uint32_t, const char* format, ...)
{
    char text[4096];
    const int prefix = std::snprintf(text, sizeof text, "DNS [%04d:%04d]:",
                                     static_cast<int>(platform::currentProcessId()),
                                     static_cast<int>(platform::currentThreadId()));
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + prefix, sizeof text - static_cast<size_t>(prefix), format, args);
    va_end(args);
    ICLoggerModel::mpInstance()->mpLog(
        0, QString("Extended display driver: %1").arg(QString::fromUtf8(text)));
}

DNSDeviceBase::~DNSDeviceBase()
{
    // The object owns the handle; copying is deleted in the class, so no second object closes it
    // again.
    if (IsOpen())
        platform::CloseDevice(handle_, nullptr);
}

bool DNSDeviceBase::Create(const std::string& path)
{
    if (IsOpen())
        return false;
    uint32_t error = 0;
    handle_ = platform::OpenDevice(path, &error);
    if (!IsOpen()) {
        DNSLog(DNS_LOG_ERROR, "cannot open the extended-desktop driver %s (error %d)\n",
               path.c_str(), static_cast<int>(error));
        return false;
    }
    // Set only after a successful open, so a failed attempt does not change the path.
    path_ = path;
    return true;
}

bool DNSDeviceControl::IoctlDesktopDuplicationAdapterIsActive(uint32_t adapterIndex, bool* active)
{
    DNSLog(DNS_LOG_TRACE, "asking whether display adapter %d is active\n",
           static_cast<int>(adapterIndex));
    uint32_t answer = 0, returned = 0, error = 0;
    // An answer shorter than the whole integer counts as a failure even if the call itself
    // succeeded. *active is left untouched on failure.
    if (!platform::DeviceIoControl(handle_, kit::kIoctlHookDriverAdapterIsActive, &adapterIndex,
                                   sizeof adapterIndex, &answer, sizeof answer, &returned, &error) ||
        returned < sizeof answer) {
        DNSLog(DNS_LOG_ERROR,
               "the driver did not answer whether the display adapter is active (error %d)\n",
               static_cast<int>(error));
        return false;
    }
    *active = answer != 0;
    return true;
}

bool DNSDeviceControl::IoctlMonitorPlug(kit::MonitorDescription* description, uint32_t size,
                                        bool* alreadyPlugged)
{
    DNSLog(DNS_LOG_TRACE, "plugging in monitor %d\n",
           static_cast<int>(description->monitorIndex));
    uint32_t returned = 0, error = 0;
    // The description travels in the output buffer argument, with no input buffer. The call's own
    // result is not used, because a monitor that is already plugged has to pass; the error code
    // decides below.
    platform::DeviceIoControl(handle_, kit::kIoctlMonitorPlug, nullptr, 0, description, size,
                              &returned, &error);
    // Written on failure too, where it becomes false unless the monitor was already there. Callers
    // that do not care pass null.
    if (alreadyPlugged)
        *alreadyPlugged = error == platform::kDeviceErrorAlreadyExists;
    if (error != platform::kDeviceSuccess && error != platform::kDeviceErrorAlreadyExists) {
        DNSLog(DNS_LOG_ERROR, "the driver did not plug in the monitor (error %d)\n",
               static_cast<int>(error));
        return false;
    }
    return true;
}

bool DNSDeviceControl::IoctlMonitorUnplug(uint32_t adapterIndex, uint32_t monitorIndex)
{
    DNSLog(DNS_LOG_TRACE, "unplugging monitor %d\n",
           static_cast<int>(monitorIndex));
    kit::MonitorIndexes indexes{adapterIndex, monitorIndex, 0};
    uint32_t returned = 0, error = 0;
    // Here the call's result decides, so unlike plugging there is no error code that still counts
    // as success.
    if (!platform::DeviceIoControl(handle_, kit::kIoctlMonitorUnplug, nullptr, 0, &indexes,
                                   sizeof indexes, &returned, &error)) {
        DNSLog(DNS_LOG_ERROR,
               "the driver did not unplug the monitor (error %d)\n",
               static_cast<int>(error));
        return false;
    }
    return true;
}

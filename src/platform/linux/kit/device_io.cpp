/*
 * Simulates devices in memory: one installed under a path can be opened, sent control requests and
 * closed. OpenDevice finds the device by path and enters it in byHandle under a new number;
 * DeviceIoControl looks that number up and passes the request to Handle, which runs Control and
 * records what went in and out. One mutex guards both tables and is released before a device is
 * called, so a slow request does not hold up work on other devices.
 */
#include "platform/device_io.h"

#include "platform/linux/kit/simulated_kit.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>

namespace lumacast::platform {
namespace kit_sim {
namespace {

struct Devices {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<SimulatedDevice>> byPath;  // lower case
    std::unordered_map<DeviceHandle, std::shared_ptr<SimulatedDevice>> byHandle;
    DeviceHandle nextHandle = 0x1000;
};

Devices& State()
{
    // Allocated once and never destroyed, so the tables can still be used while other static
    // objects are torn down at exit.
    static Devices* devices = new Devices;
    return *devices;
}

// Device names compare without regard to case.
std::string Key(std::string path)
{
    std::transform(path.begin(), path.end(), path.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return path;
}

// The returned pointer shares ownership, so the device outlives a request in progress even when
// another thread closes its handle.
std::shared_ptr<SimulatedDevice> ByHandle(DeviceHandle handle)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    auto it = State().byHandle.find(handle);
    return it == State().byHandle.end() ? nullptr : it->second;
}

} // namespace

// A path already present gets the new device, while open handles keep the old one alive through
// byHandle.
void Install(const std::string& path, std::shared_ptr<SimulatedDevice> device)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().byPath[Key(path)] = std::move(device);
}

// Only the name goes: open handles still reach the device until they are closed.
void Remove(const std::string& path)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().byPath.erase(Key(path));
}

std::vector<std::shared_ptr<IddCxDriver>> IddCxDrivers()
{
    std::vector<std::shared_ptr<IddCxDriver>> drivers;
    std::lock_guard<std::mutex> lock(State().mutex);
    for (const auto& [path, device] : State().byPath)
        if (auto idd = std::dynamic_pointer_cast<IddCxDriver>(device))
            drivers.push_back(idd);
    return drivers;
}

// The returned pointer must not be null. An injected failure skips Control, so the output stays
// untouched and the reply is recorded as empty.
uint32_t SimulatedDevice::Handle(uint32_t code, const void* input, uint32_t inputSize,
                                 void* output, uint32_t outputSize, uint32_t* returned)
{
    Request request;
    request.code = code;
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    if (in && inputSize)
        request.input.assign(in, in + inputSize);
    // Saved before Control runs, as that may overwrite the buffer.
    if (out && outputSize)
        request.outputOnEntry.assign(out, out + outputSize);
    *returned = 0;
    uint32_t error = kDeviceSuccess;
    {
        std::lock_guard<std::mutex> lock(recordMutex_);
        auto it = failures_.find(code);
        if (it != failures_.end() && it->second.second > 0) {
            error = it->second.first;
            if (--it->second.second == 0)
                failures_.erase(it);
        }
    }
    if (error == kDeviceSuccess) {
        // Requests to one device run one at a time. recordMutex_ is free meanwhile, so the record
        // can be read during a long Control.
        std::lock_guard<std::mutex> lock(mutex_);
        error = Control(code, in, in ? inputSize : 0, out, out ? outputSize : 0, returned);
    }
    // Should Control report more bytes than fit, no more than outputSize are read back.
    if (out && *returned)
        request.reply.assign(out, out + std::min(*returned, outputSize));
    request.error = error;
    std::lock_guard<std::mutex> lock(recordMutex_);
    requests_.push_back(std::move(request));
    return error;
}

void SimulatedDevice::Opened()
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    ++openHandles_;
}

void SimulatedDevice::Closed()
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    --openHandles_;
}

int SimulatedDevice::openHandles() const
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    return openHandles_;
}

std::vector<SimulatedDevice::Request> SimulatedDevice::Requests() const
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    return requests_;
}

std::vector<SimulatedDevice::Request> SimulatedDevice::RequestsWith(uint32_t code) const
{
    std::vector<Request> matching;
    for (Request& r : Requests())
        if (r.code == code)
            matching.push_back(std::move(r));
    return matching;
}

void SimulatedDevice::ClearRequests()
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    requests_.clear();
}

// After FailNext(code, 5, 2) the next two requests with that code return 5 and the third reaches
// Control. A new call replaces the old setting, and a count of 0 cancels it.
void SimulatedDevice::FailNext(uint32_t code, uint32_t error, int count)
{
    std::lock_guard<std::mutex> lock(recordMutex_);
    failures_[code] = {error, count};
}

} // namespace kit_sim

DeviceHandle OpenDevice(const std::string& path, uint32_t* error)
{
    auto& s = kit_sim::State();
    std::shared_ptr<kit_sim::SimulatedDevice> device;
    DeviceHandle handle = kInvalidDevice;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.byPath.find(kit_sim::Key(path));
        if (it == s.byPath.end()) {
            if (error)
                *error = kDeviceErrorFileNotFound;
            return kInvalidDevice;
        }
        device = it->second;
        // Handles count up from 0x1000 and are not reused, so a closed handle stays invalid.
        handle = s.nextHandle++;
        s.byHandle[handle] = device;
    }
    device->Opened();
    if (error)
        *error = kDeviceSuccess;
    return handle;
}

bool CloseDevice(DeviceHandle device, uint32_t* error)
{
    auto& s = kit_sim::State();
    std::shared_ptr<kit_sim::SimulatedDevice> closed;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.byHandle.find(device);
        if (it != s.byHandle.end()) {
            // Moved out so that, if this was the last reference, the device is destroyed after the
            // lock is released.
            closed = std::move(it->second);
            s.byHandle.erase(it);
        }
    }
    if (!closed) {
        if (error)
            *error = kDeviceErrorInvalidHandle;
        return false;
    }
    closed->Closed();
    if (error)
        *error = kDeviceSuccess;
    return true;
}

bool DeviceIoControl(DeviceHandle device, uint32_t code, const void* input, uint32_t inputSize,
                     void* output, uint32_t outputSize, uint32_t* returned, uint32_t* error)
{
    uint32_t written = 0;
    uint32_t result = kDeviceErrorInvalidHandle;
    if (auto target = kit_sim::ByHandle(device))
        result = target->Handle(code, input, inputSize, output, outputSize, &written);
    if (returned)
        *returned = written;
    if (error)
        *error = result;
    return result == kDeviceSuccess;
}

} // namespace lumacast::platform

#pragma once
// The simulated virtual-display driver kit: the hook driver and the
// indirect-display driver behind their control-device paths, answering every
// control code with the request and reply layouts of virtual_display_kit.h
// (error numbers included), with events as eventfds, shared areas as memory
// files mapped into the process, and shared textures as memory files handed
// over as handles. Tests install drivers, act as the driver side (monitor
// events, dirty rectangles, pointer moves, swap chains, frames) and look at
// what the process asked for.

#include "platform/device_io.h"
#include "platform/device_notifications.h"
#include "platform/gpu_device.h"
#include "platform/sync_objects.h"
#include "platform/virtual_display_kit.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumacast::platform::kit_sim {

// A device served in this process.
class SimulatedDevice {
public:
    struct Request {
        uint32_t code = 0;
        std::vector<uint8_t> input;
        std::vector<uint8_t> outputOnEntry;  // the output buffer as the request arrived
        std::vector<uint8_t> reply;          // the bytes the driver wrote back
        uint32_t error = 0;
    };

    virtual ~SimulatedDevice() = default;

    // What device_io calls: records the request, applies scripted failures,
    // then lets the driver answer.
    uint32_t Handle(uint32_t code, const void* input, uint32_t inputSize, void* output,
                    uint32_t outputSize, uint32_t* returned);
    void Opened();
    void Closed();

    int openHandles() const;
    std::vector<Request> Requests() const;
    std::vector<Request> RequestsWith(uint32_t code) const;
    void ClearRequests();
    // The next `count` requests with this code fail with `error` and change nothing.
    void FailNext(uint32_t code, uint32_t error, int count = 1);

protected:
    virtual uint32_t Control(uint32_t code, const uint8_t* input, uint32_t inputSize,
                             uint8_t* output, uint32_t outputSize, uint32_t* returned) = 0;
    mutable std::mutex mutex_;  // the driver's state

private:
    mutable std::mutex recordMutex_;
    std::vector<Request> requests_;
    std::map<uint32_t, std::pair<uint32_t, int>> failures_;
    int openHandles_ = 0;
};

void Install(const std::string& path, std::shared_ptr<SimulatedDevice> device);
void Remove(const std::string& path);

// A memory file mapped once for the driver and, while the process has it,
// a second time at the address the process is given.
class SharedArea {
public:
    explicit SharedArea(size_t size);
    ~SharedArea();
    SharedArea(const SharedArea&) = delete;
    SharedArea& operator=(const SharedArea&) = delete;
    bool valid() const { return driver_ != nullptr; }
    size_t size() const { return size_; }
    uint8_t* driver() const { return driver_; }
    // Maps (once) and returns the process's address; 0 on failure.
    uint64_t MapForProcess();
    bool UnmapForProcess();
    uint64_t processAddress() const { return reinterpret_cast<uint64_t>(process_); }

private:
    int fd_ = -1;
    size_t size_ = 0;
    uint8_t* driver_ = nullptr;
    uint8_t* process_ = nullptr;
};

class HookDriver : public SimulatedDevice {
public:
    struct Options {
        std::vector<bool> activeAdapters{true};  // beyond the list, the query fails
        uint32_t pointerWord = 1;
        uint32_t aero = 1;
        uint32_t monitorEventRingCount = 16;
        uint32_t dirtyRingCount = 8;
        uint32_t descriptor2 = 32;
        uint32_t descriptor3 = 0;
    };
    HookDriver();
    explicit HookDriver(Options options);
    ~HookDriver() override;

    // What the process asked for.
    bool Plugged(uint32_t adapter, uint32_t monitor) const;
    kit::MonitorDescription Description(uint32_t adapter, uint32_t monitor) const;
    std::vector<uint8_t> Edid(uint32_t adapter, uint32_t monitor) const;
    bool Subscribed(uint32_t adapter, uint32_t monitor) const;
    bool Mapped(uint32_t adapter, uint32_t monitor) const;
    int OutstandingZeroCopies() const;
    // Plugs a monitor as if an earlier run had left it plugged.
    void PlugBehindTheProcess(uint32_t adapter, uint32_t monitor, uint32_t width, uint32_t height);

    // The driver's side; false when the monitor has no subscription or no
    // frame buffer, or when a ring is full (which sets the dirty ring's
    // overflow flag).
    bool PushMonitorEvent(uint32_t adapter, uint32_t monitor, uint32_t type, uint32_t value1,
                          uint32_t value2);
    bool PushDirtyRect(uint32_t adapter, uint32_t monitor, uint32_t flags, int32_t left, int32_t top,
                       int32_t right, int32_t bottom);
    bool SignalFrameBufferChanged(uint32_t adapter, uint32_t monitor);
    bool FillFrameBuffer(uint32_t adapter, uint32_t monitor, uint32_t bgra);
    bool MovePointer(uint32_t adapter, uint32_t monitor, int32_t x, int32_t y, bool visible);
    bool ChangePointerShape(uint32_t adapter, uint32_t monitor, uint32_t width, uint32_t height);
    // Pixel address and pitch the process was last given for the frame buffer.
    uint64_t ProcessFrameBufferAddress(uint32_t adapter, uint32_t monitor) const;

protected:
    uint32_t Control(uint32_t code, const uint8_t* input, uint32_t inputSize, uint8_t* output,
                     uint32_t outputSize, uint32_t* returned) override;

private:
    struct Monitor;
    Monitor* Find(uint32_t adapter, uint32_t monitor) const;
    Monitor& Get(uint32_t adapter, uint32_t monitor);
    bool PlugLocked(const kit::MonitorDescription& description, bool* existed);

    Options options_;
    std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<Monitor>> monitors_;
    uint64_t nextZeroCopy_ = 0x5A0000;
};

class IddCxDriver : public SimulatedDevice {
public:
    struct Options {
        uint32_t replyWord = 0x1D1D0001;
        uint64_t replyValue = 0x1122334455667788ull;
        uint32_t descriptor2 = 32;
        uint32_t descriptor3 = 0;
        // Plugging asks for the process's registration first, as the driver
        // duplicates its handles into that process.
        bool requireProcess = true;
    };
    IddCxDriver();
    explicit IddCxDriver(Options options);
    ~IddCxDriver() override;

    bool Plugged(uint32_t monitor) const;
    kit::MonitorDescription Description(uint32_t monitor) const;
    bool Subscribed(uint32_t monitor) const;
    bool Persisted(uint32_t monitor) const;
    uint32_t ProcessId() const;
    int PersistenceClears() const;
    // Shared textures handed out and not yet closed by the process.
    int OpenSharedTextures() const;
    // Device node status reported for the driver's interface.
    void SetNodeStatus(uint32_t propertyType, uint32_t status);
    DeviceNodeStatus NodeStatus() const;

    // The driver's side.
    bool AssignSwapChain(uint32_t monitor, GpuLuid adapter, uint32_t width, uint32_t height);
    bool UnassignSwapChain(uint32_t monitor);
    // A new frame filled with one colour; it replaces a frame not yet acquired.
    bool PresentFrame(uint32_t monitor, int32_t left, int32_t top, int32_t right, int32_t bottom,
                      uint32_t bgra);

protected:
    uint32_t Control(uint32_t code, const uint8_t* input, uint32_t inputSize, uint8_t* output,
                     uint32_t outputSize, uint32_t* returned) override;

private:
    struct Monitor;
    Monitor* Find(uint32_t monitor) const;

    Options options_;
    uint32_t processId_ = 0;
    int persistenceClears_ = 0;
    DeviceNodeStatus nodeStatus_{kPropertyTypeUint32, kDeviceNodeStarted};
    std::map<uint32_t, std::unique_ptr<Monitor>> monitors_;
};

std::shared_ptr<HookDriver> InstallHookDriver(const std::string& path,
                                              HookDriver::Options options = {});
std::shared_ptr<IddCxDriver> InstallIddCxDriver(const std::string& path,
                                                IddCxDriver::Options options = {});
// Installed indirect-display drivers, for the device-interface enumeration.
std::vector<std::shared_ptr<IddCxDriver>> IddCxDrivers();

// Graphics adapters (by default one, LUID 0xC0DE:0).
void SetGpuAdapters(const std::vector<GpuAdapterDescription>& adapters);
void ResetGpuAdapters();
// The next device creation fails with this result (0: none fails).
void FailGpuDeviceCreation(uint32_t result);
// A shared texture of one colour, as a driver hands it out.
uint32_t CreateSharedTexture(int width, int height, uint32_t bgra);
int OpenSharedTextureCount();

struct Subscription {
    NotificationHandle handle = kNoNotification;
    int64_t recipient = 0;
    RecipientKind kind = RecipientKind::Window;
    bool arrival = false;
    Guid interfaceClass;
    DeviceHandle device = kInvalidDevice;
};
std::vector<Subscription> Subscriptions();

} // namespace lumacast::platform::kit_sim

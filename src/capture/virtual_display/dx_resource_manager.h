#pragma once
// The graphics side of an indirect-display monitor: one device on the
// adapter the driver renders with, and three CPU-readable staging slots the
// swap-chain worker copies the driver's frames into.

#include "capture/virtual_display/iv3ddk_api.h"

#include "platform/gpu_device.h"

#include <array>
#include <memory>
#include <mutex>

struct ALStagingSlot {
    int width = 0;
    int height = 0;
    uint32_t rowPitch = 0;      // of the last mapping
    uint32_t sharedHandle = 0;  // the driver's texture being copied
    ALRect dirty;
    std::unique_ptr<lumacast::platform::GpuStagingTexture> texture;
    const uint8_t* data = nullptr;  // while mapped
};

class DXDevice {
public:
    // The device on the adapter with this LUID.
    bool Initialize(const lumacast::platform::GpuLuid& adapter);
    void Release() { device_.reset(); }
    lumacast::platform::GpuDevice* get() const { return device_.get(); }

private:
    std::unique_ptr<lumacast::platform::GpuDevice> device_;
};

class DXResourceManager {
public:
    static constexpr int kSlots = 3;

    bool Initialize(const lumacast::platform::GpuLuid& adapter);
    bool CreateResourceInSystemMemory(ALStagingSlot& slot, int width, int height);
    // Copies the driver's shared texture into the slot's staging texture.
    uint32_t CopyFromSharedResource(ALStagingSlot& slot);
    bool ResourceMap(ALStagingSlot& slot);
    bool ResourceUnmap(ALStagingSlot& slot);
    void Release();

    std::array<ALStagingSlot, kSlots>& slots() { return slots_; }

private:
    // Calls from both threads go through one device, one at a time, as
    // with the device context's multithread protection.
    std::mutex deviceLock_;
    DXDevice device_;
    std::array<ALStagingSlot, kSlots> slots_;
};

/*
 * Opens a graphics device on the adapter with a given LUID and uses it to create, fill, map and
 * unmap staging textures. Each DXResourceManager method here holds deviceLock_ for its whole body,
 * so no two of them use the device or a slot's texture at once. Initialize has to succeed before a
 * slot can be created, a slot needs its texture before it can be copied into or mapped, and
 * unmapping needs a successful mapping first.
 */
#include "capture/virtual_display/dx_resource_manager.h"

#include "capture/virtual_display/al_debug_log.h"

namespace platform = lumacast::platform;

bool DXDevice::Initialize(const platform::GpuLuid& adapter)
{
    // The old device goes first, so after a failure get() returns null and the manager's methods
    // can tell that there is no device.
    device_.reset();
    bool found = false;
    // The loop ends at the matching LUID or at kGpuNotFound, which marks the end of the list;
    // another error stops the search even if a later adapter would have matched.
    for (uint32_t index = 0;; ++index) {
        platform::GpuAdapterDescription description;
        const uint32_t result = platform::EnumerateGpuAdapter(index, &description);
        if (result == platform::kGpuNotFound)
            break;
        if (result != platform::kGpuOk) {
            ALDebugPrint(AL_LOG_ERROR, "DXDevice::Initialize GetDesc1 failed! 0x%x\n", result);
            return false;
        }
        if (description.luid == adapter) {
            found = true;
            break;
        }
    }
    if (!found) {
        ALDebugPrint(AL_LOG_ERROR, "DXDevice::Initialize Adapter not found!");
        return false;
    }
    const uint32_t result = platform::CreateGpuDevice(adapter, &device_);
    if (result != platform::kGpuOk) {
        ALDebugPrint(AL_LOG_ERROR, " DXDevice::Initialize D3D11CreateDevice failed! 0x%x", result);
        device_.reset();
        return false;
    }
    return true;
}

bool DXResourceManager::Initialize(const platform::GpuLuid& adapter)
{
    std::lock_guard<std::mutex> lock(deviceLock_);
    if (!device_.Initialize(adapter)) {
        ALDebugPrint(AL_LOG_ERROR, "DXResourceManager::Initialize m_DXDevice.Initialize failed!\n");
        return false;
    }
    return true;
}

bool DXResourceManager::CreateResourceInSystemMemory(ALStagingSlot& slot, int width, int height)
{
    std::lock_guard<std::mutex> lock(deviceLock_);
    // Resetting the whole slot frees its old texture and clears the mapping, handle and dirty
    // region; without a device it keeps the new size but no texture.
    slot = ALStagingSlot{};
    slot.width = width;
    slot.height = height;
    if (!device_.get()) {
        ALDebugPrint(AL_LOG_ERROR, "DXResourceManager::CreateResourceInSystemMemory m_DXDevice.Device1Query failed!\n");
        return false;
    }
    const uint32_t result = device_.get()->CreateStagingTexture(width, height, &slot.texture);
    if (result != platform::kGpuOk) {
        ALDebugPrint(AL_LOG_ERROR, "DXResourceManager::CreateResourceInSystemMemory CreateTexture2D failed! 0x%x\n",
                     result);
        return false;
    }
    return true;
}

// The caller must have set slot.sharedHandle beforehand. A missing device or texture is returned
// as kGpuInvalidArgument without a log line.
uint32_t DXResourceManager::CopyFromSharedResource(ALStagingSlot& slot)
{
    std::lock_guard<std::mutex> lock(deviceLock_);
    if (!device_.get() || !slot.texture)
        return platform::kGpuInvalidArgument;
    return device_.get()->CopySharedTexture(slot.sharedHandle, slot.texture.get());
}

bool DXResourceManager::ResourceMap(ALStagingSlot& slot)
{
    std::lock_guard<std::mutex> lock(deviceLock_);
    if (!slot.texture) {
        ALDebugPrint(AL_LOG_ERROR, "DXResourceManager::ResourceMap failed! Invalid parameters\n");
        return false;
    }
    const uint32_t result = slot.texture->Map(&slot.data, &slot.rowPitch);
    if (result != platform::kGpuOk) {
        ALDebugPrint(AL_LOG_ERROR, "DXResourceManager::ResourceMap Map failed! 0x%x\n", result);
        // A null data pointer means "not mapped"; ResourceUnmap relies on it to refuse a slot
        // whose mapping failed.
        slot.data = nullptr;
        slot.rowPitch = 0;
        return false;
    }
    return true;
}

bool DXResourceManager::ResourceUnmap(ALStagingSlot& slot)
{
    std::lock_guard<std::mutex> lock(deviceLock_);
    if (!slot.texture || !slot.data) {
        ALDebugPrint(AL_LOG_ERROR, "DXResourceManager::ResourceUnmap failed! Invalid parameters\n");
        return false;
    }
    slot.texture->Unmap();
    slot.data = nullptr;
    slot.rowPitch = 0;
    return true;
}

void DXResourceManager::Release()
{
    std::lock_guard<std::mutex> lock(deviceLock_);
    // The textures are freed before the device they were created from.
    for (ALStagingSlot& slot : slots_)
        slot = ALStagingSlot{};
    device_.Release();
}

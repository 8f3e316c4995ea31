#pragma once
// The graphics adapters and the few Direct3D 11 services a frame copy needs:
// adapters by LUID, CPU-readable staging textures of 32-bit B, G, R, A
// pixels, and copying a texture that a driver shared through a handle.
//
// There is no such driver on Linux: the adapters and the shared textures are
// those of the simulated driver kit (see linux/kit/simulated_kit.h); a shared
// texture is a memory file handed over as a handle, and a copy is a memcpy.

#include <cstdint>
#include <memory>
#include <string>

namespace lumacast::platform {

constexpr uint32_t kGpuOk = 0;
constexpr uint32_t kGpuNotFound = 0x887A0002;      // no adapter at that index
constexpr uint32_t kGpuFail = 0x80004005;
constexpr uint32_t kGpuInvalidArgument = 0x80070057;
constexpr uint32_t kGpuOutOfMemory = 0x8007000E;

struct GpuLuid {
    uint32_t low = 0;
    int32_t high = 0;
    bool operator==(const GpuLuid& o) const { return low == o.low && high == o.high; }
};

struct GpuAdapterDescription {
    std::string description;
    GpuLuid luid;
};

// kGpuNotFound past the last adapter.
uint32_t EnumerateGpuAdapter(uint32_t index, GpuAdapterDescription* description);

class GpuStagingTexture {
public:
    virtual ~GpuStagingTexture() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Mapped for reading: the pixels and the bytes per row.
    virtual uint32_t Map(const uint8_t** data, uint32_t* rowPitch) = 0;
    virtual void Unmap() = 0;
};

class GpuDevice {
public:
    virtual ~GpuDevice() = default;
    virtual uint32_t CreateStagingTexture(int width, int height,
                                          std::unique_ptr<GpuStagingTexture>* texture) = 0;
    // Copies the whole first subresource of the shared texture into the
    // staging texture at (0, 0); the part that does not fit is left out.
    // The shared handle stays open (the caller closes it).
    virtual uint32_t CopySharedTexture(uint32_t sharedHandle, GpuStagingTexture* target) = 0;
};

// A device on the adapter with that LUID.
uint32_t CreateGpuDevice(const GpuLuid& adapter, std::unique_ptr<GpuDevice>* device);

// Closes a handle a driver handed out (a shared texture).
void CloseSharedHandle(uint32_t sharedHandle);

} // namespace lumacast::platform

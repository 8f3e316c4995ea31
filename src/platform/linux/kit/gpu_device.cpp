/*
 * Simulates display adapters and GPU textures in ordinary memory. CreateSharedTexture makes a
 * memory file of a header and pixels and uses its descriptor as the shared handle; a device from
 * CreateGpuDevice copies such a texture into a staging texture, which the caller then maps to
 * read. The Gpu state, behind one mutex, holds the adapter list, a failure to inject and the
 * header of each open texture. A texture stays in that table until CloseSharedHandle is called for
 * it.
 */
#include "platform/gpu_device.h"

#include "platform/linux/kit/simulated_kit.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lumacast::platform {
namespace kit_sim {
namespace {

constexpr uint32_t kTextureMagic = 0x5845544C;  // "LTEX"

struct TextureHeader {
    uint32_t magic;
    uint32_t width;
    uint32_t height;
    uint32_t pitch;
};

struct Gpu {
    std::mutex mutex;
    std::vector<GpuAdapterDescription> adapters;
    uint32_t failNextDevice = 0;
    std::unordered_map<uint32_t, TextureHeader> textures;  // by handle (the memory file)
};

std::vector<GpuAdapterDescription> DefaultAdapters()
{
    return {{"Simulated display adapter", {0xC0DE, 0}}};
}

Gpu& State()
{
    static Gpu* gpu = [] {
        auto* g = new Gpu;
        g->adapters = DefaultAdapters();
        return g;
    }();
    return *gpu;
}

} // namespace

void SetGpuAdapters(const std::vector<GpuAdapterDescription>& adapters)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().adapters = adapters;
}

// Also cancels an injected failure, which SetGpuAdapters does not, and leaves open textures alone.
void ResetGpuAdapters()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().adapters = DefaultAdapters();
    State().failNextDevice = 0;
}

// The failure hits one CreateGpuDevice call; a result of 0 cancels a pending one.
void FailGpuDeviceCreation(uint32_t result)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().failNextDevice = result;
}

uint32_t CreateSharedTexture(int width, int height, uint32_t bgra)
{
    if (width <= 0 || height <= 0)
        return 0;
    const TextureHeader header{kTextureMagic, static_cast<uint32_t>(width),
                               static_cast<uint32_t>(height), static_cast<uint32_t>(width) * 4};
    // A 2 by 2 texture has a pitch of 8 and takes 16 + 8 * 2 = 32 bytes.
    const size_t size = sizeof header + static_cast<size_t>(header.pitch) * header.height;
    const int fd = memfd_create("lumacast-shared-texture", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    // A new memory file is empty, and touching a mapping past its end would raise SIGBUS, so the
    // file is sized first. A failed resize takes the same way out as a failed mapping.
    void* view = ftruncate(fd, static_cast<off_t>(size)) == 0
                     ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
    if (view == MAP_FAILED) {
        close(fd);
        return 0;
    }
    std::memcpy(view, &header, sizeof header);
    auto* pixels = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(view) + sizeof header);
    std::fill(pixels, pixels + static_cast<size_t>(width) * height, bgra);
    munmap(view, size);
    // Entered only once the pixels are filled; from here on CopySharedTexture accepts the handle.
    std::lock_guard<std::mutex> lock(State().mutex);
    State().textures[static_cast<uint32_t>(fd)] = header;
    return static_cast<uint32_t>(fd);
}

int OpenSharedTextureCount()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return static_cast<int>(State().textures.size());
}

} // namespace kit_sim

namespace {

class StagingTexture : public GpuStagingTexture {
public:
    StagingTexture(int width, int height)
        : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 4)
    {
    }
    int width() const override { return width_; }
    int height() const override { return height_; }
    // One mapping at a time: a second Map fails until Unmap. Rows are packed, so the pitch is the
    // width times 4.
    uint32_t Map(const uint8_t** data, uint32_t* rowPitch) override
    {
        if (mapped_)
            return kGpuFail;
        mapped_ = true;
        *data = pixels_.data();
        *rowPitch = static_cast<uint32_t>(width_) * 4;
        return kGpuOk;
    }
    void Unmap() override { mapped_ = false; }
    uint8_t* pixels() { return pixels_.data(); }

private:
    int width_;
    int height_;
    std::vector<uint8_t> pixels_;
    bool mapped_ = false;
};

class SimulatedGpuDevice : public GpuDevice {
public:
    uint32_t CreateStagingTexture(int width, int height,
                                  std::unique_ptr<GpuStagingTexture>* texture) override
    {
        // At the limit of 16384 by 16384 the pixels take 1 GiB.
        if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
            return kGpuInvalidArgument;
        *texture = std::make_unique<StagingTexture>(width, height);
        return kGpuOk;
    }

    uint32_t CopySharedTexture(uint32_t sharedHandle, GpuStagingTexture* target) override
    {
        // Null when target is null or another kind of staging texture; the check below refuses
        // both.
        auto* staging = dynamic_cast<StagingTexture*>(target);
        kit_sim::TextureHeader header{};
        {
            auto& gpu = kit_sim::State();
            std::lock_guard<std::mutex> lock(gpu.mutex);
            auto it = gpu.textures.find(sharedHandle);
            if (it == gpu.textures.end() || !staging)
                return kGpuInvalidArgument;
            header = it->second;
        }
        const size_t size = sizeof header + static_cast<size_t>(header.pitch) * header.height;
        void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, static_cast<int>(sharedHandle), 0);
        if (view == MAP_FAILED)
            return kGpuFail;
        const auto* source = static_cast<const uint8_t*>(view) + sizeof header;
        // Copies the area both textures have, from the top left and without scaling. From 1920 by
        // 1080 to 1280 by 720 that is 720 rows of 5120 bytes, stepping 7680 in the source and 5120
        // in the target. A larger target keeps its old pixels outside that area.
        const int rows = std::min<int>(static_cast<int>(header.height), staging->height());
        const size_t bytes =
            static_cast<size_t>(std::min<int>(static_cast<int>(header.width), staging->width())) * 4;
        for (int y = 0; y < rows; ++y)
            std::memcpy(staging->pixels() + static_cast<size_t>(y) * staging->width() * 4,
                        source + static_cast<size_t>(y) * header.pitch, bytes);
        munmap(view, size);
        return kGpuOk;
    }
};

} // namespace

uint32_t EnumerateGpuAdapter(uint32_t index, GpuAdapterDescription* description)
{
    auto& gpu = kit_sim::State();
    std::lock_guard<std::mutex> lock(gpu.mutex);
    if (index >= gpu.adapters.size())
        return kGpuNotFound;
    *description = gpu.adapters[index];
    return kGpuOk;
}

uint32_t CreateGpuDevice(const GpuLuid& adapter, std::unique_ptr<GpuDevice>* device)
{
    auto& gpu = kit_sim::State();
    std::lock_guard<std::mutex> lock(gpu.mutex);
    // Taken before the adapter is checked, so an injected failure is returned even for an unknown
    // adapter, and only once.
    if (const uint32_t failure = std::exchange(gpu.failNextDevice, 0))
        return failure;
    if (std::none_of(gpu.adapters.begin(), gpu.adapters.end(),
                     [&](const GpuAdapterDescription& a) { return a.luid == adapter; }))
        return kGpuInvalidArgument;
    *device = std::make_unique<SimulatedGpuDevice>();
    return kGpuOk;
}

void CloseSharedHandle(uint32_t sharedHandle)
{
    auto& gpu = kit_sim::State();
    std::lock_guard<std::mutex> lock(gpu.mutex);
    // Only a number still in the table is closed, so closing twice does not hit an unrelated file
    // that has since got the same descriptor.
    if (gpu.textures.erase(sharedHandle))
        close(static_cast<int>(sharedHandle));
}

} // namespace lumacast::platform

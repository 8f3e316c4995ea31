/*
 * Backs one anonymous memory file with two separate mappings, a driver view and a process view, so
 * that bytes written through one appear in the other.
 */
#include "platform/linux/kit/simulated_kit.h"

#include <sys/mman.h>
#include <unistd.h>

namespace lumacast::platform::kit_sim {

SharedArea::SharedArea(size_t size) : size_(size)
{
    fd_ = memfd_create("lumacast-kit-area", MFD_CLOEXEC);
    // Leaving early skips the driver view, and the destructor still closes fd_ if it was opened.
    if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(size)) != 0)
        return;
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (view != MAP_FAILED)
        driver_ = static_cast<uint8_t*>(view);
}

SharedArea::~SharedArea()
{
    UnmapForProcess();
    if (driver_)
        munmap(driver_, size_);
    if (fd_ >= 0)
        close(fd_);
}

uint64_t SharedArea::MapForProcess()
{
    // A repeated call adds no mapping and returns the existing view's address.
    if (!process_ && driver_) {
        void* view = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (view != MAP_FAILED)
            process_ = static_cast<uint8_t*>(view);
    }
    return processAddress();
}

bool SharedArea::UnmapForProcess()
{
    if (!process_)
        return false;
    munmap(process_, size_);
    process_ = nullptr;
    return true;
}

} // namespace lumacast::platform::kit_sim

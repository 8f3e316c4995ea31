// The indirect-display driver as this process sees it through its control
// device.

#include "platform/linux/kit/simulated_kit.h"
#include "platform/linux/x11/virtual_monitors.h"

#include <cstring>
#include <deque>
#include <optional>

namespace lumacast::platform::kit_sim {
namespace {

using namespace kit;

// Limits each side of a plug request, as zero does from below. AssignSwapChain applies only the
// lower limit.
constexpr uint32_t kMaxSide = 8192;

uint32_t ReadWord(const uint8_t* bytes) { return ReadLayout<uint32_t>(bytes); }

void Release(SyncHandle& handle)
{
    if (handle != kNoSyncHandle)
        CloseSyncHandle(handle);
    handle = kNoSyncHandle;
}

} // namespace

// Exists from plug to unplug, as unplugging erases it from the map. Within that time a swap chain
// is assigned first, then the process subscribes to frames, and only then can frames be presented
// and acquired.
struct IddCxDriver::Monitor {
    bool plugged = false;
    MonitorDescription description{};
    bool persisted = false;
    int layoutMonitor = 0;  // the monitor it adds to the desktop
    // The driver's own references; the process gets duplicates.
    SyncHandle swapChainEvent = kNoSyncHandle;
    SyncHandle newFrameEvent = kNoSyncHandle;
    // Events wait here in order until the process fetches them, one per request.
    std::deque<IddSwapChainEvent> swapChainEvents;
    bool assigned = false;
    GpuLuid luid;
    uint32_t width = 0;
    uint32_t height = 0;
    bool subscribed = false;
    struct Frame {
        int32_t left, top, right, bottom;
        uint32_t bgra;
    };
    // Holds just the newest frame not yet acquired. It is empty after an acquire and whenever
    // nobody is subscribed.
    std::optional<Frame> pending;

    void Unsubscribe()
    {
        subscribed = false;
        pending.reset();
        Release(newFrameEvent);
    }
    // This is the whole unplug: erasing the entry closes the driver's handles and removes the
    // monitor from the desktop. Duplicates already given to the process are not closed here.
    ~Monitor()
    {
        Unsubscribe();
        Release(swapChainEvent);
        if (layoutMonitor)
            x11::RemoveVirtualMonitor(layoutMonitor);
    }
};

IddCxDriver::IddCxDriver() : IddCxDriver(Options{}) {}
IddCxDriver::IddCxDriver(Options options) : options_(options) {}
IddCxDriver::~IddCxDriver() = default;

IddCxDriver::Monitor* IddCxDriver::Find(uint32_t monitor) const
{
    auto it = monitors_.find(monitor);
    return it == monitors_.end() ? nullptr : it->second.get();
}

// Works in two stages. Requests that need no existing monitor are handled first, then the rest
// look one up by the first word of the input.
uint32_t IddCxDriver::Control(uint32_t code, const uint8_t* input, uint32_t inputSize,
                              uint8_t* output, uint32_t outputSize, uint32_t* returned)
{
    // Comes before the size check because this request needs no input.
    if (code == kIoctlMonitorPersistenceSettingClear) {
        ++persistenceClears_;
        return kDeviceSuccess;
    }
    // Everything below reads at least one 32-bit word from the input.
    if (inputSize < 4)
        return kDeviceErrorInsufficientBuffer;
    switch (code) {
    case kPrivateIoctlProcessApplicationHandleSet:
        processId_ = ReadWord(input);
        return kDeviceSuccess;
    case kIoctlMonitorPlug: {
        if (inputSize < sizeof(MonitorDescription) || outputSize < sizeof(IddPlugReply))
            return kDeviceErrorInsufficientBuffer;
        // With this option set, the process must have registered a nonzero id before it can plug.
        if (options_.requireProcess && processId_ == 0)
            return kDeviceErrorAccessDenied;
        MonitorDescription d;
        std::memcpy(&d, input, sizeof d);
        if (d.width == 0 || d.height == 0 || d.width > kMaxSide || d.height > kMaxSide)
            return kDeviceErrorInvalidParameter;
        auto& slot = monitors_[d.monitorIndex];
        if (!slot)
            slot = std::make_unique<Monitor>();
        const bool existed = slot->plugged;
        // A repeated plug keeps the first description, event and desktop monitor, and ignores a
        // new size.
        if (!existed) {
            slot->description = d;
            slot->plugged = true;
            slot->swapChainEvent = CreateEventHandle(true, false);
            slot->layoutMonitor = x11::AddVirtualMonitor(static_cast<int>(d.width),
                                                         static_cast<int>(d.height));
        }
        // Plugging again cancels an earlier persist request.
        slot->persisted = false;
        // Each plug request, even a repeated one, gives the process a further duplicate of the
        // same event, so closing it leaves the driver's own handle open.
        const SyncHandle forProcess = DuplicateSyncHandle(slot->swapChainEvent);
        WriteLayout(output, IddPlugReply{options_.replyWord, options_.replyValue, 0,
                                         static_cast<uint32_t>(forProcess), 0});
        *returned = sizeof(IddPlugReply);
        // The reply is filled in either way, so a caller that gets kDeviceErrorAlreadyExists still
        // has a usable event handle.
        return existed ? kDeviceErrorAlreadyExists : kDeviceSuccess;
    }
    default:
        break;
    }
    Monitor* m = Find(ReadWord(input));
    switch (code) {
    case kIoctlMonitorUnplug:
        if (!m || !m->plugged)
            return kDeviceErrorNotConnected;
        // Destroys the Monitor, so m must not be used after this.
        monitors_.erase(ReadWord(input));
        return kDeviceSuccess;
    case kIoctlMonitorPersistOnUnplug:
        if (!m || !m->plugged)
            return kDeviceErrorNotConnected;
        m->persisted = true;
        return kDeviceSuccess;
    case kIoctlMonitorFrameBufferEventsSubscribe: {
        if (outputSize < sizeof(IddFrameBufferEventsReply))
            return kDeviceErrorInsufficientBuffer;
        // Frame events need an assigned swap chain, because the reply takes its width and height
        // from it.
        if (!m || !m->plugged || !m->assigned)
            return kDeviceErrorNotConnected;
        if (m->subscribed)
            return kDeviceErrorAlreadyExists;
        m->newFrameEvent = CreateEventHandle(false, false);
        m->subscribed = true;
        const SyncHandle forProcess = DuplicateSyncHandle(m->newFrameEvent);
        WriteLayout(output, IddFrameBufferEventsReply{m->width, m->height, options_.descriptor2,
                                                      options_.descriptor3,
                                                      static_cast<uint32_t>(forProcess), 0});
        *returned = sizeof(IddFrameBufferEventsReply);
        return kDeviceSuccess;
    }
    case kIoctlMonitorSwapchainEventsRetrieve: {
        if (outputSize < sizeof(IddSwapChainEvent))
            return kDeviceErrorInsufficientBuffer;
        if (!m || !m->plugged)
            return kDeviceErrorNotConnected;
        IddSwapChainEvent event{};
        // An empty queue is not an error: the request succeeds with a default event.
        if (!m->swapChainEvents.empty()) {
            event = m->swapChainEvents.front();
            m->swapChainEvents.pop_front();
        }
        WriteLayout(output, event);
        *returned = sizeof event;
        return kDeviceSuccess;
    }
    case kIoctlMonitorFrameBufferDirectXAcquire: {
        if (outputSize < sizeof(IddAcquireReply))
            return kDeviceErrorInsufficientBuffer;
        if (!m || !m->subscribed)
            return kDeviceErrorNotConnected;
        // Success without a reply leaves *returned unwritten, which is how this case differs from
        // a delivered frame.
        if (!m->pending)
            return kDeviceSuccess;  // nothing returned: no new frame
        const Monitor::Frame frame = *m->pending;
        // The frame is taken before the texture is made, so if that fails the frame is gone and
        // the next acquire finds nothing.
        m->pending.reset();
        // A new texture is made for each acquired frame at the full swap chain size; the changed
        // rectangle travels only in the reply.
        const uint32_t texture = CreateSharedTexture(static_cast<int>(m->width),
                                                     static_cast<int>(m->height), frame.bgra);
        if (!texture)
            return kDeviceErrorGenFailure;
        WriteLayout(output,
                    IddAcquireReply{texture, 0, frame.left, frame.top, frame.right, frame.bottom});
        *returned = sizeof(IddAcquireReply);
        return kDeviceSuccess;
    }
    default:
        return kDeviceErrorInvalidFunction;
    }
}

bool IddCxDriver::Plugged(uint32_t monitor) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Monitor* m = Find(monitor);
    return m && m->plugged;
}

kit::MonitorDescription IddCxDriver::Description(uint32_t monitor) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Monitor* m = Find(monitor);
    return m ? m->description : kit::MonitorDescription{};
}

bool IddCxDriver::Subscribed(uint32_t monitor) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Monitor* m = Find(monitor);
    return m && m->subscribed;
}

bool IddCxDriver::Persisted(uint32_t monitor) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Monitor* m = Find(monitor);
    return m && m->persisted;
}

uint32_t IddCxDriver::ProcessId() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return processId_;
}

int IddCxDriver::PersistenceClears() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return persistenceClears_;
}

// Needs no lock, since the count does not come from this object's state.
int IddCxDriver::OpenSharedTextures() const { return OpenSharedTextureCount(); }

// Stores what NodeStatus will report; plugged monitors and requests are not affected.
void IddCxDriver::SetNodeStatus(uint32_t propertyType, uint32_t status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    nodeStatus_ = {propertyType, status};
}

DeviceNodeStatus IddCxDriver::NodeStatus() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return nodeStatus_;
}

// Can be called again while assigned. The new size then replaces the old one and a further event
// is queued, but an existing frame subscription stays.
bool IddCxDriver::AssignSwapChain(uint32_t monitor, GpuLuid adapter, uint32_t width,
                                  uint32_t height)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Monitor* m = Find(monitor);
    if (!m || !m->plugged || width == 0 || height == 0)
        return false;
    m->assigned = true;
    m->luid = adapter;
    m->width = width;
    m->height = height;
    // Queued before the event is set, so that a process woken by it finds the entry.
    m->swapChainEvents.push_back(
        {kSwapChainAssigned, 1, adapter.low, static_cast<uint32_t>(adapter.high)});
    return SetEventHandle(m->swapChainEvent);
}

bool IddCxDriver::UnassignSwapChain(uint32_t monitor)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Monitor* m = Find(monitor);
    if (!m || !m->assigned)
        return false;
    // The luid is kept, so the event below can name the adapter the swap chain was on.
    m->assigned = false;
    // Drops a frame not yet acquired and the driver's frame event. The process has to subscribe
    // again after the next assignment.
    m->Unsubscribe();
    m->swapChainEvents.push_back(
        {kSwapChainUnassigned, 1, m->luid.low, static_cast<uint32_t>(m->luid.high)});
    return SetEventHandle(m->swapChainEvent);
}

bool IddCxDriver::PresentFrame(uint32_t monitor, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, uint32_t bgra)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Monitor* m = Find(monitor);
    if (!m || !m->subscribed)
        return false;
    // Replaces a frame the process has not acquired. After two presents in a row, one acquire
    // returns the second, with only its rectangle, and the next returns nothing.
    m->pending = Monitor::Frame{left, top, right, bottom, bgra};
    return SetEventHandle(m->newFrameEvent);
}

// Returns the same object that is installed at the path, so the caller can drive swap chains and
// frames from the other side.
std::shared_ptr<IddCxDriver> InstallIddCxDriver(const std::string& path,
                                                IddCxDriver::Options options)
{
    auto driver = std::make_shared<IddCxDriver>(options);
    Install(path, driver);
    return driver;
}

} // namespace lumacast::platform::kit_sim

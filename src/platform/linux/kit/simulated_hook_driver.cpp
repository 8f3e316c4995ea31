// The kernel hook driver as this process sees it through its control device.

#include "platform/linux/kit/simulated_kit.h"
#include "platform/linux/x11/virtual_monitors.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace lumacast::platform::kit_sim {
namespace {

using namespace kit;

// With both sides capped at 8192, a row takes at most 32768 bytes and a frame buffer 256 MiB, so
// the 32-bit row offsets in FillFrameBuffer cannot wrap.
constexpr uint32_t kMaxSide = 8192;

// The driver keeps its own reference on every event the process hands it.
SyncHandle Reference(int64_t handle) { return DuplicateSyncHandle(handle); }

// Resets the handle after closing it, so the teardown methods below can run twice, or on a monitor
// that never had the handle.
void Release(SyncHandle& handle)
{
    if (handle != kNoSyncHandle)
        CloseSyncHandle(handle);
    handle = kNoSyncHandle;
}

} // namespace

// Holds two lifetimes that do not depend on each other: the plug, with its buffers and mapping,
// and the event subscription. Either can start or end while the other stays, which is why Unplug
// leaves the subscription and the EDID alone.
struct HookDriver::Monitor {
    uint32_t adapter = 0;
    uint32_t monitor = 0;
    bool plugged = false;
    MonitorDescription description{};
    std::vector<uint8_t> edid;
    int layoutMonitor = 0;  // the monitor it adds to the desktop

    bool subscribed = false;
    SyncHandle monitorEvent = kNoSyncHandle;
    SyncHandle pointerPositionEvent = kNoSyncHandle;
    SyncHandle pointerShapeEvent = kNoSyncHandle;
    std::unique_ptr<SharedArea> eventRing;

    // Bytes from one row to the next in frameBuffer and zeroCopy, including the padding after the
    // last pixel.
    uint32_t pitch = 0;
    std::unique_ptr<SharedArea> frameBuffer;
    std::unique_ptr<SharedArea> dirtyRing;
    std::unique_ptr<SharedArea> pointerArea;
    std::unique_ptr<SharedArea> zeroCopy;
    bool mapped = false;
    SyncHandle frameBufferChanged = kNoSyncHandle;
    // Values handed out by zero-copy updates and not yet given back. They are only bookkeeping, as
    // all of them refer to the single zeroCopy area.
    std::set<uint64_t> zeroCopies;

    void Unsubscribe()
    {
        subscribed = false;
        eventRing.reset();
        Release(monitorEvent);
        Release(pointerPositionEvent);
        Release(pointerShapeEvent);
    }
    // Takes away the process's views but keeps the areas and their contents, so the driver can go
    // on drawing and a later map request shows the same buffers. The zeroCopy view is not touched
    // here and lasts until Unplug.
    void Unmap()
    {
        mapped = false;
        for (SharedArea* area : {frameBuffer.get(), dirtyRing.get(), pointerArea.get()})
            if (area)
                area->UnmapForProcess();
        Release(frameBufferChanged);
    }
    // Also serves as the cleanup for a plug that failed halfway, so each step has to cope with
    // areas that were never made and with a layoutMonitor of 0.
    void Unplug()
    {
        // Has to come before the resets below, since it reaches the areas through their pointers
        // and also releases the frame buffer event.
        Unmap();
        if (layoutMonitor)
            x11::RemoveVirtualMonitor(layoutMonitor);
        layoutMonitor = 0;
        plugged = false;
        frameBuffer.reset();
        dirtyRing.reset();
        pointerArea.reset();
        zeroCopy.reset();
        zeroCopies.clear();
    }
    ~Monitor()
    {
        Unplug();
        Unsubscribe();
    }
};

HookDriver::HookDriver() : HookDriver(Options{}) {}
HookDriver::HookDriver(Options options) : options_(std::move(options)) {}
// Defaulted here because the map owns Monitor objects through unique_ptr, and destroying them
// needs the complete Monitor type defined above.
HookDriver::~HookDriver() = default;

// The pointer belongs to monitors_. A result that is not null does not mean plugged, because
// entries outlive an unplug and can exist before the first plug.
HookDriver::Monitor* HookDriver::Find(uint32_t adapter, uint32_t monitor) const
{
    auto it = monitors_.find({adapter, monitor});
    return it == monitors_.end() ? nullptr : it->second.get();
}

// Creates the entry on first use, which lets an EDID or a subscription arrive before the monitor
// is plugged.
HookDriver::Monitor& HookDriver::Get(uint32_t adapter, uint32_t monitor)
{
    auto& slot = monitors_[{adapter, monitor}];
    if (!slot) {
        slot = std::make_unique<Monitor>();
        slot->adapter = adapter;
        slot->monitor = monitor;
    }
    return *slot;
}

// Shared by the plug request and PlugBehindTheProcess. For a monitor that is already plugged it
// succeeds with *existed set and keeps the old description and buffers, even if the new size
// differs. It takes no lock itself.
bool HookDriver::PlugLocked(const MonitorDescription& description, bool* existed)
{
    Monitor& m = Get(description.adapterIndex, description.monitorIndex);
    *existed = m.plugged;
    if (m.plugged)
        return true;
    m.description = description;
    // Rounds the row up to a multiple of 256 bytes. A width of 1366 needs 5464 bytes and gets
    // 5632, while 1920 needs 7680, already a multiple, and stays at 7680.
    m.pitch = (description.width * 4 + 255) / 256 * 256;
    m.frameBuffer = std::make_unique<SharedArea>(static_cast<size_t>(m.pitch) * description.height);
    // Must match the frame buffer in size, because an update copies the whole buffer across in one
    // go.
    m.zeroCopy = std::make_unique<SharedArea>(m.frameBuffer->size());
    m.dirtyRing = std::make_unique<SharedArea>(sizeof(DirtyRingHeader) +
                                               options_.dirtyRingCount * sizeof(DirtyRingElement));
    m.pointerArea = std::make_unique<SharedArea>(kPointerAreaSize);
    if (!m.frameBuffer->valid() || !m.zeroCopy->valid() || !m.dirtyRing->valid() ||
        !m.pointerArea->valid()) {
        // Drops whichever areas were created. The desktop has no monitor to remove yet, as that is
        // added only once all the areas are valid.
        m.Unplug();
        return false;
    }
    auto* ring = reinterpret_cast<DirtyRingHeader*>(m.dirtyRing->driver());
    // The reader and PushDirtyRect wrap their indexes at this count, so it is set before the
    // monitor becomes plugged. The other header fields start at zero because a new memory file is
    // zero-filled.
    ring->count = options_.dirtyRingCount;
    m.plugged = true;
    m.layoutMonitor = x11::AddVirtualMonitor(static_cast<int>(description.width),
                                             static_cast<int>(description.height));
    return true;
}

// Plugs a monitor without a request from the process and without the adapter and size checks in
// Control. If the process then asks for the same monitor, it gets kDeviceErrorAlreadyExists.
void HookDriver::PlugBehindTheProcess(uint32_t adapter, uint32_t monitor, uint32_t width,
                                      uint32_t height)
{
    std::lock_guard<std::mutex> lock(mutex_);
    MonitorDescription d{adapter, monitor, 0, 0, 1, width, height, 21, 60};
    bool existed = false;
    PlugLocked(d, &existed);
}

// Answers one device request. Sizes are checked before any buffer is read, and *returned is
// written only on paths that fill or confirm output. Several requests carry their arguments in the
// output buffer, which then works in both directions.
uint32_t HookDriver::Control(uint32_t code, const uint8_t* input, uint32_t inputSize,
                             uint8_t* output, uint32_t outputSize, uint32_t* returned)
{
    switch (code) {
    case kIoctlHookDriverAdapterIsActive: {
        if (inputSize < 4 || outputSize < 4)
            return kDeviceErrorInsufficientBuffer;
        const uint32_t adapter = ReadLayout<uint32_t>(input);
        if (adapter >= options_.activeAdapters.size())
            return kDeviceErrorInvalidParameter;
        WriteLayout<uint32_t>(output, options_.activeAdapters[adapter] ? 1 : 0);
        *returned = 4;
        return kDeviceSuccess;
    }
    case kIoctlMonitorPlug: {
        if (outputSize < sizeof(MonitorDescription))
            return kDeviceErrorInsufficientBuffer;
        // The description comes from the output buffer, not from input, and is left there
        // unchanged as the reply.
        const auto d = ReadLayout<MonitorDescription>(output);
        // The range test on the adapter comes first so that the lookup in activeAdapters stays
        // within bounds.
        if (d.adapterIndex >= options_.activeAdapters.size() ||
            !options_.activeAdapters[d.adapterIndex] || d.width == 0 || d.height == 0 ||
            d.width > kMaxSide || d.height > kMaxSide)
            return kDeviceErrorInvalidParameter;
        bool existed = false;
        if (!PlugLocked(d, &existed))
            return kDeviceErrorGenFailure;
        if (existed)
            return kDeviceErrorAlreadyExists;
        *returned = sizeof d;
        return kDeviceSuccess;
    }
    case kIoctlMonitorUnplug: {
        if (outputSize < sizeof(MonitorIndexes))
            return kDeviceErrorInsufficientBuffer;
        const auto indexes = ReadLayout<MonitorIndexes>(output);
        Monitor* m = Find(indexes.adapterIndex, indexes.monitorIndex);
        if (!m || !m->plugged)
            return kDeviceErrorNotConnected;
        // The entry stays in the map, so the subscription, EDID and last description survive and a
        // later plug finds them again.
        m->Unplug();
        *returned = sizeof indexes;
        return kDeviceSuccess;
    }
    case kIoctlMonitorEdidSet: {
        if (outputSize < 8)
            return kDeviceErrorInsufficientBuffer;
        const auto adapter = ReadLayout<uint32_t>(output);
        const auto monitor = ReadLayout<uint32_t>(output + 4);
        // The first 8 bytes are the two indexes and the rest is the EDID, so 136 bytes store 128.
        // Exactly 8 bytes store an empty one. The monitor need not be plugged.
        Get(adapter, monitor).edid.assign(output + 8, output + outputSize);
        *returned = outputSize;
        return kDeviceSuccess;
    }
    case kIoctlMonitorEventsSubscribe: {
        if (inputSize < sizeof(EventsSubscribeRequest) ||
            (outputSize && outputSize < sizeof(EventsSubscribeReply)))
            return kDeviceErrorInsufficientBuffer;
        const auto r = ReadLayout<EventsSubscribeRequest>(input);
        // All three handles are checked before anything changes, so a bad one leaves an existing
        // subscription working.
        for (int64_t handle : {r.monitorEvent, r.pointerPositionEvent, r.pointerShapeEvent})
            if (!IsSyncHandle(handle))
                return kDeviceErrorInvalidHandle;
        Monitor& m = Get(r.adapterIndex, r.monitorIndex);
        // A new subscriber (a monitor left plugged by an earlier thread)
        // replaces the old one.
        m.Unsubscribe();
        m.eventRing = std::make_unique<SharedArea>(
            sizeof(MonitorEventRingHeader) +
            options_.monitorEventRingCount * sizeof(MonitorEventElement));
        // The old subscription is already gone here, so a failure leaves the monitor with none.
        // The handles are still unset, and only the ring has to be dropped.
        if (!m.eventRing->valid() || !m.eventRing->MapForProcess()) {
            m.eventRing.reset();
            return kDeviceErrorGenFailure;
        }
        auto* ring = reinterpret_cast<MonitorEventRingHeader*>(m.eventRing->driver());
        ring->count = options_.monitorEventRingCount;
        ring->elementSize = sizeof(MonitorEventElement);
        // Taken only after the ring is mapped, so the failure path above has no references to
        // close.
        m.monitorEvent = Reference(r.monitorEvent);
        m.pointerPositionEvent = Reference(r.pointerPositionEvent);
        m.pointerShapeEvent = Reference(r.pointerShapeEvent);
        m.subscribed = true;
        // The output is optional. Without it the subscription still takes effect, but the process
        // is not told the ring's address.
        if (outputSize) {
            WriteLayout(output, EventsSubscribeReply{options_.pointerWord, 0,
                                                     m.eventRing->processAddress()});
            *returned = sizeof(EventsSubscribeReply);
        }
        return kDeviceSuccess;
    }
    case kIoctlMonitorEventUnsubscribe: {
        if (inputSize < sizeof(EventsSubscribeRequest) ||
            (outputSize && outputSize < sizeof(EventsUnsubscribeReply)))
            return kDeviceErrorInsufficientBuffer;
        const auto r = ReadLayout<EventsSubscribeRequest>(input);
        Monitor* m = Find(r.adapterIndex, r.monitorIndex);
        if (!m || !m->subscribed)
            return kDeviceErrorNotConnected;
        if (outputSize) {
            const auto reply = ReadLayout<EventsUnsubscribeReply>(output);
            // When output is given, it must name the ring of the current subscription. An address
            // left from a replaced one is refused unless the new ring was mapped at the same
            // place.
            if (reply.monitorEventRing != m->eventRing->processAddress())
                return kDeviceErrorInvalidParameter;
        }
        m->Unsubscribe();
        return kDeviceSuccess;
    }
    case kIoctlMonitorFrameBufferMap: {
        if (inputSize < sizeof(FrameBufferMapRequest) || outputSize < sizeof(FrameBufferRecord))
            return kDeviceErrorInsufficientBuffer;
        const auto r = ReadLayout<FrameBufferMapRequest>(input);
        Monitor* m = Find(r.adapterIndex, r.monitorIndex);
        if (!m || !m->plugged)
            return kDeviceErrorNotConnected;
        if (!IsSyncHandle(r.frameBufferChangedEvent))
            return kDeviceErrorInvalidHandle;
        // One mapping at a time: the process has to unmap before it can map again.
        if (m->mapped)
            return kDeviceErrorAlreadyExists;
        FrameBufferRecord record{};
        record.width = m->description.width;
        record.height = m->description.height;
        record.descriptor2 = options_.descriptor2;
        record.descriptor3 = options_.descriptor3;
        record.rowPitch = m->pitch;
        record.pixels = m->frameBuffer->MapForProcess();
        record.dirtyRing = m->dirtyRing->MapForProcess();
        record.pointerArea = m->pointerArea->MapForProcess();
        record.aero = options_.aero;
        // If only some of the three views could be made, Unmap removes those, so the process never
        // keeps a partial mapping.
        if (!record.pixels || !record.dirtyRing || !record.pointerArea) {
            m->Unmap();
            return kDeviceErrorGenFailure;
        }
        m->frameBufferChanged = Reference(r.frameBufferChangedEvent);
        m->mapped = true;
        WriteLayout(output, record);
        *returned = sizeof record;
        return kDeviceSuccess;
    }
    case kIoctlMonitorFrameBufferUnmap: {
        if (inputSize < sizeof(FrameBufferMapRequest) || outputSize < sizeof(FrameBufferRecord))
            return kDeviceErrorInsufficientBuffer;
        const auto r = ReadLayout<FrameBufferMapRequest>(input);
        Monitor* m = Find(r.adapterIndex, r.monitorIndex);
        if (!m || !m->mapped)
            return kDeviceErrorNotConnected;
        // The caller proves which mapping it means by passing back the pixel address it was given.
        if (ReadLayout<FrameBufferRecord>(output).pixels != m->frameBuffer->processAddress())
            return kDeviceErrorInvalidParameter;
        m->Unmap();
        return kDeviceSuccess;
    }
    case kIoctlMonitorFrameBufferZeroCopyUpdate: {
        if (inputSize < sizeof(MonitorIndexes) ||
            (outputSize && outputSize < sizeof(ZeroCopyUpdateReply)))
            return kDeviceErrorInsufficientBuffer;
        const auto r = ReadLayout<MonitorIndexes>(input);
        Monitor* m = Find(r.adapterIndex, r.monitorIndex);
        if (!m || !m->mapped)
            return kDeviceErrorNotConnected;
        // Takes a snapshot, so later drawing in the frame buffer does not show in it. There is one
        // zeroCopy area per monitor, and each update overwrites the one before.
        std::memcpy(m->zeroCopy->driver(), m->frameBuffer->driver(), m->frameBuffer->size());
        // The counter is shared by all monitors, so two of them do not hand out the same value.
        const uint64_t value = nextZeroCopy_++;
        m->zeroCopies.insert(value);
        if (outputSize) {
            // MapForProcess maps on the first call and afterwards returns the same address. The
            // second-to-last word is the low byte of the value, so a value of 300 gives 44.
            WriteLayout(output, ZeroCopyUpdateReply{m->zeroCopy->MapForProcess(), m->pitch, 0,
                                                    value, static_cast<uint32_t>(value & 0xFF), 0});
            *returned = sizeof(ZeroCopyUpdateReply);
        }
        return kDeviceSuccess;
    }
    case kIoctlMonitorFrameBufferZeroCopyUnmap: {
        if (inputSize < sizeof(ZeroCopyUnmapRequest))
            return kDeviceErrorInsufficientBuffer;
        const auto r = ReadLayout<ZeroCopyUnmapRequest>(input);
        Monitor* m = Find(r.adapterIndex, r.monitorIndex);
        // erase returns how many entries it removed, so an unknown value, or one given back twice,
        // is an invalid parameter. This works after the frame buffer is unmapped, but not after an
        // unplug, which clears the set.
        if (!m || !m->zeroCopies.erase(r.zeroCopyValue))
            return kDeviceErrorInvalidParameter;
        return kDeviceSuccess;
    }
    default:
        return kDeviceErrorInvalidFunction;
    }
}

bool HookDriver::Plugged(uint32_t adapter, uint32_t monitor) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Monitor* m = Find(adapter, monitor);
    return m && m->plugged;
}

// Still returns the last description after an unplug. An unknown monitor gives a default one.
MonitorDescription HookDriver::Description(uint32_t adapter, uint32_t monitor) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Monitor* m = Find(adapter, monitor);
    return m ? m->description : MonitorDescription{};
}

std::vector<uint8_t> HookDriver::Edid(uint32_t adapter, uint32_t monitor) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Monitor* m = Find(adapter, monitor);
    return m ? m->edid : std::vector<uint8_t>{};
}

bool HookDriver::Subscribed(uint32_t adapter, uint32_t monitor) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Monitor* m = Find(adapter, monitor);
    return m && m->subscribed;
}

bool HookDriver::Mapped(uint32_t adapter, uint32_t monitor) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Monitor* m = Find(adapter, monitor);
    return m && m->mapped;
}

// Sums over all monitors. Unplugging one drops its share from the total, whether or not the
// process returned the values.
int HookDriver::OutstandingZeroCopies() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    size_t count = 0;
    for (const auto& [key, m] : monitors_)
        count += m->zeroCopies.size();
    return static_cast<int>(count);
}

uint64_t HookDriver::ProcessFrameBufferAddress(uint32_t adapter, uint32_t monitor) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Monitor* m = Find(adapter, monitor);
    return m && m->frameBuffer ? m->frameBuffer->processAddress() : 0;
}

// Returns false if nobody is subscribed or the ring is full. A full ring loses the event without
// leaving a mark, unlike the dirty ring with its overflow flag.
bool HookDriver::PushMonitorEvent(uint32_t adapter, uint32_t monitor, uint32_t type,
                                  uint32_t value1, uint32_t value2)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Monitor* m = Find(adapter, monitor);
    if (!m || !m->subscribed)
        return false;
    auto* header = reinterpret_cast<MonitorEventRingHeader*>(m->eventRing->driver());
    const uint32_t producer = LoadShared(&header->producer);
    // One slot stays empty so that equal indexes can mean an empty ring. With a count of 4,
    // producer 3 and consumer 0, next is 0 and the ring is full with three elements.
    const uint32_t next = (producer + 1) % header->count;
    if (next == LoadShared(&header->consumer))
        return false;
    WriteLayout(m->eventRing->driver() + sizeof *header + producer * sizeof(MonitorEventElement),
                MonitorEventElement{type, value1, value2});
    // Moved only once the element is written, since this index tells the reader that the slot can
    // be read. The event follows, so a woken reader finds the new entry.
    StoreShared(&header->producer, next);
    SetEventHandle(m->monitorEvent);
    return true;
}

// Queues the rectangle without waking the process; SignalFrameBufferChanged does that, so several
// rectangles can go out under one signal. The monitor needs to be plugged but not mapped.
bool HookDriver::PushDirtyRect(uint32_t adapter, uint32_t monitor, uint32_t flags, int32_t left,
                               int32_t top, int32_t right, int32_t bottom)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Monitor* m = Find(adapter, monitor);
    if (!m || !m->plugged)
        return false;
    auto* header = reinterpret_cast<DirtyRingHeader*>(m->dirtyRing->driver());
    const uint32_t producer = LoadShared(&header->producer);
    const uint32_t next = (producer + 1) % header->count;
    if (next == LoadShared(&header->consumer)) {
        // Tells the reader that rectangles were lost. This one is dropped, and the flag is not
        // cleared here.
        StoreShared(&header->overflow, 1);
        return false;
    }
    DirtyRingElement element{};
    element.flags = flags;
    element.left = left;
    element.top = top;
    element.right = right;
    element.bottom = bottom;
    WriteLayout(m->dirtyRing->driver() + sizeof *header + producer * sizeof element, element);
    StoreShared(&header->producer, next);
    return true;
}

bool HookDriver::SignalFrameBufferChanged(uint32_t adapter, uint32_t monitor)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Monitor* m = Find(adapter, monitor);
    return m && m->mapped && SetEventHandle(m->frameBufferChanged);
}

// Paints the pixels only. It reports no dirty rectangle and sets no event, so those are separate
// calls.
bool HookDriver::FillFrameBuffer(uint32_t adapter, uint32_t monitor, uint32_t bgra)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Monitor* m = Find(adapter, monitor);
    if (!m || !m->plugged)
        return false;
    for (uint32_t y = 0; y < m->description.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(m->frameBuffer->driver() + y * m->pitch);
        // Stops at the width, leaving the padding up to the pitch as it was.
        std::fill(row, row + m->description.width, bgra);
    }
    return true;
}

bool HookDriver::MovePointer(uint32_t adapter, uint32_t monitor, int32_t x, int32_t y, bool visible)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Monitor* m = Find(adapter, monitor);
    // Both are needed: plugging creates the pointer area and subscribing supplies the event. A
    // mapped frame buffer is not required.
    if (!m || !m->plugged || !m->subscribed)
        return false;
    PointerPosition position{};
    position.x = x;
    position.y = y;
    position.visible = visible ? 1 : 0;
    WriteLayout(m->pointerArea->driver(), position);
    return SetEventHandle(m->pointerPositionEvent);
}

bool HookDriver::ChangePointerShape(uint32_t adapter, uint32_t monitor, uint32_t width,
                                    uint32_t height)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Monitor* m = Find(adapter, monitor);
    if (!m || !m->plugged || !m->subscribed)
        return false;
    // The shape data follows the position in the same area, so moving the pointer and changing its
    // shape do not overwrite each other.
    uint8_t* shape = m->pointerArea->driver() + sizeof(PointerPosition);
    WriteLayout<uint32_t>(shape, width);
    WriteLayout<uint32_t>(shape + 4, height);
    return SetEventHandle(m->pointerShapeEvent);
}

// The caller shares the driver with the device installed at the path, so it can push events and
// inspect state while the process talks to it.
std::shared_ptr<HookDriver> InstallHookDriver(const std::string& path, HookDriver::Options options)
{
    auto driver = std::make_shared<HookDriver>(std::move(options));
    Install(path, driver);
    return driver;
}

} // namespace lumacast::platform::kit_sim

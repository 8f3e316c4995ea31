#pragma once
// The virtual-display driver kit's control interface: its control codes and
// the byte layout of every request, reply and shared-memory area, for the
// kernel hook driver and the indirect-display driver alike. All words are
// 32-bit little-endian; a 64-bit handle is an event handle widened with its
// sign; an address is where the driver mapped an area into this process.
//
// The drivers themselves do not exist on Linux: linux/kit/simulated_kit.h
// serves these layouts byte for byte.

#include "platform/guid.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lumacast::platform::kit {

// Device type 0x22 (unknown), read access, direct output; the function
// number in bits 2-13.
constexpr uint32_t ControlCode(uint32_t function)
{
    return (0x22u << 16) | (1u << 14) | (function << 2) | 2u;
}
constexpr uint32_t FunctionOf(uint32_t code) { return (code >> 2) & 0xFFF; }

// Hook driver.
constexpr uint32_t kIoctlMonitorPlug = ControlCode(0x20);                     // 0x224082
constexpr uint32_t kIoctlMonitorUnplug = ControlCode(0x21);                   // 0x224086
constexpr uint32_t kIoctlMonitorEdidSet = ControlCode(0x22);                  // 0x22408A
constexpr uint32_t kIoctlMonitorEventsSubscribe = ControlCode(0x50);          // 0x224142
constexpr uint32_t kIoctlMonitorEventUnsubscribe = ControlCode(0x51);         // 0x224146
constexpr uint32_t kIoctlMonitorFrameBufferMap = ControlCode(0x52);           // 0x22414A
constexpr uint32_t kIoctlMonitorFrameBufferUnmap = ControlCode(0x53);         // 0x22414E
constexpr uint32_t kIoctlMonitorFrameBufferZeroCopyUnmap = ControlCode(0x55);  // 0x224156
constexpr uint32_t kIoctlMonitorFrameBufferZeroCopyUpdate = ControlCode(0x56);  // 0x22415A
constexpr uint32_t kIoctlHookDriverAdapterIsActive = ControlCode(0x80);       // 0x224202
// Indirect-display driver (plug and unplug share the hook driver's codes).
constexpr uint32_t kIoctlMonitorFrameBufferEventsSubscribe = ControlCode(0x52);  // 0x22414A
constexpr uint32_t kPrivateIoctlProcessApplicationHandleSet = ControlCode(0x810);  // 0x226042
constexpr uint32_t kIoctlMonitorSwapchainEventsRetrieve = ControlCode(0x811);   // 0x226046
constexpr uint32_t kIoctlMonitorFrameBufferDirectXAcquire = ControlCode(0x812);  // 0x22604A
constexpr uint32_t kIoctlMonitorPersistOnUnplug = ControlCode(0x814);           // 0x226052
constexpr uint32_t kIoctlMonitorPersistenceSettingClear = ControlCode(0x815);   // 0x226056

// Device-interface class of the indirect-display driver's control device.
constexpr Guid kIndirectDisplayInterfaceClass{
    0x8C346EE7, 0xBF37, 0x4EF4, {0x9B, 0x85, 0xE4, 0xC0, 0x38, 0x9B, 0xB7, 0x3B}};

#pragma pack(push, 1)

struct MonitorDescription {
    uint32_t adapterIndex;
    uint32_t monitorIndex;
    uint32_t reserved0;
    uint32_t reserved1;
    uint32_t one;  // always 1
    uint32_t width;
    uint32_t height;
    uint32_t pixelFormat;
    uint32_t refreshRate;
};

struct MonitorIndexes {
    uint32_t adapterIndex;
    uint32_t monitorIndex;
    uint32_t reserved;
};

struct EventsSubscribeRequest {
    uint32_t adapterIndex;
    uint32_t monitorIndex;
    uint8_t reserved[8];
    int64_t monitorEvent;
    int64_t pointerPositionEvent;
    int64_t pointerShapeEvent;
};

struct EventsSubscribeReply {
    uint32_t pointer;  // non-zero: the driver reports pointer changes
    uint32_t reserved;
    uint64_t monitorEventRing;
};

struct EventsUnsubscribeReply {
    uint8_t reserved[8];
    uint64_t monitorEventRing;
};

struct FrameBufferMapRequest {
    uint32_t adapterIndex;
    uint32_t monitorIndex;
    uint8_t zero[8];
    int64_t frameBufferChangedEvent;
};

struct FrameBufferRecord {
    uint32_t width;
    uint32_t height;
    uint32_t descriptor2;
    uint32_t descriptor3;
    uint32_t rowPitch;
    uint32_t reserved0;
    uint64_t pixels;
    uint64_t dirtyRing;
    uint64_t pointerArea;
    uint32_t reserved1;
    uint32_t aero;
};

struct ZeroCopyUnmapRequest {
    uint32_t adapterIndex;
    uint32_t monitorIndex;
    uint8_t reserved0[8];
    uint64_t zeroCopyValue;
    uint8_t reserved1[8];
};

struct ZeroCopyUpdateReply {
    uint64_t pixels;
    uint32_t rowPitch;
    uint32_t reserved0;
    uint64_t zeroCopyValue;
    uint32_t zeroCopyWord;
    uint32_t reserved1;
};

struct IddPlugReply {
    uint32_t replyWord;
    uint64_t replyValue;
    uint32_t reserved0;
    uint32_t swapChainEvent;
    uint32_t reserved1;
};

struct IddFrameBufferEventsReply {
    uint32_t width;
    uint32_t height;
    uint32_t descriptor2;
    uint32_t descriptor3;
    uint32_t newFrameEvent;
    uint32_t reserved;
};

struct IddSwapChainEvent {
    uint32_t type;     // kSwapChainAssigned or kSwapChainUnassigned
    uint32_t present;  // 0: no more events
    uint32_t luidLow;
    uint32_t luidHigh;
};

struct IddAcquireReply {
    uint32_t sharedHandle;
    uint32_t reserved;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Monitor-event ring: this header, then `count` elements of `elementSize`
// (12) bytes. The driver produces, the process consumes.
struct MonitorEventRingHeader {
    uint32_t producer;
    uint32_t consumer;
    uint32_t count;
    uint32_t elementSize;
    uint32_t unused;
};

struct MonitorEventElement {
    uint32_t type;    // kMonitorEventVisibility or kMonitorEventPower
    uint32_t value1;  // visibility: 0 hidden; power: the power state
    uint32_t value2;  // power: the power action
};

// Dirty-rectangle ring: this header, then `count` elements of 36 bytes.
struct DirtyRingHeader {
    uint32_t producer;
    uint32_t consumer;
    uint32_t count;
    uint32_t unused;
    uint32_t overflow;
};

struct DirtyRingElement {
    uint32_t flags;
    uint8_t unread[16];
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct PointerPosition {
    int32_t x;
    int32_t y;
    uint8_t visible;
    uint8_t reserved[7];
};

#pragma pack(pop)

constexpr uint32_t kMonitorEventVisibility = 0;
constexpr uint32_t kMonitorEventPower = 1;
constexpr uint32_t kSwapChainAssigned = 0;
constexpr uint32_t kSwapChainUnassigned = 1;
// Dirty-rectangle flags.
constexpr uint32_t kDirtyFlag2 = 2;
constexpr uint32_t kDirtyFlag4 = 4;

// The pointer area: a position record, then the shape block, which begins
// with the shape's width and height.
constexpr size_t kPointerShapeBlockSize = 0x40018;
constexpr size_t kPointerAreaSize = sizeof(PointerPosition) + kPointerShapeBlockSize;

static_assert(sizeof(MonitorDescription) == 36);
static_assert(sizeof(MonitorIndexes) == 12);
static_assert(sizeof(EventsSubscribeRequest) == 40);
static_assert(offsetof(EventsSubscribeRequest, monitorEvent) == 16);
static_assert(sizeof(EventsSubscribeReply) == 16);
static_assert(sizeof(EventsUnsubscribeReply) == 16);
static_assert(sizeof(FrameBufferMapRequest) == 24);
static_assert(sizeof(FrameBufferRecord) == 56);
static_assert(offsetof(FrameBufferRecord, pixels) == 24);
static_assert(offsetof(FrameBufferRecord, dirtyRing) == 32);
static_assert(offsetof(FrameBufferRecord, pointerArea) == 40);
static_assert(offsetof(FrameBufferRecord, aero) == 52);
static_assert(sizeof(ZeroCopyUnmapRequest) == 32);
static_assert(sizeof(ZeroCopyUpdateReply) == 32);
static_assert(sizeof(IddPlugReply) == 24);
static_assert(offsetof(IddPlugReply, replyValue) == 4);
static_assert(offsetof(IddPlugReply, swapChainEvent) == 16);
static_assert(sizeof(IddFrameBufferEventsReply) == 24);
static_assert(sizeof(IddSwapChainEvent) == 16);
static_assert(sizeof(IddAcquireReply) == 24);
static_assert(sizeof(MonitorEventRingHeader) == 20);
static_assert(sizeof(MonitorEventElement) == 12);
static_assert(sizeof(DirtyRingHeader) == 20);
static_assert(sizeof(DirtyRingElement) == 36);
static_assert(sizeof(PointerPosition) == 16);

// Layouts are read and written byte-wise: the buffers carry no alignment.
template <typename T>
T ReadLayout(const void* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}
template <typename T>
void WriteLayout(void* bytes, const T& value)
{
    std::memcpy(bytes, &value, sizeof value);
}

// The ring indexes are shared with the driver, which writes them from its
// own context: read and write them only through these.
inline uint32_t LoadShared(const uint32_t* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }
inline void StoreShared(uint32_t* word, uint32_t value)
{
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

} // namespace lumacast::platform::kit

#pragma once
// The virtual-display client's interfaces: the client itself (Iv3DDKApi,
// one per process, from d3EDOApiGet) and the owner of one virtual monitor
// (Iv3DDKApiDisplayMonitorInstance), which receives that monitor's events on
// its frame thread.

#include "platform/device_notifications.h"

#include <cstdint>
#include <string>
#include <vector>

struct ALRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool empty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool operator==(const ALRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

class Iv3DDKApiDisplayMonitorInstance {
public:
    virtual ~Iv3DDKApiDisplayMonitorInstance() = default;
    // The frame thread is about to end.
    virtual void Terminate() = 0;
    virtual bool VisibilitySet(bool visible) = 0;
    // A changed region is ready: descriptor words 0-3 (width, height and two
    // words passed through), the pixels and their row pitch, the zero-copy
    // value and word, the region, update flags, and the composed pointer
    // state (position record then shape block) or null.
    virtual bool FrameBufferUpdate(uint32_t width, uint32_t height, uint32_t descriptor2,
                                   uint32_t descriptor3, const uint8_t* pixels, uint32_t rowPitch,
                                   uint64_t zeroCopyValue, uint32_t zeroCopyWord,
                                   const ALRect* dirty, uint32_t flags,
                                   const uint8_t* pointerState) = 0;
    virtual bool CursorPositionSet(int32_t x, int32_t y, uint8_t visible) = 0;
    // The driver's pointer area: position record followed by the shape block.
    virtual bool CursorShapeSet(const uint8_t* pointerArea) = 0;
    virtual bool IdleTimeout() = 0;
    virtual bool InactivitySet(bool inactive) = 0;
    // The monitor's identity.
    virtual std::string InstanceGuidGet() = 0;
    virtual std::string TextQuery() = 0;
    virtual void* PointerQuery() = 0;
    // The monitor description (36 bytes) and the EDID (empty: none); the
    // caller owns both buffers.
    virtual bool GetMonitorDescription(std::vector<uint8_t>* description,
                                       std::vector<uint8_t>* edid) = 0;
    virtual bool BoolQuery(int argument) = 0;
};

class Iv3DDKApi {
public:
    // API types.
    static constexpr int kHookDriver = 0;
    static constexpr int kIndirectDisplayDriver = 1;

    virtual ~Iv3DDKApi() = default;
    virtual bool Initialize(const std::string& devicePath, int apiType, int persistence) = 0;
    virtual bool Uninitialize(bool unplug) = 0;
    virtual bool DisplayMonitorPlug(Iv3DDKApiDisplayMonitorInstance* instance) = 0;
    virtual void DisplayMonitorUnplug(Iv3DDKApiDisplayMonitorInstance* instance, bool unplug) = 0;
    virtual void MonitorUnplugMissingUponPowerResume() = 0;
    virtual void DisplaySettingsClear() = 0;
    virtual Iv3DDKApiDisplayMonitorInstance* DisplayMonitorAssignmentEnumerate(
        int index, int32_t* monitorIndex, uint32_t* replyWord, uint64_t* replyValue) = 0;
    virtual bool PnPNotificationSubscribe(int64_t recipient, bool recipientIsWindow)
    {
        (void)recipient, (void)recipientIsWindow;
        return false;
    }
    virtual bool OnPnPNotification(uint32_t eventType, const void* eventData,
                                   bool* ownDeviceRemoved, bool* driverStarted)
    {
        (void)eventType, (void)eventData, (void)ownDeviceRemoved, (void)driverStarted;
        return false;
    }
    virtual bool IsLegacyDriverInitializationNeeded() { return false; }
};

// The process-wide client; never null.
Iv3DDKApi* d3EDOApiGet();

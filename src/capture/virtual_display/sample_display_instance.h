#pragma once
// The system's owner of its virtual monitor: it asks for a monitor of the
// primary screen's size and accepts every update without keeping anything;
// the extended desktop it creates is captured like any other screen.

#include "capture/virtual_display/iv3ddk_api.h"

class SampleDisplayInstance : public Iv3DDKApiDisplayMonitorInstance {
public:
    static constexpr const char* kIdentity = "{86ECEF62-2471-4DC1-B9DF-6F8A7B82EE77}";

    void Terminate() override {}
    bool VisibilitySet(bool) override { return true; }
    bool FrameBufferUpdate(uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t*, uint32_t,
                           uint64_t, uint32_t, const ALRect*, uint32_t, const uint8_t*) override
    {
        return true;
    }
    bool CursorPositionSet(int32_t, int32_t, uint8_t) override { return true; }
    bool CursorShapeSet(const uint8_t*) override { return true; }
    bool IdleTimeout() override { return true; }
    bool InactivitySet(bool) override { return false; }
    std::string InstanceGuidGet() override { return kIdentity; }
    std::string TextQuery() override { return {}; }
    void* PointerQuery() override { return nullptr; }
    // 36 bytes: adapter 0, monitor 0, 0, 0, 1, the primary screen's width
    // and height at the time of the call, pixel format 0, refresh 60.
    bool GetMonitorDescription(std::vector<uint8_t>* description, std::vector<uint8_t>* edid) override;
    bool BoolQuery(int) override { return false; }
};

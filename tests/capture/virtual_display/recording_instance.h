/*
 * Each callback becomes a change to a shared Record, made under its mutex and followed by a
 * notify, so a test can sleep in WaitFor until the frame thread has got far enough.
 * FrameBufferUpdate is the one callback that can block: it announces itself, waits while
 * holdUpdates is set, and stores its Update after Release. The query methods answer with fixed
 * values or those given to the constructor and leave the Record alone.
 */
#pragma once
// A virtual monitor's owner for the tests: records every call its frame
// thread makes (the record outlives the owner, which the thread deletes)
// and can hold frame updates back to play a slow consumer.

#include "capture/virtual_display/iv3ddk_api.h"

#include "platform/virtual_display_kit.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vdd_test {

struct Update {
    uint32_t width = 0, height = 0, descriptor2 = 0, descriptor3 = 0;
    // Kept as a number for comparing. Nothing here keeps the pixels alive, so it must not be
    // followed later.
    uint64_t pixelAddress = 0;
    uint32_t rowPitch = 0;
    uint64_t zeroCopyValue = 0;
    uint32_t zeroCopyWord = 0;
    ALRect rect;
    uint32_t flags = 0;
    bool withPointer = false;
    uint32_t firstPixel = 0;  // at the rectangle's top left
};

// The mutex guards every field. A test reads them through WaitFor or Updates, or takes the lock
// itself.
struct Record {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> visibility;
    std::vector<Update> updates;
    std::vector<std::pair<int32_t, int32_t>> cursorPositions;
    int cursorShapes = 0;
    int idleTimeouts = 0;
    int inactivity = 0;
    bool terminated = false;
    bool deleted = false;
    // While set, FrameBufferUpdate waits until it is cleared.
    bool holdUpdates = false;
    // Counted on entry, before the hold: with one call held back this is 1 while updates is still
    // empty.
    int updatesEntered = 0;

    // The predicate runs with the mutex held, so it must not call Updates or Release, which lock
    // it again. It is tested before the first sleep, so a change made earlier is not missed. The
    // result is false if it still fails at the limit.
    template <typename Predicate>
    bool WaitFor(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return predicate(*this); });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        holdUpdates = false;
        changed.notify_all();
    }
    // Returns a copy, so the caller can walk it while the frame thread appends more.
    std::vector<Update> Updates()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return updates;
    }
};

class RecordingInstance : public Iv3DDKApiDisplayMonitorInstance {
public:
    RecordingInstance(std::shared_ptr<Record> record, std::string identity, uint32_t width = 640,
                      uint32_t height = 360, std::vector<uint8_t> edid = {})
        : record_(std::move(record)), identity_(std::move(identity)), width_(width), height_(height),
          edid_(std::move(edid))
    {
    }
    ~RecordingInstance() override { Note([](Record& r) { r.deleted = true; }); }

    void Terminate() override { Note([](Record& r) { r.terminated = true; }); }
    bool VisibilitySet(bool visible) override
    {
        Note([&](Record& r) { r.visibility.push_back(visible); });
        return true;
    }
    bool FrameBufferUpdate(uint32_t width, uint32_t height, uint32_t d2, uint32_t d3,
                           const uint8_t* pixels, uint32_t rowPitch, uint64_t zeroCopyValue,
                           uint32_t zeroCopyWord, const ALRect* dirty, uint32_t flags,
                           const uint8_t* pointerState) override
    {
        // The values follow the order of Update's fields, so the two must change together. The
        // rectangle must not be null; the pixels may be.
        Update u{width, height, d2, d3, reinterpret_cast<uint64_t>(pixels), rowPitch,
                 zeroCopyValue, zeroCopyWord, *dirty, flags, pointerState != nullptr, 0};
        // Read before the wait, while the caller's buffer is at hand. With top 2, left 3 and a row
        // pitch of 2560 the offset is 2 * 2560 + 3 * 4 = 5132. Null pixels or an empty rectangle
        // leave 0.
        if (pixels && dirty->right > dirty->left && dirty->bottom > dirty->top)
            std::memcpy(&u.firstPixel,
                        pixels + static_cast<size_t>(dirty->top) * rowPitch + dirty->left * 4u, 4);
        std::unique_lock<std::mutex> lock(record_->mutex);
        ++record_->updatesEntered;
        record_->changed.notify_all();
        // Waiting gives up the mutex, which lets Release and the other callbacks take it.
        record_->changed.wait(lock, [&] { return !record_->holdUpdates; });
        record_->updates.push_back(u);
        record_->changed.notify_all();
        return true;
    }
    bool CursorPositionSet(int32_t x, int32_t y, uint8_t) override
    {
        Note([&](Record& r) { r.cursorPositions.emplace_back(x, y); });
        return true;
    }
    bool CursorShapeSet(const uint8_t*) override
    {
        Note([](Record& r) { ++r.cursorShapes; });
        return true;
    }
    bool IdleTimeout() override
    {
        Note([](Record& r) { ++r.idleTimeouts; });
        return true;
    }
    bool InactivitySet(bool) override
    {
        Note([](Record& r) { ++r.inactivity; });
        return true;
    }
    std::string InstanceGuidGet() override { return identity_; }
    std::string TextQuery() override { return {}; }
    void* PointerQuery() override { return nullptr; }
    bool GetMonitorDescription(std::vector<uint8_t>* description, std::vector<uint8_t>* edid) override
    {
        const lumacast::platform::kit::MonitorDescription d{7, 7, 0, 0, 1, width_, height_, 21, 60};
        description->resize(sizeof d);
        std::memcpy(description->data(), &d, sizeof d);
        *edid = edid_;
        return true;
    }
    bool BoolQuery(int) override { return false; }

private:
    // The change runs under the lock, so it must not lock the Record again.
    void Note(const std::function<void(Record&)>& change)
    {
        std::lock_guard<std::mutex> lock(record_->mutex);
        change(*record_);
        record_->changed.notify_all();
    }

    std::shared_ptr<Record> record_;
    std::string identity_;
    uint32_t width_, height_;
    std::vector<uint8_t> edid_;
};

} // namespace vdd_test

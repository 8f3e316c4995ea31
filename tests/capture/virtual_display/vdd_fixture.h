/*
 * Before each test the fixture replaces settings that are shared beyond it: the settings file, the
 * debug listener and the frame-thread timings. TearDown puts the file and the timings back,
 * removes the listener and resets the simulated GPU adapters. In between, the listener collects
 * lines under a mutex, as they may come from other threads, and Logged searches them.
 */
#pragma once
// What the virtual-display tests share: a settings file of their own, the
// client's diagnostic lines collected, and short waits for the frame threads.

#include "capture/virtual_display/al_registry.h"
#include "capture/virtual_display/al_thread_frame_buffer_base.h"

#include "platform/debug_output.h"
#include "platform/linux/kit/simulated_kit.h"
#include "platform/registry.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace vdd_test {

class VddTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedSettings_ = lumacast::platform::registry::SettingsFile();
        lumacast::platform::registry::SetSettingsFile(dir_.file("settings.reg"));
        // Written after the switch of files, so the value lands in the scratch file and not in the
        // saved one.
        SetMachineValue(al_registry::kServiceKey, "DebugLevelAL", 0xFFFFFFFF);
        lumacast::platform::SetDebugOutputListener([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(linesMutex_);
            lines_.push_back(line);
        });
        savedTimings_ = ALThreadFrameBufferBase::Timings();
        ALThreadFrameBufferBase::Timings().initializeAttempts = 2;
        ALThreadFrameBufferBase::Timings().initializePauseMs = 1;
        ALThreadFrameBufferBase::Timings().failurePauseMs = 1;
    }

    void TearDown() override
    {
        // The listener captures this, so it has to go before the fixture is destroyed.
        lumacast::platform::SetDebugOutputListener(nullptr);
        ALThreadFrameBufferBase::Timings() = savedTimings_;
        lumacast::platform::registry::SetSettingsFile(savedSettings_);
        lumacast::platform::kit_sim::ResetGpuAdapters();
    }

    // A failed ASSERT_EQ leaves only this function; the calling test goes on, marked as failed.
    static void SetMachineValue(const std::string& key, const std::string& name, uint32_t value)
    {
        ASSERT_EQ(lumacast::platform::registry::WriteDword(lumacast::platform::registry::Root::LocalMachine,
                                                          key, name, value),
                  0u);
    }

    // A diagnostic line with this text after the "AL [pid:tid]:" prefix.
    bool Logged(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(linesMutex_);
        for (const std::string& line : lines_) {
            // For "AL [12:34]:ready" the text compared is "ready". The whole rest of the line must
            // match, leading spaces included.
            const size_t colon = line.find("]:");
            if (line.rfind("AL [", 0) == 0 && colon != std::string::npos && line.substr(colon + 2) == text)
                return true;
        }
        return false;
    }

    testsupport::ScratchDir dir_{"vdd"};

private:
    std::string savedSettings_;
    ALFrameThreadTimings savedTimings_;
    std::mutex linesMutex_;
    std::vector<std::string> lines_;
};

} // namespace vdd_test

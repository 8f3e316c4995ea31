#pragma once
// A controller over a recording engine in a home of its own, for the
// controller's suites.

#include "app/controller.h"
#include "app/device_list_model.h"
#include "app/settings_store.h"
#include "app/support/app_test_support.h"
#include "app/support/recording_engine.h"
#include "engine/device.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace app_test {

class ControllerFixture : public ::testing::Test {
protected:
    ControllerFixture();
    ~ControllerFixture() override;

    // A new device that the controller comes to own (through a login
    // result or discovery).
    Device* device(const QString& name, const QString& ip);
    // The engine reports a login result as from a pool thread.
    void loginResult(Device* device, LoginResultCode code);
    // Runs the main thread's queued calls for a moment.
    void settle(int ms = 50);

    ScratchHome home{"controller"};
    RecordingEngine* engine = new RecordingEngine;  // owned by the controller
    std::unique_ptr<Controller> ctrl;
};

// The "name(args)" lines of a list, for failure messages.
std::string show(const QStringList& lines);

} // namespace app_test

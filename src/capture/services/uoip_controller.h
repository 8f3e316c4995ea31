#pragma once
// Forwarding of the receiver's USB devices to this PC over the network,
// around the USB-over-IP client library. Each operation runs on a worker
// (DoUoIPThread); the controller lets one worker at a time reach the library.

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lumacast::platform {
class CClientDeviceControl;
}
class DoUoIPThread;

class UoIPController {
public:
    // Results of enableUoIP.
    static constexpr int kEnabled = 0;
    static constexpr int kInitFailed = -1;
    static constexpr int kBindFailed = -2;
    static constexpr int kTooManyAttached = -3;
    static constexpr int kAttachFailed = -4;
    static constexpr int kNoLibrary = -5;
    // Result of disableUoIP.
    static constexpr int kDisabled = 1;

    // Receiver modes.
    static constexpr int kFirstGeneration = 1;
    static constexpr int kOtherGeneration = 2;

    using SleepFunction = std::function<void(uint32_t milliseconds)>;

    // The process-wide controller, made on first use.
    static UoIPController* getInstance();
    // Ends the process-wide controller (forwarding is disabled first when on);
    // the engine calls it when its main sender object goes.
    static void destroyInstance();

    ~UoIPController();
    UoIPController(const UoIPController&) = delete;
    UoIPController& operator=(const UoIPController&) = delete;

    int enableUoIP(const QString& address);
    int disableUoIP();

    bool isUoIPEnabled() const { return enabled_; }
    QString getIPAddress() const;
    int getLastResult() const { return lastResult_; }
    void setLastResult(int result) { lastResult_ = result; }
    int receiverMode() const { return receiverMode_; }
    void setReceiverMode(int mode) { receiverMode_ = mode; }

    // Waits of the enable and disable sequences go through this (a test
    // clock instead of real sleeping).
    void setSleepFunction(SleepFunction sleep);

    // Held by a worker for its whole operation: an engine request and a
    // library event never reach the library at the same time.
    std::mutex& operationLock() { return operationLock_; }

private:
    UoIPController();
    static int OnLibraryEvent(void* window, int eventCode);
    // A disable worker that the controller owns and frees itself.
    void startOwnDisableWorker();
    void sleep(uint32_t milliseconds);

    std::unique_ptr<lumacast::platform::CClientDeviceControl> library_;
    std::atomic<int> receiverMode_{kOtherGeneration};
    std::atomic<int> lastResult_{0};
    std::atomic<bool> enabled_{false};
    mutable std::mutex stateLock_;  // address_, sleep_
    QString address_;
    SleepFunction sleep_;
    std::mutex operationLock_;
    std::mutex workersLock_;
    std::vector<std::unique_ptr<DoUoIPThread>> ownWorkers_;
};

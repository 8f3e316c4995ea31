/*
 * Runs the enable and disable sequences of the USB-over-IP library for one process-wide
 * controller. Enabling goes through Init, an optional wait, bind and attach; disabling detaches,
 * terminates and then waits. When the library reports its server gone, a worker owned by the
 * controller is started to do the disabling. Separate locks guard the instance pointer, the
 * address and sleep function, the worker list and the library operations.
 */
#include "capture/services/uoip_controller.h"

#include "capture/app_log.h"
#include "capture/services/do_uoip_thread.h"

#include "platform/time_services.h"
#include "platform/usb_over_ip.h"

#include <algorithm>

using capture_detail::AppLog;
using lumacast::platform::CClientDeviceControl;

namespace {

constexpr int kAttachPolls = 60;
constexpr int kAttachReadyPolls = 5;
constexpr uint32_t kAttachPollMs = 500;
constexpr uint32_t kDisableSettleMs = 4000;

// Guards the process-wide controller against a library event arriving while
// it is being torn down.
std::mutex gInstanceLock;
UoIPController* gInstance = nullptr;

// Attach counts of 80 to 83 select the waiting path in enableUoIP instead of being taken as a
// number of devices.
bool AttachCountMeansWait(int count) { return count >= 80 && count <= 83; }

} // namespace

UoIPController* UoIPController::getInstance()
{
    std::lock_guard<std::mutex> lock(gInstanceLock);
    if (!gInstance)
        gInstance = new UoIPController();
    return gInstance;
}

void UoIPController::destroyInstance()
{
    UoIPController* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(gInstanceLock);
        // The pointer is cleared under the lock but deleted outside it. The destructor can take
        // seconds, and an event arriving meanwhile finds null and returns at once.
        std::swap(instance, gInstance);
    }
    delete instance;
}

UoIPController::UoIPController()
{
    // Without the library there is nothing to forward with: every request
    // answers "no library" instead of pretending that devices were attached.
    if (lumacast::platform::UsbOverIpLibraryPresent())
        library_ = std::make_unique<CClientDeviceControl>();
    else
        AppLog() << "UoIPController: the USB-over-IP library and driver are not installed";
}

UoIPController::~UoIPController()
{
    AppLog() << "UoIPController::~UoIPController";
    std::vector<std::unique_ptr<DoUoIPThread>> workers;
    {
        std::lock_guard<std::mutex> lock(workersLock_);
        workers.swap(ownWorkers_);
    }
    // Must come before operationLock_ is taken: a worker holds that lock for its whole run, so
    // waiting for it with the lock held would never end.
    workers.clear();  // each waits for its run to end
    std::lock_guard<std::mutex> lock(operationLock_);
    if (library_) {
        if (enabled_)
            disableUoIP();
        library_.reset();
    }
}

QString UoIPController::getIPAddress() const
{
    std::lock_guard<std::mutex> lock(stateLock_);
    return address_;
}

void UoIPController::setSleepFunction(SleepFunction sleep)
{
    std::lock_guard<std::mutex> lock(stateLock_);
    sleep_ = std::move(sleep);
}

void UoIPController::sleep(uint32_t milliseconds)
{
    SleepFunction sleep;
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        // Copied so that stateLock_ is free during the wait; otherwise getIPAddress would block
        // for just as long.
        sleep = sleep_;
    }
    if (sleep)
        sleep(milliseconds);
    else
        lumacast::platform::sleepMs(milliseconds);
}

int UoIPController::enableUoIP(const QString& address)
{
    AppLog() << "UoIPController::enableUoIP";
    if (!library_)
        return kNoLibrary;
    if (library_->Init(address.toUtf8().constData(), nullptr, &OnLibraryEvent, false) == -1)
        return kInitFailed;

    // Mode kOtherGeneration may skip the wait: a count of 0 or 1 goes straight to binding, 2 gives
    // kTooManyAttached and 81 waits. Other modes wait without asking for the count.
    bool wait = true;
    if (receiverMode_ == kOtherGeneration) {
        const int count = library_->GetDeviceAttachCount();
        if (!AttachCountMeansWait(count)) {
            if (count > 1)
                return kTooManyAttached;
            wait = false;
        }
    }
    if (wait) {
        // Ready after five positive answers, or after 30 s whatever the answers.
        int ready = 0;
        // Positive answers need not be consecutive. The break comes before the pause, so five in a
        // row take four pauses, about 2 s.
        for (int poll = 0; poll < kAttachPolls; ++poll) {
            if (library_->CanDeviceAttach() && ++ready >= kAttachReadyPolls)
                break;
            sleep(kAttachPollMs);
        }
    }

    if (library_->DoBind() < 0)
        return kBindFailed;
    if (library_->AttachAllDevice() < 0)
        return kAttachFailed;
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        address_ = address;
    }
    // Set last, so a failed step never reports forwarding as on.
    enabled_ = true;
    return kEnabled;
}

int UoIPController::disableUoIP()
{
    AppLog() << "UoIPController::disableUoIP";
    if (!library_)
        return kNoLibrary;
    // Cleared before the slow steps, so isUoIPEnabled already answers false during the teardown.
    enabled_ = false;
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        address_.clear();
    }
    library_->DetachAllDevice();
    library_->Terminate();
    AppLog() << "1";
    // Blocks the caller for 4 s after Terminate unless a sleep function replaces the wait.
    sleep(kDisableSettleMs);
    AppLog() << "2";
    return kDisabled;
}

int UoIPController::OnLibraryEvent(void* /*window*/, int eventCode)
{
    if (eventCode == lumacast::platform::kUsbEventServerGone) {
        std::lock_guard<std::mutex> lock(gInstanceLock);
        // Only starts a worker: disabling here would terminate the library from inside its own
        // callback and hold gInstanceLock throughout.
        if (gInstance)
            gInstance->startOwnDisableWorker();
    }
    return 0;
}

void UoIPController::startOwnDisableWorker()
{
    std::lock_guard<std::mutex> lock(workersLock_);
    // Free the workers of earlier events that have ended.
    ownWorkers_.erase(std::remove_if(ownWorkers_.begin(), ownWorkers_.end(),
                                     [](const std::unique_ptr<DoUoIPThread>& w) {
                                         return w->isFinished();
                                     }),
                      ownWorkers_.end());
    auto worker = std::make_unique<DoUoIPThread>();
    // Both settings must be in place before start, because the new thread may run at once.
    worker->setDisable();
    worker->setController(this);
    worker->start(QThread::InheritPriority);
    ownWorkers_.push_back(std::move(worker));
}

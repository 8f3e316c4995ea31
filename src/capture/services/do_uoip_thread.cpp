#include "capture/services/do_uoip_thread.h"

#include "capture/app_log.h"
#include "capture/services/uoip_controller.h"

#include <mutex>

using capture_detail::AppLog;

DoUoIPThread::DoUoIPThread(QObject* parent) : QThread(parent) {}

// A QThread destroyed while running ends the process; wait for it instead.
DoUoIPThread::~DoUoIPThread()
{
    wait();
    std::lock_guard<std::mutex> lock(runLock_);
}

void DoUoIPThread::run()
{
    std::lock_guard<std::mutex> running(runLock_);
    AppLog() << "DoUoIPThread::run";
    if (!controller_) {
        result_ = UoIPController::kNoLibrary;
        emit done();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(controller_->operationLock());
        int result = enable_ ? controller_->enableUoIP(address_) : controller_->disableUoIP();
        // Undo a partial set-up so that the library is left terminated.
        if (result == UoIPController::kBindFailed || result == UoIPController::kTooManyAttached ||
            result == UoIPController::kAttachFailed)
            controller_->disableUoIP();
        result_ = result;
        controller_->setLastResult(result);
    }
    emit done();
}

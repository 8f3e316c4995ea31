#include "discovery/services/do_tabwing_listen_thread.h"

#include "discovery/services/tabwing_controller.h"

DoTabwingListenThread::DoTabwingListenThread(TabwingController* controller, QObject* parent)
    : QThread(parent), controller_(controller)
{
}

DoTabwingListenThread::~DoTabwingListenThread()
{
    controller_->stopListenBroadcast();
    wait();
}

void DoTabwingListenThread::run()
{
    // The controller emits from the command listener's thread; this object
    // lives on its creator's thread, so the slot runs there, queued.
    QObject::connect(controller_, &TabwingController::connect, this, &DoTabwingListenThread::onConnect,
                     Qt::UniqueConnection);
    controller_->ListenBroadcast();
}

void DoTabwingListenThread::onConnect(const QString& address)
{
    emit connectTabwing(QHostAddress(address));
}

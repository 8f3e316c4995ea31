/*
 * Runs the controller's ListenCommand() on a thread of its own; the destructor asks it to stop
 * before wait(), which returns only once run() has.
 */
#include "discovery/services/do_tabwing_broadcast_thread.h"

#include "discovery/services/tabwing_controller.h"

DoTabwingBroadcastThread::DoTabwingBroadcastThread(TabwingController* controller, QObject* parent)
    : QThread(parent), controller_(controller)
{
}

DoTabwingBroadcastThread::~DoTabwingBroadcastThread()
{
    controller_->stopListenCommand();
    wait();
}

void DoTabwingBroadcastThread::run()
{
    controller_->ListenCommand();
}

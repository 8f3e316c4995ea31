/*
 * Supplies the function that SetMessagePump receives; the window handle is ignored because events
 * are run per thread.
 */
#include "foundation/applog/qt_message_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include "foundation/wait_utils.h"

namespace {

void pumpQtEvents(WindowHandle, PumpKind kind) {
  // Only a thread with an event dispatcher has events to run.
  if (!QCoreApplication::instance() || !QAbstractEventDispatcher::instance(QThread::currentThread()))
    return;
  // Kinds other than AllMessages leave mouse and keyboard input queued for a later call.
  QCoreApplication::processEvents(kind == PumpKind::AllMessages
                                      ? QEventLoop::AllEvents
                                      : QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

void installQtMessagePump() { SetMessagePump(&pumpQtEvents); }

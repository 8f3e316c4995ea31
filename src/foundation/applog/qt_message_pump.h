#pragma once
// Makes PumpMessages() / PumpTimerAndPaintMessages() (foundation/wait_utils.h)
// run the calling thread's pending Qt events. The application installs it
// once at start.
void installQtMessagePump();

#pragma once
// Runs the tablet's command listener.
#include <QThread>

class TabwingController;

class DoTabwingBroadcastThread : public QThread {
    Q_OBJECT

public:
    // The controller outlives this thread.
    explicit DoTabwingBroadcastThread(TabwingController* controller, QObject* parent = nullptr);
    // Stops the listener and waits for the thread.
    ~DoTabwingBroadcastThread() override;

protected:
    void run() override;

private:
    TabwingController* controller_;
};

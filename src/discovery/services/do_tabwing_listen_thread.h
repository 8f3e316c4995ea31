#pragma once
// Runs the tablet discovery responder and hands accepted start requests on
// to the client engine as connectTabwing, on the thread that owns this object.
#include <QHostAddress>
#include <QThread>

class TabwingController;

class DoTabwingListenThread : public QThread {
    Q_OBJECT

public:
    // The controller outlives this thread.
    explicit DoTabwingListenThread(TabwingController* controller, QObject* parent = nullptr);
    // Stops the responder and waits for the thread.
    ~DoTabwingListenThread() override;

signals:
    void connectTabwing(QHostAddress address);

public slots:
    void onConnect(const QString& address);

protected:
    void run() override;

private:
    TabwingController* controller_;
};

#pragma once
// Runs one enable or disable of USB forwarding off the caller's thread and
// signals done() when the controller's last result is set.

#include <QString>
#include <QThread>

#include <atomic>
#include <mutex>
#include <string>

class UoIPController;

class DoUoIPThread : public QThread {
    Q_OBJECT

public:
    explicit DoUoIPThread(QObject* parent = nullptr);
    ~DoUoIPThread() override;

    void setEnable() { enable_ = true; }
    void setDisable() { enable_ = false; }
    // Kept whole: an IPv6 address is as welcome as a dotted IPv4 one.
    void setIPAddress(const QString& address) { address_ = address; }
    void setController(UoIPController* controller) { controller_ = controller; }
    int result() const { return result_; }

signals:
    void done();

protected:
    void run() override;

private:
    UoIPController* controller_ = nullptr;
    QString address_;
    std::atomic<int> result_{0};
    bool enable_ = false;
    // Released when run() returns, so that whoever deletes the worker after
    // waiting for it is seen to come after everything run() did.
    std::mutex runLock_;
};

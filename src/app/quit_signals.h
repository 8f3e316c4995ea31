#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a call on the main thread, so that a
// program ended from the desktop's session, a terminal's Ctrl+C or `kill`
// goes the same orderly way as its own quit: the handler only writes one
// byte to a pipe, which the event loop reads.

#include <QObject>

#include <functional>

class QSocketNotifier;

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // One at a time per process; `onSignal` runs on the thread that made it,
    // once per signal that arrives while the event loop runs.
    explicit QuitSignals(std::function<void(int signalNumber)> onSignal);
    ~QuitSignals() override;

    bool installed() const { return notifier_ != nullptr; }

private:
    void readSignals();

    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

#pragma once
// The tool's main dialog: "Start and Log" starts the sender with "Logger"
// and waits for it (polling every 3 s), "Stop Logging" ends the sender the
// tool started; afterwards the logs are delivered (mail dialog and upload,
// or the mail link).
#include "logtool/log_tool_config.h"
#include "logtool/logging_run.h"
#include "logtool/sender_process.h"

#include <QDialog>
#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QThreadPool>
#include <QTimer>

class QLabel;
class QLineEdit;
class QPushButton;

class CQuistralDlg : public QDialog {
    Q_OBJECT
public:
    explicit CQuistralDlg(QWidget* parent = nullptr);
    ~CQuistralDlg() override;

private:
    enum RunMode { NoRun = 0, LogRun = 1, MailRun = 2 };

    void startRun(RunMode mode);
    void pollSender();
    // Reaps the sender when it has ended (its end goes to the log once);
    // true while it runs.
    bool reapSender();
    void stopLogging();
    void forceStop();
    void noteHandOver(const QList<qint64>& instances);
    void relayQuitOverdue();
    void startSystemReport();
    // Every running copy of the sender: the processes of its program and the
    // lumacast that holds the single-instance mark (it may run from elsewhere).
    QList<qint64> senderInstances() const;
    void deliverByUpload();
    void deliverByMailLink();
    void setIdle();
    void fail(const QString& text);
    void showAbout();
    void browse();

    logtool::LogToolConfig config_;
    logtool::RunPaths paths_;
    logtool::SenderProcess sender_;
    // "lumacast -X": the quit handed to a running lumacast over its relay.
    logtool::SenderProcess relay_;
    QString program_;
    QList<qint64> lastSeen_;
    RunMode runMode_ = NoRun;
    bool stopAsked_ = false;
    QTimer pollTimer_;
    QTimer forceTimer_;
    QTimer relayTimer_;
    // The system report is written beside the GUI thread, on a pool of its
    // own that the delivery (on the global pool) may wait for.
    QThreadPool reportPool_;
    QFuture<QString> report_;
    QFutureWatcher<QString> reportWatcher_;

    QLabel* pathLabel_ = nullptr;
    QLineEdit* pathEdit_ = nullptr;
    QPushButton* browserButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* startLogButton_ = nullptr;
    QPushButton* startMailButton_ = nullptr;
    QLabel* message_ = nullptr;
};

// One line of the tool's log (standard error).
void logLine(const QString& text);

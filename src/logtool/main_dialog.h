#pragma once
// The tool's main dialog: "Start and Log" starts the sender with "Logger"
// and waits for it (polling every 3 s), "Stop Logging" ends the sender the
// tool started; afterwards the logs are delivered (mail dialog and upload,
// or the mail link).
#include "logtool/log_tool_config.h"
#include "logtool/logging_run.h"
#include "logtool/sender_process.h"

#include <QDialog>
#include <QList>
#include <QTimer>

class QLabel;
class QLineEdit;
class QPushButton;

class CQuistralDlg : public QDialog {
    Q_OBJECT
public:
    explicit CQuistralDlg(QWidget* parent = nullptr);

private:
    enum RunMode { NoRun = 0, LogRun = 1, MailRun = 2 };

    void startRun(RunMode mode);
    void pollSender();
    void stopLogging();
    void forceStop();
    void deliverByUpload();
    void deliverByMailLink();
    void setIdle();
    void fail(const QString& text);
    void showAbout();
    void browse();

    logtool::LogToolConfig config_;
    logtool::RunPaths paths_;
    logtool::SenderProcess sender_;
    QString program_;
    QList<qint64> lastSeen_;
    RunMode runMode_ = NoRun;
    QTimer pollTimer_;
    QTimer forceTimer_;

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

#pragma once
// Asks for the user's mail address, then packs the log folder into an
// archive named after it and uploads the archive. Packing and uploading run
// beside the GUI thread; every failure is shown with the archive's path and
// never ends the dialog as a success.
#include "logtool/log_delivery.h"
#include "logtool/log_tool_config.h"

#include <QDialog>
#include <QFuture>
#include <QFutureWatcher>

class QLabel;
class QLineEdit;
class QPushButton;

class MailDialog : public QDialog {
    Q_OBJECT
public:
    // report: the run's system report being written into the log folder;
    // the archive waits for it.
    MailDialog(const logtool::LogToolConfig& config, const QString& logFolder, QFuture<QString> report = {},
               QWidget* parent = nullptr);
    ~MailDialog() override;

public slots:
    void reject() override;

private:
    void onOk();
    void onDelivered();
    void setBusy(bool busy);

    logtool::LogToolConfig config_;
    QString logFolder_;
    QFuture<QString> report_;
    QFutureWatcher<logtool::DeliveryOutcome> watcher_;
    bool busy_ = false;

    QLabel* prompt_ = nullptr;
    QLabel* addressLabel_ = nullptr;
    QLineEdit* address_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
